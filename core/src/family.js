// Family vaults and emergency access: every account has an ECDH P-256 key pair whose private half
// the server keeps only inside a cipher envelope under the master password; content is sealed
// under a random key, and that key is wrapped for each reader's public key. The server only ever
// holds ciphertext.
//
// The protocol steps take the strict server call first: api(method, path, body) → data, throwing
// an error that carries the HTTP `status` (see createStrictApi).
import { bytesToBase64Url, base64UrlToBytes, bytesToHex, utf8Encode, utf8Decode } from './encoding.js';
import { subtle, randomBytes } from './webcrypto.js';
import { encryptJson, decryptJson } from './envelope.js';
import { normalizeList, readVaultDocument, isTombstone, nowIso } from './document.js';
import { coreError } from './errors.js';

export const IDENTITY_LOCKED = 'IDENTITY_LOCKED';
export const UNWRAP_FAILED = 'UNWRAP_FAILED';
export const SEALED_DECRYPT_FAILED = 'SEALED_DECRYPT_FAILED';
export const FAMILY_DEFAULT_NAME = '家庭共享';
export const FAMILY_NAME_MAX = 60;
// Attempts of a shared-vault save that another member keeps overtaking.
export const FAMILY_SAVE_ATTEMPTS = 3;

const MESSAGES = {
  locked: '这个账号的安全密钥是用另一个主口令加密的。请先在其他设备上把主口令改成和这台一致',
  unwrap: '解不开共享密钥：可能是本机的安全密钥和服务器上的不一致',
  sealed: '内容解密失败',
};

const WRAP_INFO = utf8Encode('quillet-wrap-v1');
const EC = { name: 'ECDH', namedCurve: 'P-256' };
const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
const enc = encodeURIComponent;

function asObject(v) {
  if (typeof v === 'string') {
    try {
      return JSON.parse(v);
    } catch {
      return null;
    }
  }
  return v;
}

const publicOnly = (jwk) => ({ kty: 'EC', crv: 'P-256', x: jwk.x, y: jwk.y });

export async function generateIdentityKeyPair() {
  const s = subtle();
  const pair = await s.generateKey(EC, true, ['deriveBits']);
  const priv = await s.exportKey('jwk', pair.privateKey);
  return { publicJwk: publicOnly(priv), privateJwk: { ...publicOnly(priv), d: priv.d }, created: true };
}

// Safety code: SHA-256 of "P-256:x:y", first 96 bits in upper-case hex, six groups of four.
export async function publicKeyFingerprint(publicJwk) {
  const jwk = isObject(publicJwk) ? publicJwk : {};
  const digest = new Uint8Array(await subtle().digest('SHA-256', utf8Encode(`P-256:${jwk.x}:${jwk.y}`)));
  return bytesToHex(digest.subarray(0, 12)).toUpperCase().match(/.{4}/g).join(' ');
}

export function randomKeyB64() {
  return bytesToBase64Url(randomBytes(32));
}

async function wrappingKey(privateKey, publicKey, usage) {
  const s = subtle();
  const secret = await s.deriveBits({ name: 'ECDH', public: publicKey }, privateKey, 256);
  const hkdf = await s.importKey('raw', secret, 'HKDF', false, ['deriveKey']);
  return s.deriveKey({ name: 'HKDF', hash: 'SHA-256', salt: new Uint8Array(32), info: WRAP_INFO }, hkdf, { name: 'AES-GCM', length: 256 }, false, [usage]);
}

const importPublic = (jwk) => subtle().importKey('jwk', publicOnly(jwk), EC, true, []);
const importPrivate = (jwk) => subtle().importKey('jwk', { ...publicOnly(jwk), d: jwk.d }, EC, false, ['deriveBits']);

// ECIES: an ephemeral key pair per wrap; only the recipient's private key opens it.
export async function wrapKeyFor(publicJwk, keyB64) {
  const s = subtle();
  const raw = base64UrlToBytes(keyB64);
  const eph = await s.generateKey(EC, true, ['deriveBits']);
  const key = await wrappingKey(eph.privateKey, await importPublic(publicJwk), 'encrypt');
  const iv = randomBytes(12);
  const ct = new Uint8Array(await s.encrypt({ name: 'AES-GCM', iv, tagLength: 128 }, key, raw));
  const epk = publicOnly(await s.exportKey('jwk', eph.publicKey));
  return { v: 1, epk, iv: bytesToBase64Url(iv), ct: bytesToBase64Url(ct) };
}

