import { test } from 'node:test';
import assert from 'node:assert/strict';
import { parseBase64Image, sniffImageType } from './logic.js';
import { makePng } from '../_common/png-fixture.js';

test('data URLs and bare Base64', () => {
  const png = makePng(2, 2, () => [1, 2, 3]);
  const b64 = png.toString('base64');
  const a = parseBase64Image(`data:image/png;base64,${b64}`);
  assert.equal(a.type, 'image/png');
  assert.deepEqual(Buffer.from(a.bytes), png);
  assert.equal(parseBase64Image(b64.replace(/(.{20})/g, '$1\n')).bytes.length, png.length, 'line breaks are fine');
  assert.equal(parseBase64Image(`data:image/jpeg;base64,${b64}`).mismatch, true);
  for (const [s, re] of [['', /请粘贴/], ['data:image/png,abc', /只支持 Base64/], ['@@@@', /不是有效的 Base64/], [Buffer.from('hello world').toString('base64'), /不是可识别的图片/],
    [Buffer.from('<svg xmlns="http://www.w3.org/2000/svg"><script>x</script></svg>').toString('base64'), /SVG/]]) assert.throws(() => parseBase64Image(s), re);
  assert.equal(sniffImageType(new Uint8Array([0xff, 0xd8, 0xff, 0xe0])), 'image/jpeg');
});
