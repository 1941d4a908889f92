// Closed form of a lump sum plus an ordinary annuity, computed here independently of the tool.
const fv = (p, c, rate, years, k) => { const r = rate / 100 / k; const g = (1 + r) ** (years * k); return p * g + c * (g - 1) / r; };
const cny = (v) => `¥${(Math.round(v * 100) / 100).toLocaleString('en-US', { minimumFractionDigits: 2, maximumFractionDigits: 2 })}`;
export default [
  { name: 'monthly saving with a starting sum', steps: [{ fill: 'principal', value: '10000' }, { fill: 'contribution', value: '1000' }, { fill: 'rate', value: '8' }, { fill: 'years', value: '20' }, { click: 'calc' }],
    expect: [{ role: 'final', equals: cny(fv(10000, 1000, 8, 20, 12)) }, { role: 'invested', equals: '¥250,000.00' }] },
  { name: 'yearly compounding of a lump sum', steps: [{ select: 'frequency', value: '1' }, { fill: 'contribution', value: '0' }, { fill: 'principal', value: '10000' }, { fill: 'rate', value: '10' }, { fill: 'years', value: '2' }, { click: 'calc' }],
    expect: [{ role: 'final', equals: '¥12,100.00' }, { role: 'gain', equals: '¥2,100.00' }] },
  { name: 'a term out of range', steps: [{ fill: 'years', value: '0' }, { click: 'calc' }], expect: [{ error: '投资年限需在 1 到 100 之间' }] },
];
