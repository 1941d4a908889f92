// Checks downloaded plugin code before the page runs it. Pure WebCrypto: runs in WebKit,
// Chromium and Node alike.
//
// A package or pack is the JSON text of one object whose LAST member is
//   "signature":"<base64 of the 64-byte ECDSA P-256 / SHA-256 signature (r || s)>"
// The signed bytes are the UTF-8 bytes of the same text with that member cut out, i.e.
//   text = signedText.slice(0, -1) + ',"signature":"' + sig + '"}'
// so the check works on the text as received and never re-serialises anything. Packages are
// written as JSON.stringify output, so a package taken out of a parsed pack and serialised with
// JSON.stringify gives back its exact signed text. A runtime is signed as its exact file bytes,
// the signature sitting beside it as "<name>.sig" (base64 text).
// The public key is the base64 of its SubjectPublicKeyInfo (DER).

const TRAILER = /,"signature":"([A-Za-z0-9+/]{86}==)"\}\s*$/;

/** Splits a signed package text into the signed text and the base64 signature, or null. */
export function splitSignedPackageText(text) {
  if (typeof text !== 'string') return null;
  const m = TRAILER.exec(text);
  if (!m) return null;
  return { signedText: text.slice(0, m.index) + '}', signature: m[1] };
}

function b64ToBytes(b64) {
  const clean = String(b64 || '').trim();
  if (!/^[A-Za-z0-9+/]+={0,2}$/.test(clean) || clean.length % 4 !== 0) throw new Error('bad base64');
  const bin = atob(clean);
  const out = new Uint8Array(bin.length);
  for (let i = 0; i < bin.length; i++) out[i] = bin.charCodeAt(i);
  return out;
}

const keyCache = new Map();
function importKey(publicKeyB64) {
  const k = String(publicKeyB64 || '').trim();
  if (!keyCache.has(k)) {
    const p = crypto.subtle.importKey('spki', b64ToBytes(k), { name: 'ECDSA', namedCurve: 'P-256' }, false, ['verify']);
    p.catch(() => keyCache.delete(k));
    keyCache.set(k, p);
  }
  return keyCache.get(k);
}

async function verifyBytes(bytes, sigB64, publicKeyB64) {
  try {
    const sig = b64ToBytes(sigB64);
    if (sig.length !== 64) return false;
    const key = await importKey(publicKeyB64);
    return await crypto.subtle.verify({ name: 'ECDSA', hash: 'SHA-256' }, key, sig, bytes);
  } catch {
    return false;
  }
}

/**
 * True when `text` is a signed package or pack (a JSON object) whose signature verifies under
 * `publicKeyB64`. Never throws: a missing key, a missing or malformed signature, or any changed
 * byte gives false.
 */
export async function verifyPluginPackageText(text, publicKeyB64) {
  return (await verifiedPackage(text, publicKeyB64)) !== null;
}

/**
 * The parsed object of a signed package or pack whose signature verifies under `publicKeyB64`,
 * else null (the same check as verifyPluginPackageText, parsing the text only once). Never throws.
 */
export async function verifiedPackage(text, publicKeyB64) {
  const parts = splitSignedPackageText(text);
  if (!parts) return null;
  let obj;
  try {
    obj = JSON.parse(text);
    if (!obj || typeof obj !== 'object' || Array.isArray(obj) || obj.signature !== parts.signature) return null;
  } catch {
    return null;
  }
  return (await verifyBytes(new TextEncoder().encode(parts.signedText), parts.signature, publicKeyB64)) ? obj : null;
}

/** True when `sigB64` (the runtime's ".sig" text) signs the exact runtime `code`. Never throws. */
export async function verifyRuntime(code, sigB64, publicKeyB64) {
  if (typeof code !== 'string') return false;
  return verifyBytes(new TextEncoder().encode(code), sigB64, publicKeyB64);
}