export async function unwrapKey(wrapped, privateJwk) {
  try {
    const w = asObject(wrapped);
    if (!isObject(w) || !isObject(w.epk) || typeof w.iv !== 'string' || typeof w.ct !== 'string') throw new Error('not a wrapped key');
    const key = await wrappingKey(await importPrivate(privateJwk), await importPublic(w.epk), 'decrypt');
    const raw = new Uint8Array(await subtle().decrypt({ name: 'AES-GCM', iv: base64UrlToBytes(w.iv), tagLength: 128 }, key, base64UrlToBytes(w.ct)));
    if (raw.length !== 32) throw new Error('wrapped key of the wrong length');
    return bytesToBase64Url(raw);
  } catch (cause) {
    const e = coreError(MESSAGES.unwrap, UNWRAP_FAILED);
    e.cause = cause;
    throw e;
  }
}

const contentKey = (keyB64, usage) => subtle().importKey('raw', base64UrlToBytes(keyB64), 'AES-GCM', false, [usage]);

export async function sealWithKey(obj, keyB64) {
  const iv = randomBytes(12);
  const ct = new Uint8Array(await subtle().encrypt({ name: 'AES-GCM', iv, tagLength: 128 }, await contentKey(keyB64, 'encrypt'), utf8Encode(JSON.stringify(obj) ?? 'null')));
  return { v: 1, iv: bytesToBase64Url(iv), ct: bytesToBase64Url(ct) };
}

export async function openWithKey(env, keyB64) {
  try {
    const e = asObject(env);
    if (!isObject(e) || typeof e.iv !== 'string' || typeof e.ct !== 'string') throw new Error('not sealed content');
    const plain = await subtle().decrypt({ name: 'AES-GCM', iv: base64UrlToBytes(e.iv), tagLength: 128 }, await contentKey(keyB64, 'decrypt'), base64UrlToBytes(e.ct));
    return JSON.parse(utf8Decode(new Uint8Array(plain)));
  } catch (cause) {
    const e = coreError(MESSAGES.sealed, SEALED_DECRYPT_FAILED);
    e.cause = cause;
    throw e;
  }
}

// Shared vaults stay small and carry nothing of the owner's own organisation.
export function cleanSharedItems(items) {
  return normalizeList(items)
    .filter((it) => !isTombstone(it))
    .map((it) => {
      const { attachments, vault, isDeleted, ...rest } = it;
      return rest;
    });
}

function vaultName(name) {
  const text = typeof name === 'string' ? name.trim() : '';
  return text ? Array.from(text).slice(0, FAMILY_NAME_MAX).join('') : FAMILY_DEFAULT_NAME;
}

export async function familyLoadIdentity(api, masterPassword) {
  const data = (await api('GET', '/api/v1/vault/keys/me')) || {};
  if (data.encryptedPrivate) {
    let privateJwk;
    try {
      privateJwk = await decryptJson(data.encryptedPrivate, masterPassword);
    } catch (cause) {
      const e = coreError(MESSAGES.locked, IDENTITY_LOCKED);
      e.cause = cause;
      throw e;
    }
    // The public half comes from the private key we sealed ourselves, not from the server's
    // record: a substituted record would otherwise show the substitute's safety code as our own.
    return { publicJwk: publicOnly(privateJwk), privateJwk, created: false };
  }
  const identity = await generateIdentityKeyPair();
  const encryptedPrivate = await encryptJson(identity.privateJwk, masterPassword);
  await api('PUT', '/api/v1/vault/keys/me', { publicJwk: identity.publicJwk, encryptedPrivate });
  return identity;
}

export async function familyResealIdentity(api, identity, newMasterPassword) {
  const encryptedPrivate = await encryptJson(identity.privateJwk, newMasterPassword);
  await api('PUT', '/api/v1/vault/keys/me', { publicJwk: publicOnly(identity.publicJwk), encryptedPrivate });
}

export async function familyLookupUser(api, username) {
  const data = (await api('GET', `/api/v1/vault/keys/user/${enc(username)}`)) || {};
  return { username: data.username || username, publicJwk: data.publicJwk, fingerprint: await publicKeyFingerprint(data.publicJwk) };
}

export async function familyCreateVault(api, identity, name) {
  const key = randomKeyB64();
  const content = { name: vaultName(name), items: [], updatedAt: nowIso() };
  const blob = await sealWithKey(content, key);
  const wrappedKey = await wrapKeyFor(identity.publicJwk, key);
  const data = (await api('POST', '/api/v1/vault/shared', { blob, wrappedKey })) || {};
  return { vaultId: data.vaultId, name: content.name };
}

export async function familyListVaults(api) {
  const data = (await api('GET', '/api/v1/vault/shared')) || {};
  return Array.isArray(data.vaults) ? data.vaults : [];
}

