import { test } from 'node:test';
import assert from 'node:assert/strict';
import { chunk, wrapList, wrapItem } from './logic.js';

test('chunks and wrapping', () => {
  assert.deepEqual(chunk([1, 2, 3, 4, 5], 2), [[1, 2], [3, 4], [5]]);
  assert.deepEqual(chunk([], 3), []);
  for (const size of [0, -1, 1.5, 'a']) assert.throws(() => chunk([1], size), /正整数/);
  assert.equal(wrapItem("O'Brien", { quote: 'single' }), "'O''Brien'");
  assert.equal(wrapList(['a', 'b', 'c'], { size: 2, quote: 'single', groupOpen: 'IN (', groupClose: ')' }), "IN ('a', 'b')\nIN ('c')");
  assert.equal(wrapList(['1', '2'], { prefix: '<li>', suffix: '</li>', itemSep: '\\n' }), '<li>1</li>\n<li>2</li>');
  assert.equal(wrapList(['x'], { quote: 'double' }), '"x"');
});
