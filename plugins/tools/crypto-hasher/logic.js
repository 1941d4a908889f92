// Digests and HMACs through WebCrypto. MD5 is left out on purpose: it is broken and WebCrypto
// does not offer it.
import { utf8Encode, bytesToHex, bytesToBase64 } from '../../kit/bytes.js';

export const ALGORITHMS = ['SHA-1', 'SHA-256', 'SHA-384', 'SHA-512'];

export async function digestAll(bytes, { hmacKey = '' } = {}) {
  const out = [];
  for (const alg of ALGORITHMS) {
    let buf;
    if (hmacKey) {
      const key = await crypto.subtle.importKey('raw', utf8Encode(hmacKey), { name: 'HMAC', hash: alg }, false, ['sign']);
      buf = await crypto.subtle.sign('HMAC', key, bytes);
    } else {
      buf = await crypto.subtle.digest(alg, bytes);
    }
    const b = new Uint8Array(buf);
    out.push({ alg: hmacKey ? `HMAC-${alg}` : alg, hex: bytesToHex(b), base64: bytesToBase64(b) });
  }
  return out;
}

export const hashText = (text, opts) => digestAll(utf8Encode(text), opts);
