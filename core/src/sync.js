// Client of the sync server: the request wrapper, the strict call used by family sharing and
// emergency access, the backup remote, and the three synchronisation operations.
//
// The operations work against a two-method remote so they do not depend on the transport:
//   getRemote()                          → { hasBackup, encryptedBlob, payloadSha256 }
//   putRemote(envelope, meta, baseSha256) → { conflict: boolean, payloadSha256 }
// (meta = { itemCount, identityCount }; baseSha256 undefined/null = replace whatever is stored).
//
// Over HTTP, any client (the page, node tests, the server's own tests) builds one with
//   const cloud = createHttpRemote({ base, token, fetch, onAuthExpired });
//   await syncOnce(cloud, masterPassword, localDoc);
//   await cloud.api('GET', '/api/v1/vault/keys/me');   // strict call: → data, or throws with .status
// `base` and `token` may be texts or functions returning the current value (the page's session
// changes under it); `onAuthExpired` runs on a 401 before the AUTH_EXPIRED error is thrown (the
// page clears and saves its session there); `fetch` defaults to the global one.
import { VERSION } from './version.js';
import { encryptJson, decryptJson } from './envelope.js';
import { readVaultDocument, isTombstone } from './document.js';
import { mergeVaultDocuments, fingerprint, restrictExtras, sameContent } from './merge.js';
import { coreError } from './errors.js';

export const AUTH_EXPIRED = 'AUTH_EXPIRED';
export const CLOUD_DECRYPT_FAILED = 'CLOUD_DECRYPT_FAILED';
export const CLOUD_NO_BACKUP = 'CLOUD_NO_BACKUP';
export const CLOUD_CONFLICT = 'CLOUD_CONFLICT';
export const CLOUD_CLIENT_VERSION = `desktop-${VERSION}`;
export const CLOUD_BACKUP_PATH = '/api/v1/vault/backup';
// Uploads refused as stale before the cycle gives up.
export const CLOUD_MAX_CONFLICTS = 3;

export const CLOUD_MESSAGES = Object.freeze({
  unreachable: '无法连接同步服务器，请检查网络或服务器地址',
  certificate: '无法安全连接同步服务器',
  authExpired: '登录已过期，请重新登录后再同步',
  syncDecrypt: '云端备份无法用当前主口令解密：它是用另一个主口令加密的',
  pullDecrypt: '远程备份无法用当前主口令解密：它是用另一个主口令加密的',
  noBackup: '远程服务器暂无加密备份数据，无法拉取覆盖本机',
  conflict: '云端备份正被其他设备频繁更新，请稍后重试',
});

const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
const valueOf = (v) => (typeof v === 'function' ? v() : v);
const isSuccessStatus = (status) => status >= 200 && status < 300;
const messageOf = (body) => (isObject(body) && typeof body.message === 'string' && body.message !== '' ? body.message : '');

// The request wrapper: → { status, ok, body } (body is the parsed JSON, or null when unreadable).
// Transport failures and 401 answers (unless `auth` is false) become errors; everything else is
// the caller's to judge.
export function createCloudRequest({ base, token, fetch: fetchFn, onAuthExpired } = {}) {
  return async function request(path, { method, body, headers, auth } = {}) {
    const doFetch = fetchFn || globalThis.fetch;
    const url = String(valueOf(base) ?? '').replace(/\/+$/, '') + path;
    const h = { ...(headers || {}) };
    const tok = auth === false ? '' : valueOf(token);
    if (tok) h.Authorization = `Bearer ${tok}`;
    const init = { method: method || 'GET', headers: h };
    if (body !== undefined) {
      h['Content-Type'] = 'application/json';
      init.body = JSON.stringify(body);
    }
    let res;
    try {
      res = await doFetch(url, init);
    } catch (cause) {
      // A fetch that can tell why (the desktop's certificate check) says so instead.
      const why = cause && typeof cause.serverCertificateProblem === 'string' ? cause.serverCertificateProblem : '';
      const e = coreError(why ? `${CLOUD_MESSAGES.certificate}：${why}` : CLOUD_MESSAGES.unreachable);
      e.cause = cause;
      throw e;
    }
    let parsed = null;
    try {
      const text = await res.text();
      parsed = text === '' ? null : JSON.parse(text);
    } catch {
      parsed = null;
    }
    if (res.status === 401 && auth !== false) {
      try {
        await onAuthExpired?.();
      } catch {
        // The expiry is what the user must see, whatever saving the session did.
      }
      throw coreError(CLOUD_MESSAGES.authExpired, AUTH_EXPIRED, 401);
    }
    return { status: res.status, ok: isSuccessStatus(res.status), body: parsed };
  };
}

// The strict call: fails unless the status is a success and the body says `success` true;
// → the body's `data`. Errors carry the status so callers can recognise 409.
export function createStrictApi(request) {
  return async function api(method, path, body) {
    const res = await request(path, { method, body });
    if (res.ok && isObject(res.body) && res.body.success === true) return res.body.data;
    throw coreError(messageOf(res.body) || `服务器返回 ${res.status}`, undefined, res.status);
  };
}

