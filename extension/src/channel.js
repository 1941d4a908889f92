// The paired channel to the desktop program. Pairing: this extension and the app exchange
// ECDH P-256 public keys; both derive the same keys (HKDF-SHA256) and show the same six-digit
// code, which the user compares before accepting in the app. Afterwards every request carries
// an HMAC over method, path, body, time stamp and nonce, and every answer must carry the app's
// HMAC bound to our nonce and an AES-GCM sealed body: an answer that fails either is nothing.
// A program that merely listens on the bridge's port cannot produce one.
//
// The keys are non-extractable CryptoKeys kept in this extension's IndexedDB: scripts of web
// pages cannot reach them, and they are never written out as bytes.

const enc = new TextEncoder();
const dec = new TextDecoder();

export const REQUEST_LABEL = 'quillet-bridge request';
export const ANSWER_LABEL = 'quillet-bridge answer';

export function toBase64(bytes) {
  let s = '';
  const b = new Uint8Array(bytes);
  for (let i = 0; i < b.length; i += 0x8000) s += String.fromCharCode(...b.subarray(i, i + 0x8000));
  return btoa(s);
}
export function fromBase64(text) {
  const s = atob(text);
  const out = new Uint8Array(s.length);
  for (let i = 0; i < s.length; i++) out[i] = s.charCodeAt(i);
  return out;
}
const toBase64Url = (bytes) => toBase64(bytes).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
const fromBase64Url = (text) => {
  const s = String(text).replace(/-/g, '+').replace(/_/g, '/');
  return fromBase64(s + '='.repeat((4 - (s.length % 4)) % 4));
};

function concat(...parts) {
  const out = new Uint8Array(parts.reduce((n, p) => n + p.length, 0));
  let at = 0;
  for (const p of parts) { out.set(p, at); at += p.length; }
  return out;
}

export const signedText = (parts) => parts.map((p) => `${p}\n`).join('');

export async function pairingCode(extPublic, hostPublic) {
  const h = new Uint8Array(await crypto.subtle.digest('SHA-256', concat(enc.encode('quillet-bridge code'), extPublic, hostPublic)));
  const v = ((h[0] << 24) >>> 0) + (h[1] << 16) + (h[2] << 8) + h[3];
  return String(v % 1000000).padStart(6, '0');
}

// Both keys from our private key and the app's public point.
export async function deriveKeys(privateKey, extPublic, hostPublic) {
  const peer = await crypto.subtle.importKey('raw', hostPublic, { name: 'ECDH', namedCurve: 'P-256' }, false, []);
  const secret = await crypto.subtle.deriveBits({ name: 'ECDH', public: peer }, privateKey, 256);
  const salt = await crypto.subtle.digest('SHA-256', concat(extPublic, hostPublic));
  const base = await crypto.subtle.importKey('raw', secret, 'HKDF', false, ['deriveKey']);
  const hkdf = (info) => ({ name: 'HKDF', hash: 'SHA-256', salt, info: enc.encode(info) });
  return {
    mac: await crypto.subtle.deriveKey(hkdf('quillet-bridge mac'), base, { name: 'HMAC', hash: 'SHA-256', length: 256 }, false, ['sign', 'verify']),
    enc: await crypto.subtle.deriveKey(hkdf('quillet-bridge enc'), base, { name: 'AES-GCM', length: 256 }, false, ['encrypt', 'decrypt']),
  };
}

export async function newKeyPair() {
  const pair = await crypto.subtle.generateKey({ name: 'ECDH', namedCurve: 'P-256' }, false, ['deriveBits']);
  const publicRaw = new Uint8Array(await crypto.subtle.exportKey('raw', pair.publicKey));
  return { privateKey: pair.privateKey, publicRaw };
}

function nonce() {
  return toBase64Url(crypto.getRandomValues(new Uint8Array(18)));
}

export async function sealRequest(pairing, method, path, body = '', now = Date.now()) {
  const ts = String(now);
  const n = nonce();
  const mac = await crypto.subtle.sign('HMAC', pairing.keys.mac, enc.encode(signedText([REQUEST_LABEL, method, path, ts, n, body])));
  return { pair: pairing.id, ts, nonce: n, method, path, body, mac: toBase64Url(mac) };
}

// The inner answer of a sealed one, or null when anything about it does not hold.
export async function openAnswer(pairing, request, answer) {
  if (!answer || typeof answer !== 'object') return null;
  const { status, reply, ts, nonce: n, body, mac } = answer;
  if (![status, reply, ts, n, body, mac].every((v) => typeof v === 'string')) return null;
  if (reply !== request.nonce) return null;
  let macBytes;
  try { macBytes = fromBase64Url(mac); } catch { return null; }
  const ok = await crypto.subtle.verify('HMAC', pairing.keys.mac, macBytes, enc.encode(signedText([ANSWER_LABEL, status, reply, ts, n, body])));
  if (!ok) return null;
  const dot = body.indexOf('.');
  if (dot < 0) return null;
  try {
    const plain = await crypto.subtle.decrypt({ name: 'AES-GCM', iv: fromBase64(body.slice(0, dot)), additionalData: enc.encode(reply) },
      pairing.keys.enc, fromBase64(body.slice(dot + 1)));
    return JSON.parse(dec.decode(plain));
  } catch {
    return null;
  }
}

// ---- storage -------------------------------------------------------------------------------

const DB = 'quillet-companion';
const STORE = 'pairing';

function openDb() {
  return new Promise((resolve, reject) => {
    const req = indexedDB.open(DB, 1);
    req.onupgradeneeded = () => req.result.createObjectStore(STORE);
    req.onsuccess = () => resolve(req.result);
    req.onerror = () => reject(req.error);
  });
}

async function withStore(mode, run) {
  const db = await openDb();
  try {
    return await new Promise((resolve, reject) => {
      const tx = db.transaction(STORE, mode);
      const req = run(tx.objectStore(STORE));
      tx.oncomplete = () => resolve(req && req.result);
      tx.onerror = () => reject(tx.error);
      tx.onabort = () => reject(tx.error);
    });
  } finally {
    db.close();
  }
}

export const loadPairing = () => withStore('readonly', (s) => s.get('current')).then((v) => v || null).catch(() => null);
export const savePairing = (p) => withStore('readwrite', (s) => s.put(p, 'current'));
export const clearPairing = () => withStore('readwrite', (s) => s.delete('current'));
