// Software WebAuthn authenticator: ES256 passkeys whose private keys live inside vault items.
import { bytesToBase64Url, base64UrlToBytes, concatBytes, utf8Encode } from './encoding.js';
import { subtle, randomBytes } from './webcrypto.js';
import { nowIso, isTombstone } from './document.js';

export const PASSKEY_RPID = 'PASSKEY_RPID';
// Names this authenticator model and its passkey format version; never changes between builds.
export const PASSKEY_AAGUID = 'QuilletPasskeyV1';
export const PASSKEY_NOTES = '通行密钥（由Tessik浏览器扩展创建，登录时自动使用）';

const FLAG_UP = 0x01;
const FLAG_UV = 0x04;
const FLAG_BE = 0x08;
const FLAG_BS = 0x10;
const FLAG_AT = 0x40;
export const PASSKEY_REGISTER_FLAGS = FLAG_UP | FLAG_UV | FLAG_BE | FLAG_BS | FLAG_AT; // 0x5D
export const PASSKEY_ASSERT_FLAGS = FLAG_UP | FLAG_UV | FLAG_BE | FLAG_BS; // 0x1D

const EC = { name: 'ECDSA', namedCurve: 'P-256' };

function rpError(message) {
  const e = new Error(message);
  e.code = PASSKEY_RPID;
  return e;
}

export function passkeyRpIdAllowed(rpId, origin) {
  let url;
  try {
    url = new URL(String(origin));
  } catch {
    return false;
  }
  const host = url.hostname.toLowerCase();
  const localhost = host === 'localhost' || host.endsWith('.localhost');
  if (!(url.protocol === 'https:' || (url.protocol === 'http:' && localhost))) return false;
  const rp = String(rpId ?? '').toLowerCase();
  if (!rp) return false;
  return rp === host || (rp.includes('.') && host.endsWith('.' + rp));
}

// CBOR, the subset an authenticator needs. Maps keep insertion order: the caller gives the canonical one.
function head(major, n) {
  if (n < 24) return Uint8Array.of((major << 5) | n);
  if (n < 0x100) return Uint8Array.of((major << 5) | 24, n);
  if (n < 0x10000) return Uint8Array.of((major << 5) | 25, n >> 8, n & 0xff);
  if (n < 0x100000000) return Uint8Array.of((major << 5) | 26, n >>> 24, (n >>> 16) & 0xff, (n >>> 8) & 0xff, n & 0xff);
  throw new Error('CBOR: 不支持的类型');
}

function cborParts(value, out) {
  if (typeof value === 'number' && Number.isInteger(value)) {
    out.push(value >= 0 ? head(0, value) : head(1, -1 - value));
  } else if (value instanceof Uint8Array || value instanceof ArrayBuffer) {
    const bytes = value instanceof Uint8Array ? value : new Uint8Array(value);
    out.push(head(2, bytes.length), bytes);
  } else if (typeof value === 'string') {
    const bytes = utf8Encode(value);
    out.push(head(3, bytes.length), bytes);
  } else if (Array.isArray(value)) {
    out.push(head(4, value.length));
    for (const v of value) cborParts(v, out);
  } else if (value instanceof Map || (value !== null && typeof value === 'object' && Object.getPrototypeOf(value) === Object.prototype)) {
    const entries = value instanceof Map ? [...value.entries()] : Object.entries(value);
    out.push(head(5, entries.length));
    for (const [k, v] of entries) {
      cborParts(k, out);
      cborParts(v, out);
    }
  } else {
    throw new Error('CBOR: 不支持的类型');
  }
}

export function cborEncode(value) {
  const out = [];
  cborParts(value, out);
  return concatBytes(...out);
}

// WebCrypto signs in the fixed-width form r || s; WebAuthn wants an ASN.1 DER SEQUENCE of two INTEGERs.
export function ecdsaRawToDer(raw) {
  const sig = raw instanceof Uint8Array ? raw : new Uint8Array(raw);
  const half = sig.length / 2;
  const integer = (bytes) => {
    let i = 0;
    while (i < bytes.length - 1 && bytes[i] === 0) i++;
    let body = bytes.subarray(i);
    if (body[0] & 0x80) body = concatBytes(Uint8Array.of(0), body);
    return concatBytes(Uint8Array.of(0x02, body.length), body);
  };
  const r = integer(sig.subarray(0, half));
  const s = integer(sig.subarray(half));
  return concatBytes(Uint8Array.of(0x30, r.length + s.length), r, s);
}

async function sha256(bytes) {
  return new Uint8Array(await subtle().digest('SHA-256', bytes));
}

const u16 = (n) => Uint8Array.of(n >> 8, n & 0xff);