// The backup remote over a request wrapper.
export function createBackupRemote(request, { clientVersion = CLOUD_CLIENT_VERSION } = {}) {
  return {
    async getRemote() {
      const res = await request(CLOUD_BACKUP_PATH);
      const failed = !res.ok || !isObject(res.body) || res.body.success === false || !isObject(res.body.data);
      if (failed) throw coreError(messageOf(res.body) || `读取云端数据失败 (${res.status})`, undefined, res.status);
      return res.body.data;
    },
    async putRemote(envelope, meta, baseSha256) {
      const m = isObject(meta) ? meta : {};
      const body = { encryptedBlob: envelope, itemCount: m.itemCount ?? 0, identityCount: m.identityCount ?? 0, clientVersion };
      if (baseSha256 !== undefined && baseSha256 !== null) body.baseSha256 = baseSha256;
      const res = await request(CLOUD_BACKUP_PATH, { method: 'POST', body });
      if (res.status === 409) return { conflict: true, payloadSha256: '' };
      if (!res.ok || (isObject(res.body) && res.body.success === false)) {
        throw coreError(messageOf(res.body) || `上传云端数据失败 (${res.status})`, undefined, res.status);
      }
      const data = isObject(res.body) && isObject(res.body.data) ? res.body.data : {};
      return { conflict: false, payloadSha256: typeof data.payloadSha256 === 'string' ? data.payloadSha256 : '' };
    },
  };
}

// Everything a client needs to talk to one server: the wrapper, the strict call and the remote.
export function createHttpRemote({ base, token, fetch, onAuthExpired, clientVersion } = {}) {
  const request = createCloudRequest({ base, token, fetch, onAuthExpired });
  return { request, api: createStrictApi(request), ...createBackupRemote(request, { clientVersion }) };
}

// Counts sent beside an upload: items in the trash count, tombstones do not.
export function backupMeta(doc) {
  const live = (list) => (Array.isArray(list) ? list.filter((r) => isObject(r) && !isTombstone(r)).length : 0);
  return { itemCount: live(doc?.items), identityCount: live(doc?.identityPresets) };
}

async function upload(api, password, doc, baseSha256) {
  const envelope = await encryptJson(doc, password);
  const res = (await api.putRemote(envelope, backupMeta(doc), baseSha256)) || {};
  return { conflict: res.conflict === true, payloadSha256: typeof res.payloadSha256 === 'string' ? res.payloadSha256 : '' };
}

const hasEnvelope = (remote) => isObject(remote) && remote.hasBackup !== false && remote.encryptedBlob !== undefined && remote.encryptedBlob !== null && remote.encryptedBlob !== '';
const shaOf = (remote) => (isObject(remote) && typeof remote.payloadSha256 === 'string' ? remote.payloadSha256 : '');

async function openRemote(remote, password, message) {
  let plain;
  try {
    plain = await decryptJson(remote.encryptedBlob, password);
  } catch (cause) {
    const e = coreError(message, CLOUD_DECRYPT_FAILED);
    e.cause = cause;
    throw e;
  }
  return readVaultDocument(plain);
}

// Two-way cycle: pull, merge, upload only what changed, re-read and re-merge on a stale upload.
export async function syncOnce(api, password, localDoc) {
  // The local fingerprint is taken once, and only when a comparison needs it: documents found
  // equal, or different, record by record need no hashing at all.
  let localFp = null;
  const localFingerprint = async () => (localFp ??= await fingerprint(localDoc));
  let conflicts = 0;
  for (;;) {
    const remote = await api.getRemote();
    let doc = localDoc;
    let changedLocal = false;
    let base = '';
    if (hasEnvelope(remote)) {
      const remoteDoc = await openRemote(remote, password, CLOUD_MESSAGES.syncDecrypt);
      doc = mergeVaultDocuments(localDoc, remoteDoc);
      const mine = restrictExtras(doc, localDoc);
      changedLocal = !(await sameContent(mine, localDoc, undefined, localFingerprint));
      base = shaOf(remote);
      if (await sameContent(doc, remoteDoc)) {
        return { doc, uploaded: false, changedLocal, remoteSha: base };
      }
    }
    const res = await upload(api, password, doc, base);
    if (res.conflict) {
      conflicts += 1;
      if (conflicts >= CLOUD_MAX_CONFLICTS) throw coreError(CLOUD_MESSAGES.conflict, CLOUD_CONFLICT, 409);
      continue;
    }
    return { doc, uploaded: true, changedLocal, remoteSha: res.payloadSha256 };
  }
}

// The local copy replaces the remote one, whatever it holds.
export async function pushRemoteOnce(api, password, localDoc) {
  const res = await upload(api, password, localDoc, undefined);
  // An upload without a base is never stale; a server that says otherwise has not stored it.
  if (res.conflict) throw coreError(CLOUD_MESSAGES.conflict, CLOUD_CONFLICT, 409);
  return { doc: localDoc, uploaded: true, changedLocal: false, remoteSha: res.payloadSha256 };
}

// The remote copy replaces the local one.
export async function pullRemoteOnce(api, password) {
  const remote = await api.getRemote();
  if (!hasEnvelope(remote)) throw coreError(CLOUD_MESSAGES.noBackup, CLOUD_NO_BACKUP);
  const doc = await openRemote(remote, password, CLOUD_MESSAGES.pullDecrypt);
  return { doc, uploaded: false, changedLocal: true, remoteSha: shaOf(remote) };
}
