import { definePlugin, h, button, errorLine, guarded, section, setChildren, table, row, checkbox } from '../../kit/index.js';
import { compound, doublingYears, FREQUENCIES } from './logic.js';
import { yuan } from '../mortgage-calc/logic.js';
import { numberField, selectField, readNumber, grid, stats, statGrid } from '../_common/form.js';

definePlugin({
  id: 'financial-compound-interest',
  render(body) {
    const principal = numberField('初始本金（元）', { value: '10000', role: 'principal' });
    const contribution = numberField('每期定投（元）', { value: '1000', role: 'contribution' });
    const freq = selectField('复利 / 定投频率', Object.entries(FREQUENCIES).map(([k, v]) => [k, v]), { value: '12', role: 'frequency' });
    const rate = numberField('年化收益率 %', { value: '6', role: 'rate' });
    const years = numberField('投资年限', { value: '10', role: 'years' });
    const atStart = checkbox('期初投入（否则期末）', { role: 'at-start' });
    const err = errorLine();
    const [fin, inv, gain, dbl] = stats(['期末总资产', 'final'], ['累计投入', 'invested'], ['累计收益', 'gain'], ['本金翻倍约需', 'double']);
    const tableBox = h('div', { role: 'table' });
    const chart = h('div', { role: 'chart', style: { display: 'flex', alignItems: 'flex-end', gap: '2px', height: '120px' } });
    const run = () => guarded(err, () => {
      const r = compound({
        principal: readNumber(principal.input, '初始本金', { min: 0 }), contribution: readNumber(contribution.input, '每期定投', { min: 0 }),
        annualRate: readNumber(rate.input, '年化收益率', { min: -99.99, max: 100 }), years: readNumber(years.input, '投资年限', { integer: true, min: 1, max: 100 }),
        perYear: Number(freq.input.value), atStart: atStart.input.checked,
      });
      fin.set(yuan(r.finalBalance)); inv.set(yuan(r.totalInvested)); gain.set(yuan(r.totalGain));
      const d = doublingYears(Number(rate.input.value));
      dbl.set(Number.isFinite(d) ? `${d.toFixed(1)} 年` : '—');
      setChildren(tableBox, table(['年份', '累计投入', '资产总额', '累计收益'], r.rows.map((x) => [`第 ${x.year} 年`, yuan(x.invested), yuan(x.balance), yuan(x.gain)])));
      const max = Math.max(...r.rows.map((x) => x.balance), 1);
      setChildren(chart, r.rows.map((x) => h('div', { title: `第 ${x.year} 年 ${yuan(x.balance)}`, style: { flex: '1', display: 'flex', flexDirection: 'column', justifyContent: 'flex-end', height: '100%' } },
        h('div', { style: { height: `${Math.max(0, (x.balance - x.invested) / max * 100)}%`, background: 'var(--tk-ok)' } }),
        h('div', { style: { height: `${x.invested / max * 100}%`, background: 'var(--tk-accent)' } }))));
    });
    body.append(grid(principal.el, contribution.el, freq.el, rate.el, years.el), row(atStart, button('测算', run, { role: 'calc' })), err.el,
      statGrid(fin, inv, gain, dbl), section('增长曲线（蓝：投入，绿：收益）', chart), section('逐年明细', tableBox));
  },
});
