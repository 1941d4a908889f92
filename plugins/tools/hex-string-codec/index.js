import { definePlugin, ioPanes, button, errorLine, guarded, select, field, row, checkbox } from '../../kit/index.js';
import { textToHex, hexToText } from './logic.js';

definePlugin({
  id: 'hex-string-codec',
  render(body) {
    const io = ioPanes({ inputPlaceholder: '你好 或 e4 bd a0 e5 a5 bd' });
    const style = select([['space', '空格分隔 e4 bd'], ['plain', '连续 e4bd'], ['0x', '0x 前缀 0xe4 0xbd'], ['\\x', '\\x 前缀 \\xe4\\xbd'], ['colon', '冒号 e4:bd']], { role: 'style' });
    const upper = checkbox('大写', { role: 'upper' });
    const err = errorLine();
    io.actions.append(
      button('文本 → Hex', () => guarded(err, () => { io.output.value = textToHex(io.input.value, style.value, upper.input.checked); }), { role: 'encode' }),
      button('Hex → 文本', () => guarded(err, () => { io.output.value = hexToText(io.input.value); }), { variant: 'ghost', role: 'decode' }));
    body.append(row(field('格式', style), upper), io.el, err.el);
  },
});
