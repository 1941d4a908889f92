import { definePlugin, h, textInput, button, errorLine, guarded, row, section, table, setChildren, copyButton } from '../../kit/index.js';
import { parseTimestamp, parseDate, describe, formatLocal } from './logic.js';

definePlugin({
  id: 'timestamp-converter',
  render(body) {
    const ts = textInput({ placeholder: '1700000000 或 1700000000000', mono: true, role: 'timestamp' });
    const date = textInput({ placeholder: '2024-01-31 08:30:00', mono: true, role: 'date' });
    const result = h('div', { role: 'result' });
    const err = errorLine();
    const show = (ms, note) => setChildren(result, note ? h('p', { class: 'ql-tk-muted', text: note }) : null,
      table(['格式', '值', ''], describe(ms).map(([k, v]) => [k, h('span', { class: 'ql-tk-mono', role: `r-${k.split(' ')[0]}`, text: v }), copyButton(v, { role: 'copy-row' })])));
    const now = () => { const ms = Date.now(); ts.value = String(Math.floor(ms / 1000)); date.value = formatLocal(ms); show(ms); err.clear(); };
    body.append(
      section('时间戳 → 日期', row(ts, button('转换', () => guarded(err, () => { const r = parseTimestamp(ts.value); show(r.ms, `按${r.unit}解析`); }), { role: 'from-ts' }))),
      section('日期 → 时间戳', row(date, button('转换', () => guarded(err, () => show(parseDate(date.value))), { role: 'from-date' }))),
      row(button('当前时间', now, { variant: 'ghost', role: 'now' })),
      err.el, result);
  },
});
