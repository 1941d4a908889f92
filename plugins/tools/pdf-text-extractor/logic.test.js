import { test } from 'node:test';
import assert from 'node:assert/strict';
import { itemsToText, countWords } from './logic.js';

const item = (str, y, extra = {}) => ({ str, transform: [1, 0, 0, 12, 0, y], height: 12, ...extra });

test('items become lines and paragraphs', () => {
  assert.equal(itemsToText([item('Hello ', 700), item('world', 700), item('next line', 686), item('new paragraph', 640)]), 'Hello world\nnext line\n\nnew paragraph');
  assert.equal(itemsToText([item('a', 700, { hasEOL: true }), item('b', 700)]), 'a\nb');
  assert.equal(itemsToText([]), '');
  assert.equal(itemsToText([item('Page 1', 700, { hasEOL: true }), item('', 700, { hasEOL: true }), item('Body', 660)]), 'Page 1\n\nBody', 'empty end-of-line items add no line');
  assert.deepEqual(countWords('第一章 Hello world 2024'), { han: 3, latin: 2, digits: 1, total: 6, chars: 17 });
});
