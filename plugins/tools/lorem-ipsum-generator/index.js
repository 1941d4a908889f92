import { definePlugin, h, button, errorLine, guarded, row, textArea, copyButton, field } from '../../kit/index.js';
import { generateLorem } from './logic.js';
import { numberField, selectField, readNumber, grid } from '../_common/form.js';

definePlugin({
  id: 'lorem-ipsum-generator',
  render(body) {
    const lang = selectField('语言', [['latin', '英文 Lorem Ipsum'], ['zh', '中文占位文字']], { role: 'lang' });
    const unit = selectField('单位', [['paragraphs', '段落'], ['sentences', '句子'], ['words', '词']], { role: 'unit' });
    const count = numberField('数量', { value: '3', role: 'count' });
    const seed = numberField('随机种子（可选，相同种子生成相同文字）', { role: 'seed' });
    const classic = h('input', { type: 'checkbox', checked: true, role: 'classic' });
    const out = textArea({ rows: 12, readOnly: true, role: 'output', mono: false });
    const err = errorLine();
    const run = () => guarded(err, () => {
      const n = readNumber(count.input, '数量', { integer: true, min: 1, max: 5000 });
      const s = readNumber(seed.input, '随机种子', { integer: true, min: 0, max: 4294967295, optional: true });
      out.value = generateLorem({ lang: lang.input.value, unit: unit.input.value, count: n, seed: s ?? undefined, startClassic: classic.checked });
    });
    body.append(grid(lang.el, unit.el, count.el, seed.el), h('label', { class: 'ql-tk-check' }, classic, '以经典开头 (Lorem ipsum… / 天地玄黄…)'),
      row(button('生成', run, { role: 'generate' }), copyButton(() => out.value)), err.el, field('结果', out));
  },
});
