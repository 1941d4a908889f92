import { test } from 'node:test';
import assert from 'node:assert/strict';
import { gridRects, centreSquare } from './logic.js';

test('grid covers every pixel once', () => {
  const r = gridRects(100, 50, 3, 3);
  assert.equal(r.length, 9);
  assert.equal(r.reduce((s, x) => s + x.w * x.h, 0), 5000);
  assert.deepEqual(r.slice(0, 3).map((x) => x.w), [33, 34, 33]);
  assert.deepEqual(r[8], { row: 3, col: 3, x: 67, y: 33, w: 33, h: 17 });
  assert.throws(() => gridRects(10, 10, 0, 2), /行数/);
  assert.throws(() => gridRects(2, 2, 3, 1), /不能超过/);
  assert.deepEqual(centreSquare(40, 30), { x: 5, y: 0, size: 30 });
});
