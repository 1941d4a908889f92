import { definePlugin, h, button, errorLine, guarded, section, setChildren, table, row } from '../../kit/index.js';
import { schedule, combined, yuan } from './logic.js';
import { numberField, selectField, readNumber, grid, stats, statGrid } from '../_common/form.js';

definePlugin({
  id: 'mortgage-calc',
  render(body) {
    const kind = selectField('贷款类型', [['commercial', '商业贷款'], ['fund', '公积金贷款'], ['combined', '组合贷款']], { role: 'kind' });
    const method = selectField('还款方式', [['annuity', '等额本息'], ['principal', '等额本金']], { role: 'method' });
    const amount = numberField('商业贷款金额（万元）', { value: '100', role: 'amount' });
    const rate = numberField('商业贷款年利率 %', { value: '3.5', role: 'rate', hint: '以合同利率为准（LPR + 加点）' });
    const fundAmount = numberField('公积金贷款金额（万元）', { value: '60', role: 'fund-amount' });
    const fundRate = numberField('公积金年利率 %', { value: '2.85', role: 'fund-rate' });
    const years = numberField('贷款年限', { value: '30', role: 'years' });
    const err = errorLine();
    const [first, dec, interest, total] = stats(['首月月供', 'monthly'], ['每月递减', 'decrease'], ['支付利息', 'interest'], ['还款总额', 'total']);
    const plan = h('div', { role: 'schedule', style: { maxHeight: '360px', overflow: 'auto' } });
    const syncVisibility = () => {
      const k = kind.input.value;
      amount.el.hidden = rate.el.hidden = k === 'fund';
      fundAmount.el.hidden = fundRate.el.hidden = k === 'commercial';
      dec.el.hidden = method.input.value !== 'principal';
    };
    const run = () => guarded(err, () => {
      const k = kind.input.value;
      const months = readNumber(years.input, '贷款年限', { integer: true, min: 1, max: 50 }) * 12;
      const m = method.input.value;
      const com = k === 'fund' ? 0 : readNumber(amount.input, '商业贷款金额', { min: 0.01, max: 100000 }) * 10000;
      const fund = k === 'commercial' ? 0 : readNumber(fundAmount.input, '公积金贷款金额', { min: 0.01, max: 100000 }) * 10000;
      const cr = k === 'fund' ? 0 : readNumber(rate.input, '商业贷款年利率', { min: 0, max: 36 });
      const fr = k === 'commercial' ? 0 : readNumber(fundRate.input, '公积金年利率', { min: 0, max: 36 });
      const r = k === 'combined' ? combined({ commercial: com, commercialRate: cr, fund, fundRate: fr, months, method: m })
        : schedule({ principal: com || fund, annualRate: com ? cr : fr, months, method: m });
      first.set(yuan(r.firstPayment));
      dec.set(yuan(r.monthlyDecrease));
      interest.set(yuan(r.totalInterest));
      total.set(yuan(r.totalPayment));
      setChildren(plan, table(['期数', '月供', '本金', '利息', '剩余本金'], r.rows.map((x) => [String(x.month), yuan(x.payment), yuan(x.principal), yuan(x.interest), yuan(x.balance)])));
    });
    kind.input.addEventListener('change', () => { syncVisibility(); run(); });
    method.input.addEventListener('change', () => { syncVisibility(); run(); });
    body.append(grid(kind.el, method.el, amount.el, rate.el, fundAmount.el, fundRate.el, years.el), row(button('计算', run, { role: 'calc' })), err.el,
      statGrid(first, dec, interest, total), section('还款计划', plan));
    syncVisibility();
  },
});
