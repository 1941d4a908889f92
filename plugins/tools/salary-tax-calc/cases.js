export default [
  { name: '20 000 a month with 12 % housing fund', steps: [{ fill: 'monthly', value: '20000' }, { click: 'calc' }],
    // insurance: 20 000 × (8 + 2 + 0.5) % = 2 100 plus fund 2 400 = 4 500; taxable 10 500 a month,
    // so April crosses 36 000 cumulated: 42 000 × 10 % − 2 520 − 945 = 735.
    expect: [{ role: 'insurance', equals: '¥4,500.00' }, { role: 'net', equals: '¥15,185.00' }, { role: 'annual-tax', equals: '¥10,080.00' },
      { role: '[data-role="months"] tbody tr:nth-child(4)', contains: '¥735.00' }, { role: 'rules', contains: '2023' }] },
  { name: 'the bonus is taxed the cheaper way', steps: [{ fill: 'monthly', value: '30000' }, { fill: 'bonus', value: '36000' }, { click: 'calc' }],
    expect: [{ role: 'bonus-tax', equals: '¥1,080.00' }, { role: 'bonus-note', contains: '单独计税' }] },
  { name: 'rent and mortgage interest together are refused', steps: [{ select: 'rent', value: '1500' }, { check: 'housing-loan' }, { click: 'calc' }], expect: [{ error: '住房贷款利息与住房租金不能同时享受' }] },
  { name: 'housing fund above 12 %', steps: [{ fill: 'fund', value: '15' }, { click: 'calc' }], expect: [{ error: '公积金比例需在 0 到 12 之间' }] },
];
