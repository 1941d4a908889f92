import { definePlugin, ioPanes, button, errorLine, guarded, select, field, row, checkbox } from '../../kit/index.js';
import { encode, decode } from './logic.js';

definePlugin({
  id: 'unicode-chinese-codec',
  render(body) {
    const io = ioPanes({ inputPlaceholder: '你好 Quillet 😀 或 \\u4f60\\u597d' });
    const form = select([['js', '\\uXXXX（JS/JSON/Java）'], ['es6', '\\u{…}（ES6）'], ['html-hex', '&#x…;（HTML 十六进制）'], ['html-dec', '&#…;（HTML 十进制）'], ['uplus', 'U+XXXX']], { role: 'form' });
    const ascii = checkbox('ASCII 字符也转换', { role: 'ascii' });
    const err = errorLine();
    io.actions.append(
      button('中文 → Unicode', () => guarded(err, () => { io.output.value = encode(io.input.value, form.value, { asciiToo: ascii.input.checked }); }), { role: 'encode' }),
      button('Unicode → 中文', () => guarded(err, () => { io.output.value = decode(io.input.value); }), { variant: 'ghost', role: 'decode' }));
    body.append(row(field('形式', form), ascii), io.el, err.el);
  },
});
