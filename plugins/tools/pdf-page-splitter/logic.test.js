import { test } from 'node:test';
import assert from 'node:assert/strict';
import { parseRanges, splitPlan, groupLabel } from './logic.js';

test('page selections', () => {
  assert.deepEqual(parseRanges('1-3, 5，8-', 9), [0, 1, 2, 4, 7, 8]);
  assert.deepEqual(parseRanges('-2', 5), [0, 1]);
  assert.deepEqual(parseRanges('3,1', 5), [2, 0], 'the order given is kept');
  for (const [s, re] of [['', /请输入页码/], ['0', /超出范围/], ['7', /共 5 页/], ['4-2', /起点大于终点/], ['a', /无效的页码/], ['-', /无效的页码范围/]]) assert.throws(() => parseRanges(s, 5), re, s);
});

test('split plans and names', () => {
  assert.deepEqual(splitPlan('every', 2, 5), [[0, 1], [2, 3], [4]]);
  assert.deepEqual(splitPlan('ranges', '1-2; 3-5', 5), [[0, 1], [2, 3, 4]]);
  assert.deepEqual(splitPlan('extract', '2,4', 5), [[1, 3]]);
  assert.throws(() => splitPlan('every', 0, 5), /正整数/);
  assert.equal(groupLabel([0, 1, 2, 4, 7, 8]), '1-3_5_8-9');
});
