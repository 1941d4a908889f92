import { test } from 'node:test';
import assert from 'node:assert/strict';
import { textStats, formatMinutes } from './logic.js';

test('mixed text counts', () => {
  const s = textStats('你好，世界！Hello world, it’s 2024.\n\n第二段。');
  assert.equal(s.han, 7);
  assert.equal(s.latinWords, 3);
  assert.equal(s.numbers, 1);
  assert.equal(s.words, 11);
  assert.equal(s.paragraphs, 2);
  assert.equal(s.lines, 3);
  assert.equal(s.sentences, 3);
  assert.equal(s.bytesUtf8, new TextEncoder().encode('你好，世界！Hello world, it’s 2024.\n\n第二段。').length);
  assert.deepEqual(textStats('').characters, 0);
  assert.equal(textStats('𠀀a').characters, 2, 'astral characters count once');
  assert.equal(textStats('𠀀a').han, 1);
});

test('reading time wording', () => {
  assert.equal(formatMinutes(0), '0 秒');
  assert.equal(formatMinutes(0.5), '30 秒');
  assert.equal(formatMinutes(2.25), '2 分 15 秒');
});
