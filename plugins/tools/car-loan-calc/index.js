import { definePlugin, button, errorLine, guarded, row, checkbox, section, h } from '../../kit/index.js';
import { carLoan, effectiveRateOfFlat } from './logic.js';
import { yuan } from '../mortgage-calc/logic.js';
import { numberField, selectField, readNumber, grid, stats, statGrid } from '../_common/form.js';

definePlugin({
  id: 'car-loan-calc',
  render(body) {
    const price = numberField('裸车价（元）', { value: '200000', role: 'price' });
    const down = numberField('首付比例 %', { value: '30', role: 'down' });
    const months = selectField('分期期数', [12, 24, 36, 48, 60].map((m) => [String(m), `${m} 期（${m / 12} 年）`]), { value: '36', role: 'months' });
    const rate = numberField('年利率 %', { value: '4.5', role: 'rate' });
    const method = selectField('计息方式', [['annuity', '等额本息（银行）'], ['principal', '等额本金'], ['flat', '固定费率（厂商金融常见）']], { role: 'method' });
    const fees = numberField('保险上牌等其他费用（元）', { value: '0', role: 'fees' });
    const ev = checkbox('新能源车（免征购置税）', { role: 'ev' });
    const err = errorLine();
    const [monthly, interest, outlay, total] = stats(['月供', 'monthly'], ['总利息', 'interest'], ['首次支出（首付+购置税+费用）', 'outlay'], ['购车总花费', 'total']);
    const note = h('p', { role: 'note', class: 'ql-tk-muted' });
    const run = () => guarded(err, () => {
      const m = method.input.value;
      const n = Number(months.input.value);
      const annualRate = readNumber(rate.input, '年利率', { min: 0, max: 36 });
      const r = carLoan({ price: readNumber(price.input, '裸车价', { min: 1 }), downPercent: readNumber(down.input, '首付比例', { min: 0, max: 99 }), months: n, annualRate,
        method: m === 'principal' ? 'principal' : 'annuity', flatRate: m === 'flat', newEnergy: ev.input.checked, otherFees: readNumber(fees.input, '其他费用', { min: 0 }) });
      monthly.set(`${yuan(r.monthly)}${m === 'principal' ? '（首月）' : ''}`);
      interest.set(yuan(r.totalInterest)); outlay.set(yuan(r.firstOutlay)); total.set(yuan(r.totalCost));
      note.textContent = `贷款本金 ${yuan(r.principal)}，购置税 ${yuan(r.tax)}（按车价 ÷ 1.13 × 10% 估算）。${m === 'flat' ? `固定费率 ${annualRate}% 折合实际年利率约 ${effectiveRateOfFlat(annualRate, n).toFixed(2)}%。` : ''}`;
    });
    body.append(grid(price.el, down.el, months.el, rate.el, method.el, fees.el), row(ev, button('计算', run, { role: 'calc' })), err.el,
      statGrid(monthly, interest, outlay, total), section('说明', note));
  },
});
