// Two-way synchronisation with the sync server in the two server modes: when a sync runs, in
// which direction, what the user is asked and told, and how a result is applied locally. The
// cycle itself (fetch, decrypt, merge, conditional upload, retry on a stale upload) is the vault
// core's; this module drives it and owns the remote summary of the sync dialog.
import { expose } from '../../app/expose.js';
import { provideLinks } from '../../app/links.js';
import { links } from '../../app/links.js';
import { registerVaultHooks } from '../../vault/hooks.js';
import { registerActions } from '../../app/actions.js';
import { state } from '../../app/state.js';
import { core, isObject, errorText } from '../../app/util.js';
import { byId, escapeHtml } from '../../app/dom.js';
import { invokeHost, isDesktopHost, serverFetch } from '../../app/host.js';
import { changed, onLock } from '../../app/notify.js';
import { afterDesktopSyncFamily, resealDesktopFamilyIdentity } from '../family/index.js';
import { showToast } from '../../app/toast.js';
import { showAppConfirm } from '../../app/dialogs.js';
import {
  getDesktopCloudSession, getDesktopClientPrefs, getEffectiveSyncMode, setEffectiveSyncMode,
  isOfficialCloudBase, normalizeCloudBase, saveDesktopCloudSession, saveRememberedSelfHostBase,
  switchDesktopCloudTargetBase,
  expireToken,
} from '../session/index.js';
import { buildDesktopVaultDocument, applyDesktopVaultDocument, absorbAccountAndItems } from '../../vault/document.js';
import { persistDesktopVaultStrict } from '../../vault/save-queue.js';
import {
  refreshDesktopAccountIndicators, getInspectedSyncMode, closeSyncSettingsModal, setDesktopSyncFailureMark,
  adoptMasterPasswordOf, onMasterPasswordAdopted, adoptMirrorMasterPassword, ADOPT_MASTER_BUTTON,
} from '../sync/index.js';
import { vaultHooks } from '../../vault/hooks.js';
import { isItemEditorOpen } from '../editor/index.js';
import { initLiveSync, superviseLiveSync, liveSyncState } from './live.js';

export const CLOUD_SYNC_DELAY_MS = 3000;
const SERVER_MODES = ['official_cloud', 'self_hosted'];
const DIRECTIONS = ['merge', 'push', 'pull'];
const META_PATH = '/api/v1/vault/backup?metaOnly=1';

const START_TEXT = {
  push: '📤 正在将本地数据加密推送到远程...',
  pull: '📥 正在从远程拉取加密备份到本地...',
  merge: '☁️ 正在双向加密同步...',
};

let timer = null;
// The remote summary as last read (counts the server reported beside the session's own fields).
let remoteMeta = null;
let lastError = '';
let lastErrorCode = '';
// The backup's checksum as this device last synced it, for the session that synced it: the live
// stream's news of that checksum is this device's own upload.
let known = { session: null, sha: '' };
const knownRemoteSha = () => (known.session === session() ? known.sha : '');

const session = () => getDesktopCloudSession();
const loggedIn = () => !!session().token;
const serverModeOfSession = () => (isOfficialCloudBase(session().base) ? 'official_cloud' : 'self_hosted');
const liveCount = (list) => (Array.isArray(list) ? list.filter((r) => isObject(r) && !r.tombstone).length : 0);

// --- The remote -------------------------------------------------------------------------

// The server and token of the session in effect when the remote is made. A request made after a
// logout or a switch to another account or server is not sent: it fails as SESSION_CHANGED, so one
// account's token never reaches another server and a run cut short by a logout reports nothing.
const SESSION_CHANGED = 'SESSION_CHANGED';
export function desktopCloudRemote() {
  const bound = session();
  const current = () => {
    if (session() !== bound) throw Object.assign(new Error('登录状态已变更，本次同步已停止'), { code: SESSION_CHANGED });
    return bound;
  };
  return core().createHttpRemote({
    base: () => current().base,
    token: () => current().token,
    fetch: serverFetch,
    onAuthExpired: () => onDesktopCloudAuthExpired(bound),
  });
}

