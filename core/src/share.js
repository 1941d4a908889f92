// One-time share links: an item's chosen fields sealed under a fresh random key that travels only
// in the link's fragment (never sent to a server), optionally mixed with an access passphrase.
import { bytesToBase64Url, base64UrlToBytes, concatBytes, utf8Encode, utf8Decode } from './encoding.js';
import { subtle, randomBytes } from './webcrypto.js';
import { MIN_ITERATIONS, MAX_ITERATIONS } from './envelope.js';
import { coreError } from './errors.js';
import { primaryPassword, primaryUserName, primaryAddress } from './fields.js';

export const SHARE_PASSPHRASE_ITERATIONS = 300000;
export const SHARE_BAD_KEY = 'SHARE_BAD_KEY';
export const SHARE_NEED_PASSPHRASE = 'SHARE_NEED_PASSPHRASE';
export const SHARE_DECRYPT_FAILED = 'SHARE_DECRYPT_FAILED';

const MESSAGES = {
  badKey: '链接不完整：缺少或损坏了「#」后面的密钥',
  needPassphrase: '这个分享设置了访问口令',
  wrongPassphrase: '访问口令不对',
  wrongKey: '链接里的密钥不对，无法解开',
};

const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
const hasPassphrase = (p) => typeof p === 'string' && p !== '';

function firstText(item, flat, fieldNames) {
  const v = item[flat];
  if (typeof v === 'string' && v !== '') return v;
  const fields = isObject(item.fields) ? item.fields : {};
  for (const name of fieldNames) if (typeof fields[name] === 'string' && fields[name] !== '') return fields[name];
  return '';
}

export function sharePayloadFromItem(item, opts = {}) {
  const it = isObject(item) ? item : {};
  const o = isObject(opts) ? opts : {};
  const payload = {
    title: typeof it.title === 'string' ? it.title : '',
    username: primaryUserName(it),
    url: primaryAddress(it),
  };
  if (o.password !== false) payload.password = primaryPassword(it);
  if (o.totp === true) payload.totp = firstText(it, 'totpKey', ['totp']);
  if (o.notes === true) payload.notes = firstText(it, 'notes', ['notes']);
  return payload;
}

async function contentKey(linkKey, salt, iterations, passphrase, usage) {
  const s = subtle();
  if (!salt) return s.importKey('raw', linkKey, 'AES-GCM', false, [usage]);
  // Both the link and the passphrase are needed: link key, a zero byte, the passphrase.
  const secret = concatBytes(linkKey, new Uint8Array(1), utf8Encode(passphrase));
  const base = await s.importKey('raw', secret, 'PBKDF2', false, ['deriveKey']);
  return s.deriveKey({ name: 'PBKDF2', hash: 'SHA-256', salt, iterations }, base, { name: 'AES-GCM', length: 256 }, false, [usage]);
}

export async function createShareEnvelope(payload, passphrase) {
  const linkKey = randomBytes(32);
  const iv = randomBytes(12);
  const withPass = hasPassphrase(passphrase);
  const salt = withPass ? randomBytes(16) : null;
  const key = await contentKey(linkKey, salt, SHARE_PASSPHRASE_ITERATIONS, passphrase, 'encrypt');
  const ct = new Uint8Array(await subtle().encrypt({ name: 'AES-GCM', iv, tagLength: 128 }, key, utf8Encode(JSON.stringify(payload) ?? 'null')));
  const envelope = { v: 1, iv: bytesToBase64Url(iv), ct: bytesToBase64Url(ct) };
  if (withPass) {
    envelope.salt = bytesToBase64Url(salt);
    envelope.iter = SHARE_PASSPHRASE_ITERATIONS;
  }
  return { envelope, key: bytesToBase64Url(linkKey), needsPassphrase: withPass };
}

export async function openShareEnvelope(envelope, key, passphrase) {
  let linkKey = null;
  try {
    if (typeof key === 'string' && /^[A-Za-z0-9_-]+$/.test(key)) linkKey = base64UrlToBytes(key);
  } catch {
    linkKey = null;
  }
  if (!linkKey || linkKey.length !== 32) throw coreError(MESSAGES.badKey, SHARE_BAD_KEY);
  let env = envelope;
  if (typeof env === 'string') {
    try {
      env = JSON.parse(env);
    } catch {
      env = null;
    }
  }
  const salted = isObject(env) && env.salt !== undefined && env.salt !== null && env.salt !== '';
  if (salted && !hasPassphrase(passphrase)) throw coreError(MESSAGES.needPassphrase, SHARE_NEED_PASSPHRASE);
  try {
    if (!isObject(env) || typeof env.iv !== 'string' || typeof env.ct !== 'string') throw new Error('not a share envelope');
    let salt = null;
    let iterations = SHARE_PASSPHRASE_ITERATIONS;
    if (salted) {
      salt = base64UrlToBytes(String(env.salt));
      if (env.iter !== undefined && env.iter !== null) iterations = Number(env.iter);
      // Bounded like cipher envelopes: a stored count of billions would hang the recipient's page.
      if (!Number.isInteger(iterations) || iterations < MIN_ITERATIONS || iterations > MAX_ITERATIONS) throw new Error('iteration count out of range');
    }
    const k = await contentKey(linkKey, salt, iterations, passphrase, 'decrypt');
    const plain = await subtle().decrypt({ name: 'AES-GCM', iv: base64UrlToBytes(env.iv), tagLength: 128 }, k, base64UrlToBytes(env.ct));
    return JSON.parse(utf8Decode(new Uint8Array(plain)));
  } catch (cause) {
    const e = coreError(salted ? MESSAGES.wrongPassphrase : MESSAGES.wrongKey, SHARE_DECRYPT_FAILED);
    e.cause = cause;
    throw e;
  }
}

export function buildShareUrl(base, id, key) {
  return `${String(base ?? '').replace(/\/+$/, '')}/s/${encodeURIComponent(String(id))}#${key}`;
}
