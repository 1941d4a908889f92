import { definePlugin, ioPanes, button, errorLine, guarded, checkbox, textInput, field, row, h } from '../../kit/index.js';
import { cleanAll, TRACKING } from './logic.js';

definePlugin({
  id: 'url-cleaner-builder',
  render(body) {
    const io = ioPanes({ inputLabel: '包含链接的文本', outputLabel: '清洗后的链接（每行一个）',
      inputPlaceholder: '看这个 https://example.com/a?id=7&utm_source=wx&fbclid=abc 很好' });
    const extra = textInput({ placeholder: '额外要去掉的参数，逗号分隔', mono: true, role: 'extra' });
    const all = checkbox('去掉全部参数', { role: 'remove-all' });
    const hash = checkbox('去掉 # 锚点', { role: 'drop-hash' });
    const dedupe = checkbox('去重', { checked: true, role: 'dedupe' });
    const info = h('span', { class: 'ql-tk-muted', role: 'count' });
    const err = errorLine();
    io.actions.append(button('提取并清洗', () => guarded(err, () => {
      const remove = [...TRACKING, ...extra.value.split(/[,，\s]+/).filter(Boolean)];
      const urls = cleanAll(io.input.value, { remove, removeAll: all.input.checked, dropHash: hash.input.checked, dedupe: dedupe.input.checked });
      io.output.value = urls.join('\n');
      info.textContent = `共 ${urls.length} 个链接`;
    }), { role: 'clean' }), info);
    body.append(row(field('额外参数', extra), all, hash, dedupe), io.el, err.el);
  },
});