// A 401: the token is no longer valid. The session that sent it forgets it and is saved (unless
// another one is in effect by now); the local vault stays as it is, and the mode stays the
// server's, waiting for a new login.
async function onDesktopCloudAuthExpired(s) {
  if (session() !== s) return;
  cancelDesktopCloudSync();
  // The remembered account with this token needs its password now: never one-click again.
  const refused = s.token;
  s.token = '';
  await expireToken(refused);
  s.remoteHasBackup = false;
  remoteMeta = null;
  await saveDesktopCloudSession();
}

// The account's encrypted backup: { hasBackup, envelope (object or null), payloadSha256 }.
export async function fetchDesktopRemoteBackup() {
  const remote = await desktopCloudRemote().getRemote();
  let envelope = isObject(remote) ? remote.encryptedBlob : null;
  if (typeof envelope === 'string') {
    try { envelope = JSON.parse(envelope); } catch { envelope = null; }
  }
  const hasBackup = isObject(remote) && remote.hasBackup !== false && isObject(envelope);
  return {
    hasBackup,
    envelope: hasBackup ? envelope : null,
    payloadSha256: isObject(remote) && typeof remote.payloadSha256 === 'string' ? remote.payloadSha256 : '',
  };
}

// The account's e-mail, phone and names and the items' identities join the identity presets
// before an upload; → the number of entries added.
export function absorbDesktopCloudAndItemIdentities() {
  const n = absorbAccountAndItems({ silent: true });
  if (n > 0) changed('identities');
  return n;
}

// --- Scheduling -------------------------------------------------------------------------

export function scheduleDesktopCloudSync() {
  if (!SERVER_MODES.includes(getEffectiveSyncMode())) return false;
  if (getDesktopClientPrefs().autoCloudSync === false) return false;
  if (!state.desktopVaultUnlocked || !loggedIn()) return false;
  clearTimeout(timer);
  timer = setTimeout(runScheduled, CLOUD_SYNC_DELAY_MS);
  return true;
}

function runScheduled() {
  timer = null;
  // A save during a running sync must still reach the server: wait for that run to end.
  if (state.desktopCloudSyncRunning) {
    timer = setTimeout(runScheduled, CLOUD_SYNC_DELAY_MS);
    return;
  }
  desktopCloudSync('merge', { silent: true });
}

export function cancelDesktopCloudSync() {
  clearTimeout(timer);
  timer = null;
}

// --- Failed runs: the header's mark and the retries -------------------------------------------

// A failed run is tried again after 5 s, 30 s and 2 min, then every 5 min, until one succeeds or
// the user signs out; the header shows the failure (its reason on hover and click) meanwhile.
export const CLOUD_RETRY_DELAYS_MS = [5000, 30000, 120000, 300000];
let retryTimer = null;
let retryAttempt = 0;
let failureMark = null; // { reason, retrying }

export function getDesktopCloudSyncFailure() {
  return failureMark ? { ...failureMark, attempts: retryAttempt } : null;
}

export function isDesktopCloudRetryScheduled() {
  return retryTimer !== null;
}

// Sign-out, or a run that succeeded: no mark, no retry.
export function clearDesktopCloudSyncFailure() {
  clearTimeout(retryTimer);
  retryTimer = null;
  retryAttempt = 0;
  if (!failureMark) return;
  failureMark = null;
  setDesktopSyncFailureMark(null);
}

function markFailure(reason, retrying, code = '') {
  failureMark = { reason, retrying, code };
  if (retrying) {
    clearTimeout(retryTimer);
    const delay = CLOUD_RETRY_DELAYS_MS[Math.min(retryAttempt, CLOUD_RETRY_DELAYS_MS.length - 1)];
    retryAttempt += 1;
    retryTimer = setTimeout(runRetry, delay);
  } else {
    clearTimeout(retryTimer);
    retryTimer = null;
  }
  setDesktopSyncFailureMark({ ...failureMark, open: showDesktopCloudSyncFailure });
}

function runRetry() {
  retryTimer = null;
  if (!loggedIn() || !SERVER_MODES.includes(getEffectiveSyncMode())) {
    clearDesktopCloudSyncFailure();
    return;
  }
  // Locked: unlocking syncs again; the mark stays until a run succeeds.
  if (!state.desktopVaultUnlocked) return;
  if (state.desktopCloudSyncRunning) {
    retryTimer = setTimeout(runRetry, CLOUD_SYNC_DELAY_MS);
    return;
  }
  desktopCloudSync('merge', { silent: true });
}

