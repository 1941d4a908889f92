import { test } from 'node:test';
import assert from 'node:assert/strict';
import { solve, parseValue, formatEng, seriesParallel } from './logic.js';

const close = (a, b) => assert.ok(Math.abs(a - b) <= 1e-9 * Math.max(1, Math.abs(b)), `${a} ≈ ${b}`);

test('every pair of knowns gives the same circuit', () => {
  const full = { V: 12, I: 0.5, R: 24, P: 6 };
  const keys = Object.keys(full);
  for (let i = 0; i < 4; i += 1) for (let j = i + 1; j < 4; j += 1) {
    const known = { V: null, I: null, R: null, P: null };
    known[keys[i]] = full[keys[i]];
    known[keys[j]] = full[keys[j]];
    const r = solve(known);
    for (const k of keys) close(r[k], full[k]);
  }
});

test('units, prefixes and errors', () => {
  for (const [t, u, v] of [['4.7k', 'Ω', 4700], ['15mA', 'A', 0.015], ['2.2MΩ', 'Ω', 2.2e6], ['1e-3', 'V', 0.001], ['', 'V', null], ['100 uA', 'A', 1e-4]]) {
    const got = parseValue(t, u);
    if (v === null) assert.equal(got, null); else close(got, v);
  }
  assert.throws(() => parseValue('12 W', 'V'), /单位不符/);
  assert.throws(() => parseValue('abc', 'V'), /无法识别/);
  assert.throws(() => solve({ V: 1, I: null, R: null, P: null }), /恰好填写其中两项/);
  assert.throws(() => solve({ V: 1, I: 2, R: 3, P: null }), /恰好填写其中两项/);
  assert.throws(() => solve({ V: 5, I: null, R: 0, P: null }), /电阻必须大于 0/);
  assert.throws(() => solve({ V: 5, I: 0, R: null, P: null }), /除以 0/);
  assert.equal(formatEng(4700, 'Ω'), '4.7 kΩ');
  assert.equal(formatEng(0.015, 'A'), '15 mA');
  close(seriesParallel([100, 100], 'parallel'), 50);
  close(seriesParallel([100, 220], 'series'), 320);
});