export async function familyOpenVault(api, identity, vaultId) {
  const data = (await api('GET', `/api/v1/vault/shared/${enc(vaultId)}`)) || {};
  const key = await unwrapKey(data.wrappedKey, identity.privateJwk);
  const content = (await openWithKey(data.blob, key)) || {};
  return {
    vaultId,
    key,
    sha: data.blobSha,
    role: data.role,
    owner: data.owner,
    members: Array.isArray(data.members) ? data.members : [],
    name: typeof content.name === 'string' && content.name ? content.name : FAMILY_DEFAULT_NAME,
    items: cleanSharedItems(content.items),
  };
}

// Saves a change; when another member saved first (409) the same change is made again on top of
// their version, at most FAMILY_SAVE_ATTEMPTS times in all.
export async function familySaveVault(api, identity, opened, mutate) {
  for (let attempt = 1; ; attempt++) {
    const copy = { name: opened.name, items: JSON.parse(JSON.stringify(opened.items ?? [])) };
    const result = typeof mutate === 'function' ? await mutate(copy) : undefined;
    const next = isObject(result) ? result : copy;
    const name = vaultName(next.name);
    const items = cleanSharedItems(next.items);
    const blob = await sealWithKey({ name, items, updatedAt: nowIso() }, opened.key);
    try {
      const data = (await api('PUT', `/api/v1/vault/shared/${enc(opened.vaultId)}`, { blob, baseSha: opened.sha })) || {};
      opened.sha = data.blobSha;
      opened.name = name;
      opened.items = items;
      return opened;
    } catch (e) {
      if (e?.status !== 409 || attempt >= FAMILY_SAVE_ATTEMPTS) throw e;
      Object.assign(opened, await familyOpenVault(api, identity, opened.vaultId));
    }
  }
}

export async function familyAddMember(api, opened, member, role) {
  const wrappedKey = await wrapKeyFor(member.publicJwk, opened.key);
  await api('POST', `/api/v1/vault/shared/${enc(opened.vaultId)}/members`, { username: member.username, role: role === 'viewer' ? 'viewer' : 'editor', wrappedKey });
}

// Removal rotates the key, so a removed member who kept the old one cannot read what comes later.
export async function familyRemoveMember(api, identity, opened, username) {
  await api('DELETE', `/api/v1/vault/shared/${enc(opened.vaultId)}/members/${enc(username)}`);
  const fresh = await familyOpenVault(api, identity, opened.vaultId);
  const key = randomKeyB64();
  const blob = await sealWithKey({ name: fresh.name, items: fresh.items, updatedAt: nowIso() }, key);
  const names = new Set(fresh.members.map((m) => (isObject(m) ? m.username : undefined)).filter((u) => typeof u === 'string' && u));
  if (typeof fresh.owner === 'string' && fresh.owner) names.add(fresh.owner);
  names.delete(username);
  const wrappedKeys = {};
  for (const name of names) {
    const user = await familyLookupUser(api, name);
    Object.defineProperty(wrappedKeys, name, { value: await wrapKeyFor(user.publicJwk, key), enumerable: true, writable: true, configurable: true });
  }
  await api('POST', `/api/v1/vault/shared/${enc(opened.vaultId)}/rotate`, { blob, baseSha: fresh.sha, wrappedKeys });
}

export async function emergencyGrant(api, identity, grantee, waitDays, doc) {
  const key = randomKeyB64();
  await api('POST', '/api/v1/vault/emergency', {
    granteeUsername: grantee.username,
    waitDays,
    wrappedKey: await wrapKeyFor(grantee.publicJwk, key),
    grantorWrappedKey: await wrapKeyFor(identity.publicJwk, key),
    snapshot: await sealWithKey(doc, key),
  });
}

export async function emergencyList(api) {
  const data = (await api('GET', '/api/v1/vault/emergency')) || {};
  return { granted: Array.isArray(data.granted) ? data.granted : [], received: Array.isArray(data.received) ? data.received : [] };
}

// After a sync: re-seal the current document for every emergency contact. The private key is only
// decrypted (the loader called) when there is a contact at all.
export async function emergencyRefreshSnapshots(api, identityOrLoader, doc) {
  const { granted } = await emergencyList(api);
  const own = granted.filter((g) => isObject(g) && g.grantorWrappedKey);
  if (!own.length) return 0;
  const identity = typeof identityOrLoader === 'function' ? await identityOrLoader() : identityOrLoader;
  for (const grant of own) {
    const key = await unwrapKey(grant.grantorWrappedKey, identity.privateJwk);
    await api('PUT', `/api/v1/vault/emergency/${enc(grant.id)}/snapshot`, { snapshot: await sealWithKey(doc, key) });
  }
  return own.length;
}

export async function emergencyOpen(identity, grant) {
  const key = await unwrapKey(grant?.wrappedKey, identity.privateJwk);
  return readVaultDocument(await openWithKey(grant.snapshot, key));
}
