import { test } from 'node:test';
import assert from 'node:assert/strict';
import { convert, convertAll, formatNumber, GROUPS } from './logic.js';

test('conversions across groups', () => {
  const cases = [
    ['length', 'mi', 'km', 1, '1.609344'], ['length', 'chi', 'm', 3, '1'], ['mass', 'lb', 'kg', 1, '0.45359237'], ['mass', 'jin', 'g', 1, '500'],
    ['area', 'mu', 'm2', 1, '666.666666667'], ['temperature', 'c', 'f', 100, '212'], ['temperature', 'f', 'c', -40, '-40'], ['temperature', 'k', 'c', 0, '-273.15'],
    ['data', 'GiB', 'MB', 1, '1073.741824'], ['rate', 'Mbps', 'MBps', 100, '12.5'], ['speed', 'kmh', 'mps', 36, '10'], ['energy', 'kwh', 'kcal', 1, '860.420650096'],
    ['angle', 'rad', 'deg', Math.PI, '180'], ['pressure', 'atm', 'kpa', 1, '101.325'], ['time', 'd', 'h', 2, '48'],
  ];
  for (const [g, f, t, v, want] of cases) assert.equal(formatNumber(convert(g, f, t, v)), want, `${g} ${v}${f}→${t}`);
  for (const g of Object.keys(GROUPS)) {
    const units = Object.keys(GROUPS[g].units);
    for (const u of units) assert.ok(Math.abs(convert(g, units[0], u, convert(g, u, units[0], 7)) - 7) < 1e-9, `${g} round trip ${u}`);
  }
  assert.equal(convertAll('length', 'm', 1).length, Object.keys(GROUPS.length.units).length);
});

test('bad input', () => {
  assert.throws(() => convert('temperature', 'c', 'k', -300), /绝对零度/);
  assert.throws(() => convert('length', 'm', 'x', 1), /未知/);
  assert.throws(() => convert('length', 'm', 'km', NaN), /有效的数值/);
  assert.equal(formatNumber(1.602176634e-19), '1.602177e-19');
});
