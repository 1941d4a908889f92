import { test } from 'node:test';
import assert from 'node:assert/strict';
import { schedule, combined, annuityPayment, round2, yuan } from './logic.js';

test('equal instalments match the annuity formula to the fen and repay the principal', () => {
  for (const [p, rate, n] of [[1000000, 3.85, 360], [300000, 4.9, 240], [50000, 0, 12], [123456.78, 6.125, 7]]) {
    const s = schedule({ principal: p, annualRate: rate, months: n });
    const r = rate / 1200;
    const formula = r ? p * r * (1 + r) ** n / ((1 + r) ** n - 1) : p / n;
    assert.equal(s.firstPayment, round2(formula), `${p}@${rate}`);
    assert.equal(round2(s.rows.reduce((a, x) => a + x.principal, 0)), round2(p));
    assert.equal(s.rows.at(-1).balance, 0);
    assert.ok(Math.abs(s.lastPayment - s.firstPayment) < n * 0.01, 'last instalment only absorbs rounding');
  }
  // The figure banks quote for 1 000 000 over 30 years at 4.9 %.
  assert.equal(schedule({ principal: 1000000, annualRate: 4.9, months: 360 }).firstPayment, 5307.27);
});

test('equal principal decreases by a fixed step', () => {
  const s = schedule({ principal: 1200000, annualRate: 3.6, months: 240, method: 'principal' });
  assert.equal(s.firstPayment, 5000 + 3600);
  assert.equal(s.monthlyDecrease, 15);
  assert.equal(s.rows[1].payment, 8585);
  assert.equal(s.totalInterest, round2(1200000 * 0.003 * 241 / 2));
});

test('combined loan adds both parts; bad input', () => {
  const c = combined({ commercial: 500000, commercialRate: 3.85, fund: 600000, fundRate: 2.85, months: 360, method: 'annuity' });
  assert.equal(c.firstPayment, round2(round2(annuityPayment(500000, 3.85, 360)) + round2(annuityPayment(600000, 2.85, 360))));
  for (const bad of [{ principal: 0, annualRate: 3, months: 12 }, { principal: 1, annualRate: -1, months: 12 }, { principal: 1, annualRate: 3, months: 0 }, { principal: 1, annualRate: 3, months: 1.5 }, { principal: NaN, annualRate: 3, months: 12 }]) {
    assert.throws(() => schedule(bad), /贷款|利率|期限/);
  }
  assert.equal(yuan(1234567.891), '¥1,234,567.89');
});
