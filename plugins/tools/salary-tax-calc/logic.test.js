import { test } from 'node:test';
import assert from 'node:assert/strict';
import { calculate, yearOfWages, bonusSeparately, socialInsurance, specialTotal, bracketTax, ANNUAL_BRACKETS } from './logic.js';

test('cumulative withholding crosses brackets during the year', () => {
  // 20 000 a month, 2 000 insurance, no other deduction: 13 000 taxable a month.
  const y = yearOfWages({ monthly: 20000, insurance: 2000 });
  assert.deepEqual(y.months.map((m) => m.tax), [390, 390, 600, 1300, 1300, 1300, 1300, 1300, 1300, 1300, 1300, 2500]);
  assert.equal(y.annualTax, bracketTax(156000, ANNUAL_BRACKETS).tax);
  assert.equal(y.annualTax, 14280);
  assert.equal(yearOfWages({ monthly: 4000, insurance: 0 }).annualTax, 0, 'below the threshold no tax');
});

test('bonus alone, with the bracket cliff, and the cheaper choice', () => {
  for (const [bonus, tax] of [[36000, 1080], [36001, 3390.1], [144000, 14190], [144001, 27390.2], [0, 0]]) assert.equal(bonusSeparately(bonus).tax, tax, String(bonus));
  // 4000 − 5000 − 420 leaves 17 040 of unused allowance a year: the bonus is cheaper with the wages.
  const low = calculate({ monthly: 4000, bonus: 20000, si: { base: 4000, fundRate: 0 } });
  assert.equal(low.bonus.separateTax, 600);
  assert.equal(low.bonus.best, 'combined');
  assert.equal(low.bonus.tax, 88.8);
  const high = calculate({ monthly: 30000, bonus: 36000, si: { base: 30000 } });
  assert.equal(high.bonus.best, 'separate');
  assert.equal(high.bonus.tax, 1080);
  assert.equal(high.yearTax, high.wages.annualTax + 1080);
});

test('insurance and deductions', () => {
  const s = socialInsurance({ base: 40000, baseMax: 35283, fundRate: 12 });
  assert.equal(s.base, 35283);
  assert.equal(s.pension, 2822.64);
  assert.equal(s.fund, 4234);
  assert.equal(specialTotal({ children: 2, elderly: 5000, rent: 1500 }), 4000 + 3000 + 1500);
  assert.throws(() => specialTotal({ rent: 1500, housingLoan: true }), /不能同时/);
  assert.throws(() => socialInsurance({ base: 1000, fundRate: 20 }), /住房公积金/);
  assert.throws(() => yearOfWages({ monthly: -1, insurance: 0 }), /税前月薪/);
});