// The mark's click: the reason, and a run now.
export function showDesktopCloudSyncFailure() {
  if (!failureMark) return;
  // Another master password: the question with its ways out, as after a sync the user started.
  if (failureMark.code === core().CLOUD_DECRYPT_FAILED) {
    confirmOverwriteForeignBackup();
    return;
  }
  showToast(`⚠️ 后台同步失败：${failureMark.reason}${failureMark.retrying ? '（将自动重试）' : ''}`);
  if (failureMark.retrying && loggedIn() && state.desktopVaultUnlocked && !state.desktopCloudSyncRunning) {
    clearTimeout(retryTimer);
    retryTimer = null;
    desktopCloudSync('merge', { silent: true });
  }
}

export function isDesktopCloudSyncScheduled() {
  return timer !== null;
}

// --- One run ----------------------------------------------------------------------------

const pad = (n) => String(n).padStart(2, '0');
function syncStamp(d = new Date()) {
  return `${pad(d.getMonth() + 1)}-${pad(d.getDate())} ${pad(d.getHours())}:${pad(d.getMinutes())}`;
}

// The envelope on disk, kept in the exports folder before a pull replaces the vault. Best effort.
async function saveSafetySnapshot() {
  const env = state.desktopPendingEnvelope;
  if (!env || !isDesktopHost()) return;
  try {
    await invokeHost('save_vault_export_file', {
      filename: `safety_snapshot_before_pull_${Date.now()}.qlvault`,
      content: JSON.stringify(env, null, 2),
      targetDir: null,
    });
  } catch { /* the pull goes on without it */ }
}

// A digest of what the user sees of the vault: live items, identity presets and the extras,
// without deletion markers and the document's own time.
async function shownDigest() {
  const doc = buildDesktopVaultDocument();
  const tomb = core().isTombstone;
  return core().fingerprint({
    items: doc.items.filter((r) => !tomb(r)),
    identityPresets: doc.identityPresets.filter((r) => !tomb(r)),
    extras: doc.extras,
  });
}

function optionsOf(mode, options) {
  if (isObject(mode)) return { ...mode };
  return { ...(isObject(options) ? options : {}), mode };
}

// The run in progress, if any: a step that needs a run of its own (the master password change)
// waits for it instead of being dropped.
let currentRun = null;
export async function whenDesktopCloudSyncIdle() {
  while (currentRun) await currentRun.catch(() => {});
}

// → true on success. Options: silent, mode ("merge" | "push" | "pull"), overwriteRemote.
export function desktopCloudSync(mode, options) {
  if (state.desktopCloudSyncRunning) return Promise.resolve(false);
  const run = runDesktopCloudSync(mode, options);
  if (!state.desktopCloudSyncRunning) return run;
  currentRun = run;
  run.finally(() => { if (currentRun === run) currentRun = null; }).catch(() => {});
  return run;
}

