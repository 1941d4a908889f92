import { definePlugin, converterPanes, select, field, row, checkbox } from '../../kit/index.js';
import { encode, decode } from './logic.js';

definePlugin({
  id: 'unicode-chinese-codec',
  render(body) {
    const form = select([['js', '\\uXXXX（JS/JSON/Java）'], ['es6', '\\u{…}（ES6）'], ['html-hex', '&#x…;（HTML 十六进制）'], ['html-dec', '&#…;（HTML 十进制）'], ['uplus', 'U+XXXX']], { role: 'form' });
    const ascii = checkbox('ASCII 字符也转换', { role: 'ascii' });
    converterPanes(body, {
      inputPlaceholder: '你好 Quillet 😀 或 \\u4f60\\u597d',
      above: [row(field('形式', form), ascii)],
      directions: [
        ['中文 → Unicode', (text) => encode(text, form.value, { asciiToo: ascii.input.checked }), 'encode'],
        ['Unicode → 中文', decode, 'decode'],
      ],
    });
  },
});
