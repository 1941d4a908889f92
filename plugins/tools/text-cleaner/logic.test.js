import { test } from 'node:test';
import assert from 'node:assert/strict';
import { cleanText } from './logic.js';

test('each step on its own and steps together', () => {
  const cases = [
    [['trimLines'], '  a  \n\tb', 'a\nb'],
    [['removeEmptyLines'], 'a\n\n  \nb\n', 'a\nb'],
    [['dedupeLines'], 'x\ny\nx\ny\nz', 'x\ny\nz'],
    [['collapseSpaces'], 'a    b\u3000\u3000c', 'a b c'],
    [['removeAllSpaces'], 'a b\tc', 'abc'],
    [['fullwidth'], 'ＡＢＣ１２３，！', 'ABC123,!'],
    [['stripHtml'], '<p>Hi <b>there</b></p><script>x()</script>&amp;', 'Hi there&'],
    [['stripLineNumbers'], '1. one\n2、two\n10) ten\n3 three', 'one\ntwo\nten\nthree'],
    [['joinLines'], 'a\nb', 'ab'],
    [['trimLines', 'removeEmptyLines', 'dedupeLines'], ' a\n\na \nb', 'a\nb'],
    [[], 'a\r\nb', 'a\nb'],
  ];
  for (const [steps, input, out] of cases) assert.equal(cleanText(input, steps), out, steps.join('+'));
  assert.equal(cleanText('a\nb', ['joinLines'], { joinWith: ',' }), 'a,b');
});
