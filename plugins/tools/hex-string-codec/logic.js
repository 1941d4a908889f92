// Text as UTF-8 bytes in hexadecimal, both ways.
import { utf8Encode, utf8Decode } from '../../kit/bytes.js';

export const STYLES = { plain: ['', ''], space: ['', ' '], '0x': ['0x', ' '], '\\x': ['\\x', ''], colon: ['', ':'] };

export function textToHex(text, style = 'space', upper = false) {
  const [prefix, sep] = STYLES[style] || STYLES.space;
  const parts = Array.from(utf8Encode(text), (b) => prefix + b.toString(16).padStart(2, '0'));
  const s = parts.join(sep);
  return upper ? s.toUpperCase().replace(/0X/g, '0x').replace(/\\X/g, '\\x') : s;
}

export function hexToText(hex) {
  const clean = String(hex).replace(/0x|\\x|%/gi, '').replace(/[\s:,-]+/g, '');
  if (/[^0-9a-f]/i.test(clean)) throw new Error(`包含非十六进制字符：${clean.match(/[^0-9a-f]/i)[0]}`);
  if (clean.length % 2) throw new Error('十六进制位数为奇数，每个字节需要两位');
  const bytes = new Uint8Array(clean.length / 2);
  for (let i = 0; i < bytes.length; i++) bytes[i] = parseInt(clean.slice(i * 2, i * 2 + 2), 16);
  try { return utf8Decode(bytes); } catch { throw new Error('这些字节不是有效的 UTF-8 文本'); }
}
