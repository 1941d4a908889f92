import { test } from 'node:test';
import assert from 'node:assert/strict';
import { scanInvisible, removeInvisible, revealInvisible } from './logic.js';

test('finds, positions and summarises hidden characters', () => {
  const t = 'ab\u200Bc\nd\u202Ee\uFEFF\u200B';
  const r = scanInvisible(t);
  assert.deepEqual(r.hits.map((h) => [h.code, h.line, h.column]), [['U+200B', 1, 3], ['U+202E', 2, 2], ['U+FEFF', 2, 4], ['U+200B', 2, 5]]);
  assert.deepEqual(r.summary.find((s) => s.code === 'U+200B').count, 2);
  assert.equal(scanInvisible('plain 文本').hits.length, 0);
  assert.equal(scanInvisible('x\u{E0041}').hits[0].name, 'TAG CHARACTER 标签字符');
});

test('clean keeps emoji sequences, reveal marks', () => {
  assert.equal(removeInvisible('pa\u200Bss\u00ADword\u2060'), 'password');
  const family = '👨\u200D👩\u200D👧';
  assert.equal(removeInvisible(`a\u200D${family}\u200Db`), `a${family}b`);
  assert.equal(removeInvisible(family, { keepEmojiJoiners: false }), '👨👩👧');
  assert.equal(removeInvisible('❤\uFE0F'), '❤\uFE0F');
  assert.equal(revealInvisible('a\u200Bb'), 'a⟦U+200B⟧b');
});