export async function passkeyCreate(req) {
  const r = req || {};
  if (!passkeyRpIdAllowed(r.rpId, r.origin)) throw rpError('网站要求的 rpId 和当前网址不匹配');
  const rpId = String(r.rpId).toLowerCase();
  const credentialId = randomBytes(16);
  const clientDataJSON = utf8Encode(JSON.stringify({ type: 'webauthn.create', challenge: r.challenge, origin: r.origin, crossOrigin: !!r.crossOrigin }));

  const s = subtle();
  const pair = await s.generateKey(EC, true, ['sign', 'verify']);
  const pub = await s.exportKey('jwk', pair.publicKey);
  const spki = new Uint8Array(await s.exportKey('spki', pair.publicKey));
  const priv = await s.exportKey('jwk', pair.privateKey);

  const cose = cborEncode(new Map([[1, 2], [3, -7], [-1, 1], [-2, base64UrlToBytes(pub.x)], [-3, base64UrlToBytes(pub.y)]]));
  const authenticatorData = concatBytes(
    await sha256(utf8Encode(rpId)),
    Uint8Array.of(PASSKEY_REGISTER_FLAGS),
    new Uint8Array(4),
    utf8Encode(PASSKEY_AAGUID),
    u16(credentialId.length),
    credentialId,
    cose,
  );
  const attestationObject = cborEncode(new Map([['fmt', 'none'], ['attStmt', new Map()], ['authData', authenticatorData]]));
  const id = bytesToBase64Url(credentialId);
  const record = {
    credentialId: id,
    rpId,
    rpName: typeof r.rpName === 'string' ? r.rpName : '',
    userHandle: typeof r.userId === 'string' ? r.userId : '',
    userName: typeof r.userName === 'string' ? r.userName : '',
    userDisplayName: typeof r.userDisplayName === 'string' ? r.userDisplayName : '',
    alg: -7,
    privateKeyJwk: { kty: 'EC', crv: 'P-256', x: priv.x, y: priv.y, d: priv.d },
    createdAt: nowIso(),
  };
  const response = {
    id,
    rawId: id,
    type: 'public-key',
    authenticatorAttachment: 'platform',
    clientDataJSON: bytesToBase64Url(clientDataJSON),
    attestationObject: bytesToBase64Url(attestationObject),
    authenticatorData: bytesToBase64Url(authenticatorData),
    publicKey: bytesToBase64Url(spki),
    publicKeyAlgorithm: -7,
    transports: ['hybrid', 'internal'],
  };
  return { record, response };
}

export async function passkeyGet(req, record) {
  const r = req || {};
  const rpId = String(r.rpId ?? '').toLowerCase();
  if (!record || !record.privateKeyJwk || !passkeyRpIdAllowed(r.rpId, r.origin) || rpId !== String(record.rpId ?? '').toLowerCase()) {
    throw rpError('这个通行密钥不属于当前网站');
  }
  const clientDataJSON = utf8Encode(JSON.stringify({ type: 'webauthn.get', challenge: r.challenge, origin: r.origin, crossOrigin: !!r.crossOrigin }));
  const authenticatorData = concatBytes(await sha256(utf8Encode(String(record.rpId).toLowerCase())), Uint8Array.of(PASSKEY_ASSERT_FLAGS), new Uint8Array(4));
  const { kty, crv, x, y, d } = record.privateKeyJwk;
  const s = subtle();
  const key = await s.importKey('jwk', { kty, crv, x, y, d }, EC, false, ['sign']);
  const raw = new Uint8Array(await s.sign({ name: 'ECDSA', hash: 'SHA-256' }, key, concatBytes(authenticatorData, await sha256(clientDataJSON))));
  return {
    id: record.credentialId,
    rawId: record.credentialId,
    type: 'public-key',
    authenticatorAttachment: 'platform',
    clientDataJSON: bytesToBase64Url(clientDataJSON),
    authenticatorData: bytesToBase64Url(authenticatorData),
    signature: bytesToBase64Url(ecdsaRawToDer(raw)),
    userHandle: record.userHandle ? record.userHandle : null,
  };
}

export function passkeyItemFromRecord(record) {
  const rec = record || {};
  return {
    id: 'pk_' + String(rec.credentialId ?? '').slice(0, 16),
    category: 'passkey',
    title: rec.rpName || rec.rpId || '',
    username: rec.userName || rec.userDisplayName || '',
    password: '',
    totpKey: '',
    url: 'https://' + (rec.rpId || ''),
    notes: PASSKEY_NOTES,
    passkey: rec,
    updatedAt: nowIso(),
  };
}

export function passkeysFor(items, rpId, allowIds) {
  const want = String(rpId ?? '').toLowerCase();
  const allow = Array.isArray(allowIds) && allowIds.length ? new Set(allowIds.map(String)) : null;
  return (Array.isArray(items) ? items : []).filter(
    (it) =>
      it && typeof it === 'object' && !isTombstone(it) && !it.isDeleted &&
      it.passkey && typeof it.passkey === 'object' && it.passkey.rpId === want &&
      (!allow || allow.has(it.passkey.credentialId)),
  );
}
