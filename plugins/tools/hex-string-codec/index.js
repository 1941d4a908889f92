import { definePlugin, converterPanes, select, field, row, checkbox } from '../../kit/index.js';
import { textToHex, hexToText } from './logic.js';

definePlugin({
  id: 'hex-string-codec',
  render(body) {
    const style = select([['space', '空格分隔 e4 bd'], ['plain', '连续 e4bd'], ['0x', '0x 前缀 0xe4 0xbd'], ['\\x', '\\x 前缀 \\xe4\\xbd'], ['colon', '冒号 e4:bd']], { role: 'style' });
    const upper = checkbox('大写', { role: 'upper' });
    converterPanes(body, {
      inputPlaceholder: '你好 或 e4 bd a0 e5 a5 bd',
      above: [row(field('格式', style), upper)],
      directions: [
        ['文本 → Hex', (text) => textToHex(text, style.value, upper.input.checked), 'encode'],
        ['Hex → 文本', hexToText, 'decode'],
      ],
    });
  },
});
