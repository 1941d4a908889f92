import { test } from 'node:test';
import assert from 'node:assert/strict';
import { parseData, describe, pearson, fmt } from './logic.js';

const close = (a, b, msg) => assert.ok(Math.abs(a - b) < 1e-9, `${msg}: ${a} ≈ ${b}`);

test('known sample', () => {
  const d = describe([2, 4, 4, 4, 5, 5, 7, 9]);
  const want = { count: 8, sum: 40, mean: 5, median: 4.5, min: 2, max: 9, range: 7, popVariance: 4, popStdDev: 2, sampleVariance: 32 / 7, q1: 4, q3: 5.5 };
  for (const [k, v] of Object.entries(want)) close(d[k], v, k);
  assert.deepEqual(d.mode, [4]);
  assert.deepEqual(describe([1, 2, 3, 100]).outliers, [100]);
  assert.deepEqual(describe([1, 2, 3]).mode, [], 'no mode when nothing repeats');
  assert.ok(Number.isNaN(describe([5]).sampleVariance));
  assert.ok(Number.isNaN(describe([-1, 2]).geometricMean));
  close(describe([1, 4]).geometricMean, 2, 'geo');
  assert.throws(() => describe([]), /没有可统计/);
});

test('columns, bad rows and correlation', () => {
  const p = parseData('1, 2\n2\t4\n3 6\nx 1\n\n4;8');
  assert.deepEqual(p.columns, [[1, 2, 3, 4], [2, 4, 6, 8]]);
  assert.deepEqual(p.errors, ['第 4 行含有非数字内容: x 1']);
  assert.deepEqual(parseData('1,2,3,4').columns, [[1, 2, 3, 4]]);
  close(pearson([1, 2, 3, 4], [2, 4, 6, 8]), 1, 'r');
  close(pearson([1, 2, 3], [3, 2, 1]), -1, 'r-');
  assert.equal(fmt(1 / 3), '0.333333');
  assert.equal(fmt(NaN), '—');
});
