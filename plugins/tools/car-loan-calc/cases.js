const annuity = (p, rate, n) => { const r = rate / 1200; return p * r * (1 + r) ** n / ((1 + r) ** n - 1); };
const cny = (v) => `¥${(Math.round(v * 100) / 100).toLocaleString('en-US', { minimumFractionDigits: 2, maximumFractionDigits: 2 })}`;
export default [
  { name: 'bank loan of 70 % over 36 months', steps: [{ fill: 'price', value: '200000' }, { fill: 'down', value: '30' }, { fill: 'rate', value: '4.5' }, { click: 'calc' }],
    expect: [{ role: 'monthly', equals: cny(annuity(140000, 4.5, 36)) }, { role: 'outlay', equals: '¥77,699.12' }, { role: 'note', contains: '购置税 ¥17,699.12' }] },
  { name: 'flat rate shows the true rate; EV without tax', steps: [{ select: 'method', value: 'flat' }, { fill: 'down', value: '0' }, { fill: 'price', value: '100000' }, { fill: 'rate', value: '3' }, { check: 'ev' }, { click: 'calc' }],
    expect: [{ role: 'interest', equals: '¥9,000.00' }, { role: 'note', matches: /购置税 ¥0\.00.*实际年利率约 5\.\d\d%/ }] },
  { name: 'down payment of 100 %', steps: [{ fill: 'down', value: '100' }, { click: 'calc' }], expect: [{ error: '首付比例需在 0 到 99 之间' }] },
];
