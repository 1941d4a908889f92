import { test } from 'node:test';
import assert from 'node:assert/strict';
import { compound, futureValue, doublingYears } from './logic.js';
import { round2 } from '../mortgage-calc/logic.js';

test('matches the closed form', () => {
  for (const p of [{ principal: 10000, contribution: 1000, annualRate: 8, years: 20, perYear: 12 }, { principal: 5000, contribution: 0, annualRate: 5, years: 10, perYear: 1 }, { principal: 0, contribution: 500, annualRate: 0, years: 3, perYear: 12 }]) {
    assert.equal(compound(p).finalBalance, round2(futureValue(p)), JSON.stringify(p));
  }
  assert.equal(compound({ principal: 10000, annualRate: 10, years: 2, perYear: 1 }).finalBalance, 12100);
  const start = compound({ contribution: 100, annualRate: 12, years: 1, perYear: 12, atStart: true });
  const end = compound({ contribution: 100, annualRate: 12, years: 1, perYear: 12 });
  assert.equal(start.finalBalance, round2(end.finalBalance * 1.01), 'paying at the start earns one more period');
  assert.equal(end.totalInvested, 1200);
  assert.ok(Math.abs(doublingYears(7.2) - 10.0) < 0.1);
});

test('bad input', () => {
  for (const [p, re] of [[{ principal: -1, annualRate: 5, years: 1 }, /本金/], [{ principal: 1, annualRate: 5, years: 0 }, /年限/], [{ principal: 1, annualRate: 200, years: 1 }, /收益率/], [{ annualRate: 5, years: 1 }, /请填写/], [{ principal: 1, annualRate: 5, years: 1, perYear: 7 }, /频率/]]) {
    assert.throws(() => compound(p), re);
  }
});
