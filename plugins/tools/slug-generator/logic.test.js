import { test } from 'node:test';
import assert from 'node:assert/strict';
import { slugify } from './logic.js';

test('slug cases', () => {
  for (const [input, opts, out] of [
    ['Hello, World! 2024', {}, 'hello-world-2024'],
    ['Crème Brûlée & Straße', {}, 'creme-brulee-and-strasse'],
    ['  --Already--slug--  ', {}, 'already-slug'],
    ['如何 使用 Quillet?', {}, '如何-使用-quillet'],
    ['如何 使用 Quillet?', { keepHan: false }, 'quillet'],
    ['Keep Case', { lowercase: false, separator: '_' }, 'Keep_Case'],
    ['one two three', { maxLength: 8 }, 'one-two'],
    ['ｆｕｌｌ　ｗｉｄｔｈ', {}, 'full-width'],
    ['', {}, ''],
  ]) assert.equal(slugify(input, opts), out, input);
  assert.throws(() => slugify('a', { separator: '/' }), /分隔符/);
});
