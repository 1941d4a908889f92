import { definePlugin, ioPanes, select, button, errorLine, guarded, row, field, checkbox } from '../../kit/index.js';
import { csvToJson, jsonToCsv } from './logic.js';

definePlugin({
  id: 'csv-json-converter',
  render(body) {
    const io = ioPanes({ inputPlaceholder: 'name,city\n张三,"北京, 朝阳"' });
    const delim = select([['', '自动识别分隔符'], [',', '逗号 ,'], [';', '分号 ;'], ['\t', '制表符 Tab'], ['|', '竖线 |']], { role: 'delimiter' });
    const header = checkbox('首行是表头', { checked: true, role: 'header' });
    const err = errorLine();
    io.actions.append(
      button('CSV → JSON', () => guarded(err, () => { io.output.value = JSON.stringify(csvToJson(io.input.value, { header: header.input.checked, delimiter: delim.value }), null, 2); }), { role: 'to-json' }),
      button('JSON → CSV', () => guarded(err, () => { io.output.value = jsonToCsv(io.input.value, { delimiter: delim.value || ',' }); }), { variant: 'ghost', role: 'to-csv' }));
    body.append(row(field('分隔符', delim), header), io.el, err.el);
  },
});
