// Cipher envelope: a JSON value encrypted under a password (PBKDF2-HMAC-SHA256 + AES-256-GCM).
import { bytesToBase64, base64ToBytes, isHexText, hexToBytes, utf8Encode, utf8Decode } from './encoding.js';
import { subtle, randomBytes } from './webcrypto.js';

export const ENVELOPE_FORMAT = 'quillet-envelope';
export const ENVELOPE_VERSION = 1;
export const KDF_ITERATIONS = 600000;
export const MIN_ITERATIONS = 10000;
export const MAX_ITERATIONS = 5000000;

// Resolves as soon as the derivation is under way, to { key } (a promise): the key is derived
// off this thread while the caller writes its data. The password's import resolves first; data
// work begun before that would hold the derivation back until the work ended.
async function startKeyDerivation(password, salt, iterations, usage) {
  const s = subtle();
  const base = await s.importKey('raw', utf8Encode(password), 'PBKDF2', false, ['deriveKey']);
  const key = s.deriveKey(
    { name: 'PBKDF2', hash: 'SHA-256', salt, iterations },
    base,
    { name: 'AES-GCM', length: 256 },
    false,
    [usage],
  );
  key.catch(() => {});
  return { key };
}

export function isEnvelope(obj) {
  return (
    obj !== null &&
    typeof obj === 'object' &&
    !Array.isArray(obj) &&
    typeof obj.ciphertext === 'string' &&
    typeof obj.iv === 'string' &&
    typeof obj.salt === 'string'
  );
}

export async function encryptJson(value, password) {
  if (password === undefined || password === null || password === '') throw new Error('缺少加密口令');
  // The value is written as it stands at the call; its encoding runs while the key is derived.
  const text = JSON.stringify(value) ?? 'null';
  return encryptJsonBytes(() => utf8Encode(text), password);
}

// A key for one future envelope under `password`, derived ahead (off this thread) so that the
// write that uses it does not wait for the derivation: a fresh salt and the key derived from
// it. `encryptJsonBytes` takes it once; a second use is refused, so no two envelopes share a
// salt. The key cannot be exported; whoever holds it can only seal envelopes with it.
export async function prepareEnvelopeKey(password) {
  if (password === undefined || password === null || password === '') throw new Error('缺少加密口令');
  const salt = randomBytes(16);
  const { key } = await startKeyDerivation(String(password), salt, KDF_ITERATIONS, 'encrypt');
  return { salt, key, used: false };
}

// The envelope of a value already written as compact JSON in UTF-8. `plain` is the bytes or a
// function that returns them: a function runs while the key is derived off this thread.
// `prepared`: a key from `prepareEnvelopeKey` under the same password, used instead of a new
// derivation.
export async function encryptJsonBytes(plain, password, prepared = null) {
  if (password === undefined || password === null || password === '') throw new Error('缺少加密口令');
  const s = subtle();
  if (prepared && prepared.used) throw new Error('envelope key already used');
  if (prepared) prepared.used = true;
  const salt = prepared ? prepared.salt : randomBytes(16);
  const iv = randomBytes(12);
  const derivation = prepared || await startKeyDerivation(String(password), salt, KDF_ITERATIONS, 'encrypt');
  const bytes = typeof plain === 'function' ? plain() : plain;
  if (!ArrayBuffer.isView(bytes)) throw new TypeError('expected bytes');
  const key = await derivation.key;
  const ct = new Uint8Array(await s.encrypt({ name: 'AES-GCM', iv, tagLength: 128 }, key, bytes));
  return {
    format: ENVELOPE_FORMAT,
    version: ENVELOPE_VERSION,
    kdf: 'PBKDF2-HMAC-SHA256',
    iterations: KDF_ITERATIONS,
    cipher: 'AES-256-GCM',
    salt: bytesToBase64(salt),
    iv: bytesToBase64(iv),
    ciphertext: bytesToBase64(ct),
  };
}

function iterationsOf(env) {
  const raw = env.iterations;
  let n = NaN;
  if (typeof raw === 'number') n = raw;
  else if (typeof raw === 'string' && raw.trim() !== '') n = Number(raw);
  return Number.isInteger(n) ? n : KDF_ITERATIONS;
}

// `options.whileDeriving`: a function run once the key derivation is under way off this thread
// (work that does not need the plaintext and would otherwise wait behind it).
export async function decryptJson(envelope, password, options = {}) {
  let env = envelope;
  if (typeof env === 'string') {
    try {
      env = JSON.parse(env);
    } catch {
      throw new Error('密文信封不是合法的 JSON');
    }
  }
  if (!isEnvelope(env)) throw new Error('密文信封缺少必要字段');
  const iterations = iterationsOf(env);
  if (iterations < MIN_ITERATIONS || iterations > MAX_ITERATIONS) throw new Error('密文信封的迭代次数超出允许范围');
  const useHex =
    env.format !== ENVELOPE_FORMAT && isHexText(env.salt) && isHexText(env.iv) && isHexText(env.ciphertext);
  let salt, iv, ct;
  if (useHex) {
    salt = hexToBytes(env.salt);
    iv = hexToBytes(env.iv);
    ct = hexToBytes(env.ciphertext);
  } else {
    try {
      salt = base64ToBytes(env.salt);
      iv = base64ToBytes(env.iv);
      ct = base64ToBytes(env.ciphertext);
    } catch {
      throw new Error('密文信封编码损坏');
    }
  }
  const { key: derived } = await startKeyDerivation(String(password ?? ''), salt, iterations, 'decrypt');
  if (typeof options?.whileDeriving === 'function') options.whileDeriving();
  const key = await derived;
  const plain = await subtle().decrypt({ name: 'AES-GCM', iv, tagLength: 128 }, key, ct);
  return JSON.parse(utf8Decode(new Uint8Array(plain)));
}
