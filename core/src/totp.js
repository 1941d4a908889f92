// One-time codes (RFC 6238: HMAC-SHA-1, 6 digits, 30-second step) from an item's base32 secret,
// for the desktop page and the share page alike.
//
// A secret with any character outside the base32 alphabet (after spaces, hyphens and '='
// padding are dropped and letters upper-cased) is not a secret: it yields no code, instead of a
// code computed from the characters that happened to decode, which no authenticator would show.

export const TOTP_STEP_SECONDS = 30;
export const TOTP_DIGITS = 6;
const B32 = 'ABCDEFGHIJKLMNOPQRSTUVWXYZ234567';

// The secret of an otpauth:// link, or the text itself.
export function totpSecretText(text) {
  let t = String(text ?? '').trim();
  if (/^otpauth:\/\//i.test(t)) {
    const q = t.indexOf('?');
    t = q < 0 ? '' : new URLSearchParams(t.slice(q + 1)).get('secret') || '';
  }
  return t.replace(/[\s-]+/g, '').replace(/=+$/, '').toUpperCase();
}

// The key bytes of a base32 secret (or otpauth:// link), or null when it is empty or not base32.
export function base32ToBytes(text) {
  const clean = totpSecretText(text);
  if (!clean) return null;
  const out = [];
  let bits = 0;
  let value = 0;
  for (const ch of clean) {
    const idx = B32.indexOf(ch);
    if (idx < 0) return null;
    value = ((value << 5) | idx) & 0xffff;
    bits += 5;
    if (bits >= 8) {
      bits -= 8;
      out.push((value >>> bits) & 0xff);
    }
  }
  return out.length ? new Uint8Array(out) : null;
}

// { code, remaining } for the secret at `now` (milliseconds), or null for a secret that is not
// base32 or where WebCrypto is missing (an insecure context).
export async function totpCode(secret, now = Date.now()) {
  const key = base32ToBytes(secret);
  const subtle = globalThis.crypto && globalThis.crypto.subtle;
  if (!key || !subtle) return null;
  const seconds = Math.floor(now / 1000);
  const counter = Math.floor(seconds / TOTP_STEP_SECONDS);
  const msg = new Uint8Array(8);
  const view = new DataView(msg.buffer);
  view.setUint32(0, Math.floor(counter / 2 ** 32));
  view.setUint32(4, counter >>> 0);
  try {
    const k = await subtle.importKey('raw', key, { name: 'HMAC', hash: 'SHA-1' }, false, ['sign']);
    const mac = new Uint8Array(await subtle.sign('HMAC', k, msg));
    const off = mac[mac.length - 1] & 0x0f;
    const num = ((mac[off] & 0x7f) << 24) | (mac[off + 1] << 16) | (mac[off + 2] << 8) | mac[off + 3];
    return { code: String(num % 10 ** TOTP_DIGITS).padStart(TOTP_DIGITS, '0'), remaining: TOTP_STEP_SECONDS - (seconds % TOTP_STEP_SECONDS) };
  } catch {
    return null;
  }
}
