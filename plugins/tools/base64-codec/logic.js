import { utf8Encode, utf8Decode, bytesToBase64, bytesToBase64Url, base64ToBytes } from '../../kit/bytes.js';

export const MODES = [
  ['b64-encode', 'Base64 编码'], ['b64-decode', 'Base64 解码'],
  ['b64url-encode', 'Base64URL 编码'], ['url-encode', 'URL 编码'], ['url-decode', 'URL 解码'],
];

export function convert(mode, text) {
  switch (mode) {
    case 'b64-encode': return bytesToBase64(utf8Encode(text));
    case 'b64url-encode': return bytesToBase64Url(utf8Encode(text));
    case 'b64-decode': {
      if (!text.trim()) return '';
      let bytes;
      try { bytes = base64ToBytes(text); } catch (e) { throw new Error(`不是有效的 Base64：${e.message}`); }
      try { return utf8Decode(bytes); } catch { throw new Error('解码结果不是 UTF-8 文本（可能是二进制数据）'); }
    }
    case 'url-encode': return encodeURIComponent(text);
    case 'url-decode':
      try { return decodeURIComponent(text.replace(/\+/g, ' ')); } catch { throw new Error('URL 编码格式错误：百分号后应为两位十六进制且组成有效的 UTF-8'); }
    default: throw new Error('未知的转换方式');
  }
}
