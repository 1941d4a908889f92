import { test } from 'node:test';
import assert from 'node:assert/strict';
import { carLoan, purchaseTax, effectiveRateOfFlat } from './logic.js';
import { annuityPayment, round2 } from '../mortgage-calc/logic.js';

test('loan of a 200 000 car with 30 % down over 36 months', () => {
  const r = carLoan({ price: 200000, downPercent: 30, months: 36, annualRate: 4.5 });
  assert.equal(r.down, 60000);
  assert.equal(r.principal, 140000);
  assert.equal(r.monthly, round2(annuityPayment(140000, 4.5, 36)));
  assert.equal(r.tax, 17699.12);
  assert.equal(r.firstOutlay, 77699.12);
  assert.equal(r.totalCost, round2(60000 + 140000 + r.totalInterest + 17699.12));
  assert.equal(carLoan({ price: 100000, downPercent: 20, months: 12, annualRate: 0, newEnergy: true }).tax, 0);
  assert.equal(purchaseTax(113000), 10000);
});

test('flat-rate offers and their true rate; bad input', () => {
  const f = carLoan({ price: 100000, downPercent: 0, months: 36, annualRate: 3, flatRate: true });
  assert.equal(f.totalInterest, 9000);
  assert.equal(f.monthly, round2(109000 / 36));
  const eff = effectiveRateOfFlat(3, 36);
  assert.ok(eff > 5.5 && eff < 5.7, String(eff));
  assert.throws(() => carLoan({ price: 0, downPercent: 10, months: 12, annualRate: 3 }), /车价/);
  assert.throws(() => carLoan({ price: 1, downPercent: 100, months: 12, annualRate: 3 }), /首付/);
});
