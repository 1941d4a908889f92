import { test } from 'node:test';
import assert from 'node:assert/strict';
import { parseList, sortItems, shuffle, dedupe, pickRandom } from './logic.js';

test('parse and sort modes', () => {
  const items = parseList(' b10 \n\na2\nb9\n张三\nA1\n');
  assert.deepEqual(items, ['b10', 'a2', 'b9', '张三', 'A1']);
  assert.deepEqual(sortItems(['b10', 'b9', 'a2'], 'asc'), ['a2', 'b9', 'b10'], 'numeric-aware');
  assert.deepEqual(sortItems(['b10', 'b9', 'a2'], 'desc'), ['b10', 'b9', 'a2']);
  assert.deepEqual(sortItems(['10', '9', 'x', '-1.5'], 'num-asc'), ['-1.5', '9', '10', 'x'], 'non-numbers last');
  assert.deepEqual(sortItems(['10', 'x', '9'], 'num-desc'), ['10', '9', 'x']);
  assert.deepEqual(sortItems(['ccc', 'a', 'bb'], 'len-desc'), ['ccc', 'bb', 'a']);
  assert.deepEqual(sortItems(['1', '2', '3'], 'reverse'), ['3', '2', '1']);
  assert.deepEqual(parseList('a，b,c', { separator: 'comma' }), ['a', 'b', 'c']);
});

test('shuffle keeps the items; dedupe; pick', () => {
  const items = Array.from({ length: 50 }, (_, i) => `x${i}`);
  const s = shuffle(items);
  assert.deepEqual([...s].sort(), [...items].sort());
  assert.deepEqual(shuffle(['a', 'b', 'c'], () => 0), ['b', 'c', 'a']);
  assert.deepEqual(dedupe(['A', 'a', 'b', 'A'], { ignoreCase: true }), { items: ['A', 'b'], removed: 2 });
  assert.deepEqual(dedupe(['A', 'a']).items, ['A', 'a']);
  assert.equal(new Set(pickRandom(items, 10)).size, 10);
  assert.throws(() => pickRandom(['a'], 2), /只有 1 项/);
  assert.throws(() => pickRandom(['a'], 0), /正整数/);
});
