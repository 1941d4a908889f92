import { test } from 'node:test';
import assert from 'node:assert/strict';
import { generateLorem } from './logic.js';

test('units and counts', () => {
  assert.equal(generateLorem({ unit: 'paragraphs', count: 4, seed: 1 }).split('\n\n').length, 4);
  assert.equal(generateLorem({ unit: 'words', count: 7, seed: 2 }).split(' ').length, 7);
  assert.match(generateLorem({ unit: 'words', count: 3, seed: 2 }), /^lorem ipsum \w+$/);
  assert.equal(generateLorem({ unit: 'sentences', count: 5, seed: 3, lang: 'zh' }).match(/。/g).length, 5);
  assert.ok(generateLorem({ count: 1, seed: 9 }).startsWith('Lorem ipsum dolor sit amet'));
  assert.ok(!/[A-Za-z]/.test(generateLorem({ lang: 'zh', count: 2, seed: 4 })));
});

test('same seed, same text; bad counts refused', () => {
  assert.equal(generateLorem({ seed: 42, count: 3 }), generateLorem({ seed: 42, count: 3 }));
  assert.notEqual(generateLorem({ seed: 42, count: 3 }), generateLorem({ seed: 43, count: 3 }));
  for (const count of [0, -1, 1.5, 'x', 51]) assert.throws(() => generateLorem({ count }), /数量需为/);
});
