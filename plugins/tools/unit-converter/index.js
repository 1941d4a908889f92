import { definePlugin, h, textInput, field, row, errorLine, guarded, section, setChildren, table, select, copyButton } from '../../kit/index.js';
import { GROUPS, convertAll, formatNumber } from './logic.js';

definePlugin({
  id: 'unit-converter',
  render(body) {
    const group = select(Object.entries(GROUPS).map(([id, g]) => [id, g.label]), { role: 'group' });
    const unit = select([], { role: 'unit' });
    const value = textInput({ value: '1', role: 'value', mono: true });
    const err = errorLine();
    const out = h('div', { role: 'results' });
    const fillUnits = () => setChildren(unit, Object.entries(GROUPS[group.value].units).map(([id, [label]]) => h('option', { value: id, text: label })));
    const update = () => guarded(err, () => {
      setChildren(out);
      const raw = value.value.trim().replace(/[,，\s]/g, '');
      if (raw === '') return;
      const v = Number(raw);
      if (!Number.isFinite(v)) throw new Error('请输入有效的数值');
      setChildren(out, table(['单位', '数值', ''], convertAll(group.value, unit.value, v).map((r) => {
        const text = formatNumber(r.value);
        return [r.label, h('code', { text, dataset: { unit: r.id } }), copyButton(text, { role: `copy-${r.id}` })];
      })));
    });
    group.addEventListener('change', () => { fillUnits(); update(); });
    unit.addEventListener('change', update);
    value.addEventListener('input', update);
    body.append(row(field('类别', group), field('从', unit), field('数值', value)), err.el, section('换算结果', out));
    fillUnits();
    update();
  },
});
