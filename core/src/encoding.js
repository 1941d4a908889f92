// Byte encodings shared by every format of the vault core: base64, base64url, hex and UTF-8.

const CHUNK = 32768;
const BASE64_RE = /^[A-Za-z0-9+/]*={0,2}$/;
const HEX_RE = /^[0-9a-fA-F]+$/;

const encoder = new TextEncoder();
const decoder = new TextDecoder();

export function utf8Encode(text) {
  return encoder.encode(String(text));
}

export function utf8Decode(bytes) {
  return decoder.decode(bytes);
}

export function toBytes(data) {
  if (data instanceof Uint8Array) return data;
  if (data instanceof ArrayBuffer) return new Uint8Array(data);
  if (ArrayBuffer.isView(data)) return new Uint8Array(data.buffer, data.byteOffset, data.byteLength);
  if (typeof data === 'string') return utf8Encode(data);
  throw new TypeError('expected bytes');
}

export function bytesToBase64(data) {
  const bytes = toBytes(data);
  let binary = '';
  // Sliced so that a whole vault or an attachment does not overflow the argument list.
  for (let i = 0; i < bytes.length; i += CHUNK) {
    binary += String.fromCharCode.apply(null, bytes.subarray(i, i + CHUNK));
  }
  return btoa(binary);
}

// Throws on anything that is not base64; missing trailing "=" is tolerated.
export function base64ToBytes(text) {
  if (typeof text !== 'string') throw new TypeError('base64 text expected');
  let s = text;
  if (!BASE64_RE.test(s)) throw new Error('invalid base64');
  const body = s.replace(/=+$/, '');
  if (body.length % 4 === 1) throw new Error('invalid base64');
  if (s.length % 4 !== 0) {
    if (s.length !== body.length) throw new Error('invalid base64');
    s = body + '='.repeat((4 - (body.length % 4)) % 4);
  }
  const binary = atob(s);
  const out = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) out[i] = binary.charCodeAt(i);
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
