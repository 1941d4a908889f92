import { test } from 'node:test';
import assert from 'node:assert/strict';
import { lineDiff, inlineDiff, unifiedText } from './logic.js';

test('line diff numbers both sides and counts changes', () => {
  const r = lineDiff('a\nb\nc\n', 'a\nB\nc\nd\n');
  assert.deepEqual(r.rows.map((x) => [x.kind, x.text, x.oldNo, x.newNo]), [
    ['same', 'a', 1, 1], ['del', 'b', 2, null], ['add', 'B', null, 2], ['same', 'c', 3, 3], ['add', 'd', null, 4],
  ]);
  assert.equal(r.added, 2);
  assert.equal(r.removed, 1);
  assert.equal(unifiedText(r.rows), '  a\n- b\n+ B\n  c\n+ d');
  const tail = lineDiff('x\ny', 'x\ny\nz');
  assert.deepEqual([tail.added, tail.removed], [1, 0], 'the last line without a newline is not a change');
});

test('options and line endings', () => {
  for (const [a, b, opts, identical] of [
    ['x\r\ny', 'x\ny', {}, true],
    ['Hello', 'hello', {}, false],
    ['Hello', 'hello', { ignoreCase: true }, true],
    ['a  b', 'a b', { ignoreWhitespace: true }, true],
    ['', '', {}, true],
    ['a\nb', 'a\nb\n', {}, true],
  ]) assert.equal(lineDiff(a, b, opts).identical, identical, JSON.stringify([a, b, opts]));
});

test('inline word diff keeps every piece of both texts', () => {
  const parts = inlineDiff('the quick fox', 'the slow fox');
  assert.equal(parts.filter((p) => p.kind !== 'add').map((p) => p.text).join(''), 'the quick fox');
  assert.equal(parts.filter((p) => p.kind !== 'del').map((p) => p.text).join(''), 'the slow fox');
  assert.ok(parts.some((p) => p.kind === 'del' && p.text === 'quick'));
});
