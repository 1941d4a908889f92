import { definePlugin, h, textInput, field, button, row, errorLine, guarded, section, output, select } from '../../kit/index.js';
import { QUANTITIES, parseValue, solve, formatEng, seriesParallel } from './logic.js';
import { grid, stat, statGrid } from '../_common/form.js';

definePlugin({
  id: 'ohms-law-calculator',
  render(body) {
    const inputs = Object.fromEntries(QUANTITIES.map((q) => [q.id, textInput({ placeholder: `如 ${{ V: '12', I: '500m', R: '4.7k', P: '6' }[q.id]}`, role: `in-${q.id}`, mono: true })]));
    const err = errorLine();
    const stats = Object.fromEntries(QUANTITIES.map((q) => [q.id, stat(q.label, `out-${q.id}`)]));
    const run = () => guarded(err, () => {
      const known = Object.fromEntries(QUANTITIES.map((q) => [q.id, parseValue(inputs[q.id].value, q.unit)]));
      const r = solve(known);
      for (const q of QUANTITIES) stats[q.id].set(formatEng(r[q.id], q.unit));
    });
    const values = textInput({ placeholder: '多个电阻，如 100, 220, 4.7k', role: 'resistors', mono: true });
    const mode = select([['series', '串联'], ['parallel', '并联']], { role: 'network' });
    const net = output({ role: 'network-result' });
    body.append(h('p', { class: 'ql-tk-muted', text: '填写任意两项（支持 p n µ/u m k M G 前缀，如 4.7k、15mA），计算其余两项。U = I × R，P = U × I。' }),
      grid(...QUANTITIES.map((q) => field(`${q.label} (${q.unit})`, inputs[q.id]))),
      row(button('计算', run, { role: 'calc' }), button('清空', () => { for (const i of Object.values(inputs)) i.value = ''; err.clear(); }, { variant: 'ghost', role: 'clear' })),
      err.el, statGrid(...Object.values(stats)),
      section('电阻串并联', row(values, mode, button('求总电阻', () => guarded(err, () => {
        const list = values.value.split(/[,，\s]+/).filter(Boolean).map((v) => parseValue(v, 'Ω'));
        net.set(`总电阻 = ${formatEng(seriesParallel(list, mode.value), 'Ω')}`);
      }), { variant: 'ghost', role: 'network-calc' })), net));
  },
});
