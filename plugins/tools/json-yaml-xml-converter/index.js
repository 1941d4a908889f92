import { definePlugin, ioPanes, select, button, errorLine, guarded, row, field } from '../../kit/index.js';
import { convert } from './logic.js';

const FORMATS = [['json', 'JSON'], ['yaml', 'YAML'], ['xml', 'XML']];

definePlugin({
  id: 'json-yaml-xml-converter',
  render(body) {
    const from = select(FORMATS, { value: 'json', role: 'from' });
    const to = select(FORMATS, { value: 'yaml', role: 'to' });
    const io = ioPanes({ inputPlaceholder: '{"server":{"host":"127.0.0.1","ports":[80,443]}}' });
    const err = errorLine();
    const run = () => guarded(err, () => { io.output.value = convert(from.value, to.value, io.input.value); });
    const swap = () => { const f = from.value; from.value = to.value; to.value = f; io.input.value = io.output.value; io.output.value = ''; };
    io.actions.append(button('转换', run, { role: 'convert' }), button('⇅ 交换方向', swap, { variant: 'ghost', role: 'swap' }));
    body.append(row(field('源格式', from), field('目标格式', to)), io.el, err.el);
  },
});
