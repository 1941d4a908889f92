// Byte encodings shared by every format of the vault core: base64, base64url, hex and UTF-8.

const CHUNK = 32768;
const HEX_RE = /^[0-9a-fA-F]+$/;

const encoder = new TextEncoder();
const decoder = new TextDecoder();

export function utf8Encode(text) {
  return encoder.encode(String(text));
}

// In Node, ICU's transcoder turns a large UTF-8 text into a string many times faster than
// TextDecoder (20 ms against 1 ms for a 10 000-item vault). It is taken only for valid UTF-8
// without a byte-order mark, where both give the same string.
const nodeBuffer = (() => {
  try {
    const p = globalThis.process;
    const m = typeof p?.getBuiltinModule === 'function' ? p.getBuiltinModule('node:buffer') : null;
    return m && typeof m.transcode === 'function' && typeof m.isUtf8 === 'function' ? m : null;
  } catch {
    return null;
  }
})();
const TRANSCODE_MIN = 65536;

export function utf8Decode(bytes) {
  if (nodeBuffer && bytes.length >= TRANSCODE_MIN && !(bytes[0] === 0xef && bytes[1] === 0xbb && bytes[2] === 0xbf)) {
    const buf = nodeBuffer.Buffer.from(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    if (nodeBuffer.isUtf8(buf)) return nodeBuffer.transcode(buf, 'utf8', 'ucs2').toString('ucs2');
  }
  return decoder.decode(bytes);
}

export function toBytes(data) {
  if (data instanceof Uint8Array) return data;
  if (data instanceof ArrayBuffer) return new Uint8Array(data);
  if (ArrayBuffer.isView(data)) return new Uint8Array(data.buffer, data.byteOffset, data.byteLength);
  if (typeof data === 'string') return utf8Encode(data);
  throw new TypeError('expected bytes');
}

const ALPHABET = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/';
const ENC = new Uint8Array(64);
const DEC = new Int16Array(256).fill(-1);
for (let i = 0; i < 64; i++) {
  ENC[i] = ALPHABET.charCodeAt(i);
  DEC[ALPHABET.charCodeAt(i)] = i;
}
const ascii = new TextDecoder('latin1');

// Native encoders where the platform has them (the standard Uint8Array methods in current web
// views, Buffer in Node); otherwise a table-driven one, several times faster than atob/btoa over
// char strings for a vault of several MiB.
const NativeBuffer = typeof globalThis.Buffer === 'function' && typeof globalThis.Buffer.from === 'function' ? globalThis.Buffer : null;
const hasStdBase64 = typeof Uint8Array.prototype.toBase64 === 'function' && typeof Uint8Array.fromBase64 === 'function';

export function bytesToBase64(data) {
  const bytes = toBytes(data);
  if (hasStdBase64) return bytes.toBase64();
  if (NativeBuffer) return NativeBuffer.from(bytes.buffer, bytes.byteOffset, bytes.byteLength).toString('base64');
  return bytesToBase64Portable(bytes);
}

// The pure-script encoder behind bytesToBase64, for platforms without a native one.
export function bytesToBase64Portable(data) {
  const bytes = toBytes(data);
  const n = bytes.length;
  const out = new Uint8Array(Math.ceil(n / 3) * 4);
  let o = 0;
  let i = 0;
  for (; i + 2 < n; i += 3) {
    const v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
    out[o++] = ENC[v >> 18];
    out[o++] = ENC[(v >> 12) & 63];
    out[o++] = ENC[(v >> 6) & 63];
    out[o++] = ENC[v & 63];
  }
  if (i < n) {
    const v = (bytes[i] << 16) | (i + 1 < n ? bytes[i + 1] << 8 : 0);
    out[o++] = ENC[v >> 18];
    out[o++] = ENC[(v >> 12) & 63];
    out[o++] = i + 1 < n ? ENC[(v >> 6) & 63] : 61;
    out[o++] = 61;
  }
  let text = '';
  // Decoded in slices so no single string operation grows unbounded.
  for (let k = 0; k < out.length; k += CHUNK * 4) text += ascii.decode(out.subarray(k, k + CHUNK * 4));
  return text;
}

// Bytes that `text` must decode to, or -1 when its length or padding cannot be base64.
function decodedLength(text) {
  let end = text.length;
  while (end > 0 && text.charCodeAt(end - 1) === 61) end--;
  const pad = text.length - end;
  if (end % 4 === 1 || pad > 2 || (pad && text.length % 4 !== 0)) return -1;
  return Math.floor((end * 3) / 4);
}

// Throws on anything that is not base64; missing trailing "=" is tolerated.
export function base64ToBytes(text) {
  if (typeof text !== 'string') throw new Error('invalid base64');
  // The native decoders skip what they do not take (white space; Buffer: any unknown character)
  // instead of failing. Every skipped character shortens the result, so a result of exactly the
  // length the text calls for means every character was read; Buffer also takes the URL-safe
  // alphabet, which the length cannot show. One pass each, instead of decoding and re-encoding.
  const want = decodedLength(text);
  if (want >= 0) {
    if (hasStdBase64) {
      let out = null;
      try {
        out = Uint8Array.fromBase64(text);
      } catch {
        out = null;
      }
      if (out && out.length === want) return out;
    } else if (NativeBuffer && !text.includes('-') && !text.includes('_')) {
      const buf = NativeBuffer.from(text, 'base64');
      if (buf.length === want) return new Uint8Array(buf.buffer, buf.byteOffset, buf.byteLength);
    }
  }
  return base64ToBytesPortable(text);
}

// The pure-script decoder behind base64ToBytes; it checks every character.
export function base64ToBytesPortable(text) {
  if (typeof text !== 'string') throw new Error('invalid base64');
  let end = text.length;
  while (end > 0 && text.charCodeAt(end - 1) === 61) end--;
  const pad = text.length - end;
  if (end % 4 === 1 || pad > 2 || (pad && text.length % 4 !== 0)) throw new Error('invalid base64');
  const src = encoder.encode(end === text.length ? text : text.slice(0, end));
  // Any non-ASCII character makes the byte length differ from the text length.
  if (src.length !== end) throw new Error('invalid base64');
  const out = new Uint8Array(Math.floor((end * 3) / 4));
  let o = 0;
  let i = 0;
  for (; i + 3 < end; i += 4) {
    const a = DEC[src[i]];
    const b = DEC[src[i + 1]];
    const c = DEC[src[i + 2]];
    const d = DEC[src[i + 3]];
    if ((a | b | c | d) < 0) throw new Error('invalid base64');
    const v = (a << 18) | (b << 12) | (c << 6) | d;
    out[o++] = v >> 16;
    out[o++] = (v >> 8) & 255;
    out[o++] = v & 255;
  }
  const rest = end - i;
  if (rest >= 2) {
    const a = DEC[src[i]];
    const b = DEC[src[i + 1]];
    const c = rest === 3 ? DEC[src[i + 2]] : 0;
    if ((a | b | c) < 0) throw new Error('invalid base64');
    const v = (a << 18) | (b << 12) | (c << 6);
    out[o++] = v >> 16;
    if (rest === 3) out[o++] = (v >> 8) & 255;
  }
  return out;
}

export function bytesToBase64Url(data) {
  return bytesToBase64(data).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

export function base64UrlToBytes(text) {
  let s = String(text).replace(/-/g, '+').replace(/_/g, '/');
  while (s.length % 4) s += '=';
  return base64ToBytes(s);
}

export function bytesToHex(data) {
  const bytes = toBytes(data);
  let out = '';
  for (let i = 0; i < bytes.length; i++) out += bytes[i].toString(16).padStart(2, '0');
  return out;
}

// A non-empty text with an even number of hexadecimal digits, either case.
export function isHexText(text) {
  return typeof text === 'string' && text.length > 0 && text.length % 2 === 0 && HEX_RE.test(text);
}

export function hexToBytes(text) {
  const out = new Uint8Array(text.length >> 1);
  for (let i = 0; i < out.length; i++) out[i] = parseInt(text.substr(i * 2, 2), 16);
  return out;
}

export function concatBytes(...parts) {
  const total = parts.reduce((n, p) => n + p.length, 0);
  const out = new Uint8Array(total);
  let at = 0;
  for (const p of parts) {
    out.set(p, at);
    at += p.length;
  }
  return out;
}
