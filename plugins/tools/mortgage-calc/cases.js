// Expected figures come from the annuity formula, not from the tool.
const annuity = (p, rate, n) => { const r = rate / 1200; return p * r * (1 + r) ** n / ((1 + r) ** n - 1); };
const cny = (v) => `¥${(Math.round(v * 100) / 100).toLocaleString('en-US', { minimumFractionDigits: 2, maximumFractionDigits: 2 })}`;
export default [
  { name: 'commercial loan, equal instalments, to the fen', steps: [{ fill: 'amount', value: '100' }, { fill: 'rate', value: '4.9' }, { fill: 'years', value: '30' }, { click: 'calc' }],
    expect: [{ role: 'monthly', equals: cny(annuity(1000000, 4.9, 360)) }, { role: 'monthly', equals: '¥5,307.27' }, { role: '[data-role="schedule"] tbody tr:last-child', contains: '¥0.00' }] },
  { name: 'housing fund, equal principal', steps: [{ select: 'kind', value: 'fund' }, { select: 'method', value: 'principal' }, { fill: 'fund-amount', value: '120' }, { fill: 'fund-rate', value: '3.6' }, { fill: 'years', value: '20' }, { click: 'calc' }],
    expect: [{ role: 'monthly', equals: '¥8,600.00' }, { role: 'decrease', equals: '¥15.00' }] },
  { name: 'combined loan adds both parts', steps: [{ select: 'kind', value: 'combined' }, { fill: 'amount', value: '50' }, { fill: 'rate', value: '3.85' }, { fill: 'fund-amount', value: '60' }, { fill: 'fund-rate', value: '2.85' }, { fill: 'years', value: '30' }, { click: 'calc' }],
    expect: [{ role: 'monthly', equals: cny(Math.round(annuity(500000, 3.85, 360) * 100) / 100 + Math.round(annuity(600000, 2.85, 360) * 100) / 100) }] },
  { name: 'missing amount and bad term', steps: [{ fill: 'amount', value: '' }, { click: 'calc' }], expect: [{ error: '请填写商业贷款金额' }] },
  { name: 'a term of 0 years', steps: [{ fill: 'years', value: '0' }, { click: 'calc' }], expect: [{ error: '贷款年限需在 1 到 50 之间' }] },
];