async function runDesktopCloudSync(mode, options) {
  const o = optionsOf(mode, options);
  const silent = !!o.silent;
  const direction = o.overwriteRemote ? 'push' : DIRECTIONS.includes(o.mode) ? o.mode : 'merge';
  const tell = (text) => { if (!silent) showToast(text); };
  if (state.desktopCloudSyncRunning) return false;
  if (!state.desktopVaultUnlocked || !state.desktopMasterPass) {
    tell('🔒 请先解锁保险库再同步');
    return false;
  }
  if (!loggedIn()) {
    tell('⚠️ 请先登录账号再同步');
    return false;
  }
  if (!silent) {
    // The remembered address follows the signed-in one, or switching the mode would move the
    // session to another server.
    if (serverModeOfSession() === 'self_hosted') saveRememberedSelfHostBase(session().base);
    setEffectiveSyncMode(serverModeOfSession(), true);
  }
  state.desktopCloudSyncRunning = true;
  lastError = '';
  lastErrorCode = '';
  refreshDesktopAccountIndicators();
  cancelDesktopCloudSync();
  tell(START_TEXT[direction]);
  const pass = state.desktopMasterPass;
  const startedSession = session();
  const api = desktopCloudRemote();
  let failure = null;
  let outcome = '';
  try {
    let result;
    // A save made while the request runs changes the persist chain: the result is then merged
    // with that newer local state instead of replacing it.
    const chainAtStart = state.desktopPersistChain;
    if (direction === 'pull') {
      await saveSafetySnapshot();
      result = await core().pullRemoteOnce(api, pass);
    } else {
      absorbDesktopCloudAndItemIdentities();
      const doc = buildDesktopVaultDocument();
      result = direction === 'push' ? await core().pushRemoteOnce(api, pass, doc) : await core().syncOnce(api, pass, doc);
    }
    const sameVault = state.desktopVaultUnlocked && state.desktopMasterPass === pass;
    // What this device shows before the run, to tell afterwards whether the merge brought
    // anything: a merge may differ from the local copy only in records nobody sees (a deletion
    // marker past its keeping time, say), which is no "remote update" to the user.
    const shownBefore = direction === 'merge' && result.changedLocal ? await shownDigest() : '';
    let brought = false;
    if ((result.changedLocal || direction === 'pull') && sameVault) {
      let doc = result.doc;
      const editedMeanwhile = direction === 'merge' && state.desktopPersistChain !== chainAtStart;
      if (editedMeanwhile) doc = core().mergeVaultDocuments(buildDesktopVaultDocument(), doc);
      // Identities were absorbed before the run; absorbing the applied items again waits until
      // the workspace is drawn and rides on the next save, as at unlock.
      applyDesktopVaultDocument(doc, { deferAbsorb: true });
      brought = direction !== 'merge' || (await shownDigest()) !== shownBefore;
      await persistDesktopVaultStrict({ holdSync: true });
      changed('spaces', 'types', 'items', 'identities', 'selection');
      // The newer local edit has not reached the server yet.
      if (editedMeanwhile) setTimeout(scheduleDesktopCloudSync, 0);
    }
    // A logout or another account signed in during the run: the session now showing is not the
    // one that synced, and is left as it is (a logout's removed entry is not written back).
    const s = session();
    if (s === startedSession) {
      if (typeof result.remoteSha === 'string') known = { session: s, sha: result.remoteSha };
      s.lastSyncAt = syncStamp();
      if (result.uploaded || direction === 'pull') s.remoteHasBackup = true;
      await saveDesktopCloudSession();
      refreshDesktopRemoteMeta(false).catch(() => {});
    }
    // Emergency contacts get a fresh sealed snapshot of what was just synced (in the background).
    Promise.resolve().then(afterDesktopSyncFamily).catch(() => {});
    const n = liveCount(result.doc?.items);
    if (direction === 'push') outcome = `📤 本地同步到远程成功：已加密上传 ${n} 条凭据`;
    else if (direction === 'pull') outcome = `📥 远程同步到本地成功：已拉取恢复 ${n} 条凭据`;
    else if (result.changedLocal && brought) outcome = '✅ 双向合并完成：远程更新已合并到本机';
    else if (result.uploaded) outcome = '✅ 双向合并完成：本机更新已加密上传到远程';
    else outcome = '✅ 本地与远程已是最新一致，无需同步';
  } catch (e) {
    failure = e;
  } finally {
    state.desktopCloudSyncRunning = false;
    refreshDesktopAccountIndicators();
  }
  superviseLiveSync();
  if (!failure) {
    if (failureMark || retryAttempt) clearDesktopCloudSyncFailure();
    tell(outcome);
    return true;
  }
  reportFailure(failure, silent);
  noteFailedRun(failure);
  return false;
}

// Failures the next attempt may not meet again (the network, the server) are retried; an expired
// login waits for the user to sign in, a backup under another master password for the user's
// choice, and both are shown until then. A refusal (403: the account has been disabled) will
// meet the next attempt too: it is shown, not retried.
function noteFailedRun(e) {
  const code = e?.code;
  if (code === SESSION_CHANGED) return;
  const C = core();
  const reason = errorText(e) || '网络异常';
  if (code === C.AUTH_EXPIRED || e?.status === 403) {
    markFailure(reason, false);
    return;
  }
  const retrying = loggedIn() && code !== C.CLOUD_DECRYPT_FAILED && code !== C.CLOUD_NO_BACKUP;
  markFailure(reason, retrying, code || '');
}

