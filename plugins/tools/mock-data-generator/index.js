import { definePlugin, textInput, select, button, errorLine, guarded, row, field, checkbox, textArea, copyButton, downloadBlob } from '../../kit/index.js';
import { FIELDS, generateRecords, toCsv, toSql } from './logic.js';

definePlugin({
  id: 'mock-data-generator',
  render(body) {
    const boxes = Object.entries(FIELDS).map(([k, [label]]) => [k, checkbox(label, { checked: ['name', 'phone', 'email', 'city'].includes(k), role: `f-${k}` })]);
    const count = textInput({ value: '10', type: 'number', min: 1, max: 5000, role: 'count' });
    const format = select([['json', 'JSON'], ['csv', 'CSV'], ['sql', 'SQL INSERT']], { role: 'format' });
    const out = textArea({ rows: 14, readOnly: true, role: 'output' });
    const err = errorLine();
    const run = () => guarded(err, () => {
      const recs = generateRecords(boxes.filter(([, b]) => b.input.checked).map(([k]) => k), count.value);
      out.value = format.value === 'csv' ? toCsv(recs) : format.value === 'sql' ? toSql(recs) : JSON.stringify(recs, null, 2);
    });
    const save = () => {
      if (!out.value) return;
      const ext = format.value === 'sql' ? 'sql' : format.value;
      downloadBlob(`mock-data.${ext}`, new Blob([out.value], { type: 'text/plain;charset=utf-8' }));
    };
    body.append(row(...boxes.map(([, b]) => b)), row(field('条数', count), field('格式', format)),
      row(button('生成', run, { role: 'generate' }), copyButton(() => out.value), button('下载文件', save, { variant: 'ghost', role: 'download' })), err.el, out);
  },
});