function reportFailure(e, silent) {
  const code = e?.code;
  // The user logged out or switched accounts during the run: nothing to report.
  if (code === SESSION_CHANGED) return;
  lastError = errorText(e);
  lastErrorCode = code || '';
  const C = core();
  if (code === C.AUTH_EXPIRED) {
    // Being signed out changes what every later save does, so it is told even after a run
    // the user did not start.
    showToast(`❌ 同步失败：${e.message}`);
    return;
  }
  if (silent) return;
  if (code === C.CLOUD_NO_BACKUP) {
    showToast('ℹ️ 远程服务器暂无备份密文，请先执行「本地同步到远程」');
  } else if (code === C.CLOUD_DECRYPT_FAILED) {
    confirmOverwriteForeignBackup();
  } else {
    showToast(`❌ 同步失败：${e?.message || '网络异常'}`);
  }
}

// The remote copy is under another master password: nothing was changed; only the user's
// explicit choice replaces it. The usual cause is a master password changed on another
// computer, so the way out is offered in place: enter that new master password.
async function confirmOverwriteForeignBackup() {
  const yes = await showAppConfirm({
    title: '远程数据使用的是另一个主口令',
    subtitle: '当前主口令无法解密远程备份，本次未覆盖任何数据',
    message: escapeHtml('如果您在其他设备上修改过主口令，请点「取消」并将本机主口令改为一致后再同步。只有确定远程旧数据不再需要时，才用本机数据覆盖远程。'),
    details: ADOPT_MASTER_BUTTON('server'),
    confirmText: '用本机数据覆盖远程',
    isDanger: true,
  });
  if (yes) await desktopCloudSync('push');
}

export async function adoptRemoteMasterPassword(source = 'server') {
  if (source === 'mirror') return adoptMirrorMasterPassword();
  const next = await adoptMasterPasswordOf(async () => {
    const remote = await fetchDesktopRemoteBackup();
    if (!remote.hasBackup) throw new Error('no backup');
    return remote.envelope;
  });
  if (!next) return false;
  // The merged vault goes up under the password both computers now share.
  const ok = await desktopCloudSync('merge', { silent: true });
  showToast(ok
    ? '✅ 已改用新的主口令：远程数据已合并，本机保险库已用新主口令重新加密'
    : `⚠️ 已改用新的主口令并合并；上传稍后重试：${lastError || '网络异常'}`);
  return true;
}


// The local copy replaces the remote one without asking (the master password change).
export async function desktopCloudPushOverwrite(options = {}) {
  const ok = await desktopCloudSync('push', { silent: true, ...options });
  if (!ok) {
    const e = new Error(lastError || '网络异常');
    throw e;
  }
  return true;
}

export function getDesktopCloudSyncError() {
  return lastError;
}

// The code of the last failed run's error ('' after a success or a failure without one).
export function getDesktopCloudSyncErrorCode() {
  return lastErrorCode;
}

// --- Directions from the sync dialog ------------------------------------------------------

export async function confirmDesktopDirectionalSync(direction) {
  if (!loggedIn()) {
    showToast('⚠️ 请先登录通行证账号再执行远程同步');
    links.openAuthModal();
    return false;
  }
  if (!state.desktopVaultUnlocked) {
    state.desktopSyncPendingAfterLogin = true;
    showToast('🔒 请先输入或确认主口令解锁保险库，解锁后即可同步');
    closeSyncSettingsModal();
    vaultHooks.showGate();
    return false;
  }
  if (direction === 'push') {
    const items = (state.vaultItems || []).filter((i) => !i.isDeleted).length;
    const p = state.identityPresets || {};
    const ids = (p.emails?.length || 0) + (p.phones?.length || 0) + (p.usernames?.length || 0);
    const yes = await showAppConfirm({
      title: '确认执行：本地同步到远程',
      message: escapeHtml(`本机 ${items} 条有效凭据与 ${ids} 项常用身份将加密上传，并覆盖远程服务器上的现有备份。`),
      confirmText: '确认本地→远程覆盖',
    });
    return yes ? desktopCloudSync('push') : false;
  }
  if (direction === 'pull') {
    const yes = await showAppConfirm({
      title: '确认执行：远程同步到本地',
      message: escapeHtml('将用当前主口令解密远程加密备份，并覆盖本机保险库的全部内容。覆盖前会先把本机密文快照保存到导出 (exports) 目录。'),
      confirmText: '确认远程→本地恢复',
      isDanger: true,
    });
    return yes ? desktopCloudSync('pull') : false;
  }
  return desktopCloudSync('merge');
}

// The three direction cards: the server previewed in the dialog becomes the one in effect.
export async function activateCurrentCloudModeAndSync(direction) {
  const previewed = getInspectedSyncMode();
  const target = SERVER_MODES.includes(previewed) ? previewed : serverModeOfSession();
  if (target === 'self_hosted') {
    const typed = normalizeCloudBase(/** @type {HTMLInputElement | null} */ (byId('selfHostBaseInput'))?.value);
    const base = typed || normalizeCloudBase(getDesktopClientPrefs().selfHostBase);
    if (!base || isOfficialCloudBase(base)) {
      showToast('⚠️ 请先输入并保存自建同步服务器地址');
      return false;
    }
    saveRememberedSelfHostBase(base);
    switchDesktopCloudTargetBase(base);
  }
  setEffectiveSyncMode(target, true);
  return direction === 'push' || direction === 'pull' ? confirmDesktopDirectionalSync(direction) : desktopCloudSync('merge');
}

// --- Remote summary -----------------------------------------------------------------------

function remoteTime(text) {
  if (!text) return '近期';
  const d = new Date(text);
  if (Number.isNaN(d.getTime())) return String(text);
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())} ${pad(d.getHours())}:${pad(d.getMinutes())}`;
}

export function renderDesktopRemoteSummary() {
  const remoteEl = byId('syncRemoteSummary');
  const localEl = byId('syncLocalSummary');
  const lastEl = byId('syncLastSyncLine');
  const s = session();
  const meta = remoteMeta && remoteMeta.base === s.base ? remoteMeta : null;
  if (remoteEl) {
    if (!s.token) remoteEl.textContent = '远程备份状态：登录后可查看云端凭据数量与更新时间';
    else if (!meta) remoteEl.textContent = s.remoteHasBackup ? `☁️ 远程云端：${s.remoteItemCount} 条凭据` : '☁️ 远程云端：状态未知（可点击「刷新云端状态」）';
    else if (!meta.hasBackup) remoteEl.textContent = '☁️ 远程云端：暂无备份密文（可点击下方「本地同步到远程」首次上传）';
    else remoteEl.textContent = `☁️ 远程云端：${meta.itemCount} 条凭据 · ${meta.identityCount} 项身份 · 更新于 ${remoteTime(meta.updatedAt)}`;
  }
  if (localEl) {
    if (!state.desktopVaultUnlocked) localEl.textContent = '本机：已锁定';
    else {
      const p = state.identityPresets || {};
      const ids = (p.emails?.length || 0) + (p.phones?.length || 0) + (p.usernames?.length || 0);
      localEl.textContent = `本机：${(state.vaultItems || []).filter((i) => !i.isDeleted).length} 条凭据 · ${ids} 项常用身份`;
    }
  }
  if (lastEl) lastEl.textContent = s.token && s.lastSyncAt ? `上次同步：${s.lastSyncAt}` : '';
  const liveEl = byId('syncLiveLine');
  if (liveEl) {
    const live = liveSyncState();
    const mode = !s.token ? '' : !live.wanted ? 'off' : live.connected ? 'connected' : live.connecting ? 'connecting' : 'down';
    liveEl.dataset.live = mode;
    liveEl.textContent = {
      '': '',
      off: '实时同步：未开启（开启「自动同步」后，其他设备的更改会自动合并到本机）',
      connected: '🟢 实时同步：已连接，其他设备的更改几秒内自动合并到本机',
      connecting: '实时同步：正在连接服务器…',
      down: '🟠 实时同步：连接中断，正在重连；期间每分钟向服务器检查一次更改',
    }[mode];
    liveEl.classList.toggle('hidden', !s.token);
  }
}

export async function refreshDesktopRemoteMeta(manual = false) {
  const s = session();
  if (!s.token) {
    remoteMeta = null;
    renderDesktopRemoteSummary();
    if (manual) showToast('⚠️ 请先登录通行证账号再查询远程状态');
    return null;
  }
  const base = s.base;
  try {
    const res = await desktopCloudRemote().request(META_PATH);
    const body = res.body;
    if (!res.ok || !isObject(body) || body.success === false || !isObject(body.data)) {
      throw new Error((isObject(body) && body.message) || `服务器返回 ${res.status}`);
    }
    // The session switched servers meanwhile: this answer belongs to the other one.
    if (session() !== s || s.base !== base) return null;
    const d = body.data;
    remoteMeta = {
      base,
      hasBackup: d.hasBackup === true,
      itemCount: Number(d.itemCount) || 0,
      identityCount: Number(d.identityCount) || 0,
      updatedAt: typeof d.updatedAt === 'string' ? d.updatedAt : '',
    };
    s.remoteHasBackup = remoteMeta.hasBackup;
    s.remoteItemCount = remoteMeta.itemCount;
    if (!s.email && typeof d.email === 'string' && d.email) s.email = d.email;
    await saveDesktopCloudSession();
    renderDesktopRemoteSummary();
    if (manual) showToast('✅ 已刷新远程服务器备份状态');
    return remoteMeta;
  } catch (e) {
    renderDesktopRemoteSummary();
    if (manual) showToast(`⚠️ 查询远程状态失败：${errorText(e)}`);
    return null;
  }
}

// A session restored at start-up with no vault on this computer: ask the server whether the
// account has a backup, so the lock screen can offer to open it.
export async function probeRemoteBackupForGate(timeoutMs = 4000) {
  if (!loggedIn() || state.desktopPendingEnvelope || !SERVER_MODES.includes(getEffectiveSyncMode())) return false;
  const probe = refreshDesktopRemoteMeta(false);
  const late = new Promise((resolve) => { setTimeout(() => resolve(null), timeoutMs); });
  const meta = await Promise.race([probe, late]);
  return !!meta?.hasBackup;
}

// Logging out of a server account (the account menu calls this once the session is cleared):
// no sync may follow, and a server mode falls back to local only.
export function afterDesktopCloudLogout() {
  cancelDesktopCloudSync();
  clearDesktopCloudSyncFailure();
  remoteMeta = null;
  known = { session: null, sha: '' };
  if (SERVER_MODES.includes(getEffectiveSyncMode())) setEffectiveSyncMode('pure_local', true);
  superviseLiveSync();
  renderDesktopRemoteSummary();
}

export function init() {
  provideLinks({ desktopCloudSync, refreshDesktopRemoteMeta, renderDesktopRemoteSummary });
  // A lock drops what this feature holds and closes its dialogs.
  onLock(({ wasUnlocked }) => { if (wasUnlocked) cancelDesktopCloudSync(); });
  registerVaultHooks({ saved: scheduleDesktopCloudSync, probeRemoteBackup: probeRemoteBackupForGate });
  // Told by the server of another device's change: the silent merge of an automatic sync.
  initLiveSync({
    wanted: () => loggedIn() && SERVER_MODES.includes(getEffectiveSyncMode()) && getDesktopClientPrefs().autoCloudSync !== false,
    session,
    knownSha: knownRemoteSha,
    failedRunWaiting: () => retryTimer !== null,
    merge: () => desktopCloudSync('merge', { silent: true }),
    request: (path) => desktopCloudRemote().request(path),
    editorOpen: isItemEditorOpen,
    changed: renderDesktopRemoteSummary,
  });
  // Family keys are sealed under the master password too: an adopted one re-seals them.
  onMasterPasswordAdopted((old, next) => (loggedIn() ? resealDesktopFamilyIdentity(old, next) : null));
  expose({
    desktopCloudSync, scheduleDesktopCloudSync, cancelDesktopCloudSync, desktopCloudPushOverwrite,
    getDesktopCloudSyncFailure, isDesktopCloudRetryScheduled, showDesktopCloudSyncFailure, adoptRemoteMasterPassword,
    fetchDesktopRemoteBackup, confirmDesktopDirectionalSync, activateCurrentCloudModeAndSync,
    refreshDesktopRemoteMeta, desktopCloudRemote, afterDesktopCloudLogout, isDesktopCloudSyncScheduled,
    absorbDesktopCloudAndItemIdentities, liveSyncState, superviseLiveSync, whenDesktopCloudSyncIdle,
    CLOUD_SYNC_DELAY_MS,
  });
  registerActions({
    cloudSyncDirection: (el) => activateCurrentCloudModeAndSync(el.dataset.direction || 'merge'),
    refreshDesktopRemoteMeta: () => refreshDesktopRemoteMeta(true),
    adoptRemoteMasterPassword: (el) => {
      // Leaves the question it was asked in, then asks for the password.
      if (!document.getElementById('appConfirmModal')?.classList.contains('hidden')) document.getElementById('appConfirmCancelBtn')?.click();
      adoptRemoteMasterPassword(el.dataset.source || 'server');
    },
  });
}
