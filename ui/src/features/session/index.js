// Client preferences, the cloud session of this program copy and their persistence
// (the host's session file inside the shell, Web Storage in a browser preview).
import { expose } from '../../app/expose.js';
import { links } from '../../app/links.js';
import { registerVaultHooks } from '../../vault/hooks.js';
import { state } from '../../app/state.js';
import { isDesktopHost, invokeHost, serverFetch } from '../../app/host.js';
import { getBuildSetting } from '../../app/build-settings.js';
import { showToast } from '../../app/toast.js';
import { detectCloudDriveLabel } from './drive-label.js';

export { detectCloudDriveLabel };

import { readStored, writeStored, readStoredJson } from '../../app/storage.js';
import { isObject, core } from '../../app/util.js';

export const VALID_SYNC_MODES = ['pure_local', 'official_cloud', 'self_hosted', 'cloud_drive'];
const AVATAR_COLORS = ['emerald', 'blue', 'indigo', 'amber', 'rose'];
const MAX_SAVED_ACCOUNTS = 8;

const LS = {
  autoLock: 'tarnwick_auto_lock_minutes',
  lockOnMin: 'tarnwick_lock_on_minimize',
  twoFa: 'tarnwick_enable_2fa_audit',
  syncMode: 'tarnwick_sync_mode',
  mirror: 'tarnwick_mirror_path',
  selfHost: 'tarnwick_selfhost_base',
  autoCloud: 'tarnwick_auto_cloud_sync',
  autoMirror: 'tarnwick_auto_mirror_sync',
  session: 'tarnwick_cloud_session',
  sessionsMap: 'tarnwick_cloud_sessions_map',
};


// --- Base addresses -------------------------------------------------------------------

export function normalizeCloudBase(text) {
  const t = String(text ?? '').trim().replace(/\/+$/, '');
  return /^https?:\/\/[^\s/]/i.test(t) ? t : '';
}

export function getOfficialCloudBase() {
  return normalizeCloudBase(getBuildSetting('SERVER_BASE'));
}

function hostOf(base) {
  return base.replace(/^https?:\/\//i, '').split(/[/?#]/)[0].replace(/:\d+$/, '').toLowerCase();
}

export function getOfficialCloudHost() {
  return hostOf(getOfficialCloudBase());
}

export function isOfficialCloudBase(base) {
  const b = normalizeCloudBase(base);
  if (!b) return true;
  const official = getOfficialCloudHost();
  const h = hostOf(b);
  return h === official || h === `www.${official}`;
}

// --- Records --------------------------------------------------------------------------

export function createDefaultClientPrefs() {
  return {
    syncMode: 'pure_local', mirrorPath: '', selfHostBase: '', autoCloudSync: true, autoMirrorSync: true,
    autoLockMinutes: 5, lockOnMinimize: false, enable2faAudit: false, sessionsMap: {}, savedAccounts: [],
  };
}

export function createEmptyCloudSession(base = getOfficialCloudBase(), avatarColor = 'emerald') {
  return {
    base: normalizeCloudBase(base) || getOfficialCloudBase(), token: '', username: '', nickname: '', email: '',
    phone: '', bio: '', avatarColor: AVATAR_COLORS.includes(avatarColor) ? avatarColor : 'emerald', account: '',
    authMode: '', lastSyncAt: '', remoteHasBackup: false, remoteItemCount: 0,
  };
}

function restoreCloudSession(raw) {
  const s = createEmptyCloudSession();
  if (!isObject(raw)) return s;
  for (const k of ['token', 'username', 'nickname', 'email', 'phone', 'bio', 'account', 'authMode', 'lastSyncAt']) {
    if (typeof raw[k] === 'string') s[k] = raw[k];
  }
  s.base = normalizeCloudBase(raw.base) || getOfficialCloudBase();
  if (AVATAR_COLORS.includes(raw.avatarColor)) s.avatarColor = raw.avatarColor;
  s.remoteHasBackup = raw.remoteHasBackup === true;
  s.remoteItemCount = Number.isFinite(Number(raw.remoteItemCount)) ? Number(raw.remoteItemCount) : 0;
  return s;
}

function prefs() {
  if (!state.desktopClientPrefs) state.desktopClientPrefs = createDefaultClientPrefs();
  return state.desktopClientPrefs;
}
function session() {
  if (!state.desktopCloudSession) state.desktopCloudSession = createEmptyCloudSession();
  return state.desktopCloudSession;
}

export function isDesktopCloudLoggedIn() {
  return !!session().token;
}

// --- Lock preferences -----------------------------------------------------------------

// 0 stays 0; missing or empty gives 5; any other finite number >= 0 is kept; else 5.
export function normalizeAutoLockMinutes(value) {
  if (value === null || value === undefined) return 5;
  if (typeof value === 'string' && value.trim() === '') return 5;
  const n = typeof value === 'number' ? value : Number(value);
  return Number.isFinite(n) && n >= 0 ? n : 5;
}

function flagOf(text, fallback = false) {
  if (text === null || text === undefined) return fallback;
  return text === '1' || text === 'true';
}

function readLockFallbacks() {
  return {
    autoLockMinutes: normalizeAutoLockMinutes(readStored(LS.autoLock)),
    lockOnMinimize: flagOf(readStored(LS.lockOnMin)),
    enable2faAudit: flagOf(readStored(LS.twoFa)),
  };
}

function writeLockFallbacks() {
  const p = prefs();
  writeStored(LS.autoLock, String(p.autoLockMinutes));
  writeStored(LS.lockOnMin, p.lockOnMinimize ? '1' : '0');
  writeStored(LS.twoFa, p.enable2faAudit ? '1' : '0');
}

// --- Effective mode -------------------------------------------------------------------

export function getEffectiveSyncMode() {
  const p = prefs();
  if (VALID_SYNC_MODES.includes(p.syncMode)) return p.syncMode;
  const s = session();
  if (s.token) return isOfficialCloudBase(s.base) ? 'official_cloud' : 'self_hosted';
  if (p.mirrorPath) return 'cloud_drive';
  return 'pure_local';
}

// The mirror folder a save should also write, or null.
export function getDesktopMirrorDirForSave() {
  const p = prefs();
  return getEffectiveSyncMode() === 'cloud_drive' && p.autoMirrorSync && p.mirrorPath ? p.mirrorPath : null;
}

export function switchDesktopCloudTargetBase(base) {
  const p = prefs();
  const cur = session();
  const curBase = normalizeCloudBase(cur.base) || getOfficialCloudBase();
  const target = normalizeCloudBase(base) || getOfficialCloudBase();
  p.sessionsMap = isObject(p.sessionsMap) ? p.sessionsMap : {};
  p.sessionsMap[curBase] = { ...cur, base: curBase };
  if (target === curBase) return session();
  const stored = p.sessionsMap[target];
  state.desktopCloudSession = isObject(stored)
    ? { ...createEmptyCloudSession(target), ...restoreCloudSession(stored), base: target }
    : createEmptyCloudSession(target, cur.avatarColor);
  return state.desktopCloudSession;
}

export function setEffectiveSyncMode(mode, silent = false) {
  if (!VALID_SYNC_MODES.includes(mode)) return false;
  const opts = isObject(silent) ? silent : { silent };
  const p = prefs();
  if (mode === 'official_cloud') switchDesktopCloudTargetBase(getOfficialCloudBase());
  if (mode === 'self_hosted' && normalizeCloudBase(p.selfHostBase)) switchDesktopCloudTargetBase(p.selfHostBase);
  p.syncMode = mode;
  saveDesktopClientSession();
  links.refreshDesktopAccountIndicators();
  if (!opts.silent) {
    if (mode === 'pure_local') showToast('🛡️ 已切换生效模式：纯本地模式（仅加密保存在本机）');
    else if (mode === 'official_cloud') showToast(`☁️ 已切换生效模式：Tessik官方服务器（${getOfficialCloudHost()}）`);
    else if (mode === 'self_hosted') showToast(`🏢 已切换生效模式：自建服务器 (${session().base})`);
    else {
      const label = detectCloudDriveLabel(p.mirrorPath) || p.mirrorPath || '网盘镜像';
      showToast(`📂 已切换生效模式：${label}`);
    }
  }
  return true;
}

// --- Persistence ----------------------------------------------------------------------

export function buildClientSessionJson() {
  const p = prefs();
  const s = session();
  const remember = state.rememberMe !== false;
  let mode = getEffectiveSyncMode();
  if (!remember && mode !== 'cloud_drive') mode = 'pure_local';
  const copy = (x) => JSON.parse(JSON.stringify(x));
  const record = {
    schema: 1,
    exeInstanceId: state.exeInstanceId || '',
    rememberMe: remember,
    expiresAt: Number(state.expiresAt) || 0,
    syncMode: mode,
    mirrorPath: p.mirrorPath || '',
    selfHostBase: p.selfHostBase || '',
    autoCloudSync: p.autoCloudSync !== false,
    autoMirrorSync: p.autoMirrorSync !== false,
    lockOnMinimize: !!p.lockOnMinimize,
    enable2faAudit: !!p.enable2faAudit,
    autoLockMinutes: normalizeAutoLockMinutes(p.autoLockMinutes),
    cloud: { ...copy(s), token: remember ? s.token : '' },
    sessionsMap: remember ? copy(isObject(p.sessionsMap) ? p.sessionsMap : {}) : {},
    savedAccounts: copy((Array.isArray(p.savedAccounts) ? p.savedAccounts : []).slice(0, MAX_SAVED_ACCOUNTS)),
  };
  return JSON.stringify(record, null, 2);
}

// Writes the session file (or its Web Storage stand-in); failures are ignored.
export async function saveDesktopClientSession() {
  writeLockFallbacks();
  if (isDesktopHost()) {
    try {
      await invokeHost('save_client_session_json', { sessionJson: buildClientSessionJson() });
    } catch { /* a lost preference write is not worth interrupting the user */ }
    return;
  }
  const p = prefs();
  const remember = state.rememberMe !== false;
  const s = session();
  writeStored(LS.syncMode, getEffectiveSyncMode());
  writeStored(LS.mirror, p.mirrorPath || '');
  writeStored(LS.selfHost, p.selfHostBase || '');
  writeStored(LS.autoCloud, p.autoCloudSync !== false ? '1' : '0');
  writeStored(LS.autoMirror, p.autoMirrorSync !== false ? '1' : '0');
  writeStored(LS.session, JSON.stringify({ ...s, token: remember ? s.token : '' }));
  writeStored(LS.sessionsMap, JSON.stringify(remember ? p.sessionsMap || {} : {}));
}

export async function saveDesktopCloudSession() {
  const s = session();
  if (s.token) links.rememberDesktopSavedAccount(s);
  const p = prefs();
  p.sessionsMap = isObject(p.sessionsMap) ? p.sessionsMap : {};
  p.sessionsMap[normalizeCloudBase(s.base) || getOfficialCloudBase()] = { ...s };
  await saveDesktopClientSession();
  links.refreshDesktopAccountIndicators();
}


// Restores preferences and the session from a parsed record (file or Web Storage form).
function applyStoredClientSession(stored, instanceId) {
  const fallbacks = readLockFallbacks();
  const p = createDefaultClientPrefs();
  const file = isObject(stored) ? stored : null;
  p.autoLockMinutes = file && 'autoLockMinutes' in file ? normalizeAutoLockMinutes(file.autoLockMinutes) : fallbacks.autoLockMinutes;
  p.lockOnMinimize = file && typeof file.lockOnMinimize === 'boolean' ? file.lockOnMinimize : fallbacks.lockOnMinimize;
  p.enable2faAudit = file && typeof file.enable2faAudit === 'boolean' ? file.enable2faAudit : fallbacks.enable2faAudit;
  state.desktopClientPrefs = p;
  state.desktopCloudSession = createEmptyCloudSession();
  state.rememberMe = true;
  state.expiresAt = 0;
  const sameCopy = file && typeof file.exeInstanceId === 'string' && file.exeInstanceId !== '' && instanceId && file.exeInstanceId === instanceId;
  if (!sameCopy) {
    writeLockFallbacks();
    return;
  }
  p.mirrorPath = typeof file.mirrorPath === 'string' ? file.mirrorPath : '';
  p.selfHostBase = normalizeCloudBase(file.selfHostBase);
  p.autoCloudSync = file.autoCloudSync !== false;
  p.autoMirrorSync = file.autoMirrorSync !== false;
  p.sessionsMap = isObject(file.sessionsMap) ? file.sessionsMap : {};
  p.savedAccounts = Array.isArray(file.savedAccounts) ? file.savedAccounts.filter(isObject).slice(0, MAX_SAVED_ACCOUNTS) : [];
  writeLockFallbacks();
  state.rememberMe = file.rememberMe !== false;
  state.expiresAt = Number(file.expiresAt) || 0;
  const mayRestore = state.rememberMe && (state.expiresAt === 0 || state.expiresAt > Date.now());
  if (mayRestore && isObject(file.cloud) && typeof file.cloud.token === 'string' && file.cloud.token) {
    state.desktopCloudSession = restoreCloudSession(file.cloud);
    p.syncMode = VALID_SYNC_MODES.includes(file.syncMode) ? file.syncMode
      : (isOfficialCloudBase(state.desktopCloudSession.base) ? 'official_cloud' : 'self_hosted');
  } else {
    p.sessionsMap = {};
    p.syncMode = file.syncMode === 'cloud_drive' && p.mirrorPath ? 'cloud_drive' : 'pure_local';
  }
}

export async function loadDesktopClientSessionFromExeDir(instanceId) {
  state.exeInstanceId = typeof instanceId === 'string' ? instanceId : '';
  let parsed = null;
  try {
    const text = await invokeHost('load_client_session_json', {});
    if (typeof text === 'string' && text.trim()) parsed = JSON.parse(text);
    else if (isObject(text)) parsed = text;
  } catch { /* unreadable or foreign: start logged out */ }
  applyStoredClientSession(parsed, state.exeInstanceId);
  links.refreshDesktopAccountIndicators();
}

// Browser preview: the same record assembled from its Web Storage stand-ins.
export function loadDesktopClientSessionFromWebStorage() {
  const parse = (k) => readStoredJson(k, null);
  const cloud = parse(LS.session);
  const record = {
    exeInstanceId: 'browser-preview',
    rememberMe: true,
    expiresAt: 0,
    syncMode: readStored(LS.syncMode) || '',
    mirrorPath: readStored(LS.mirror) || '',
    selfHostBase: readStored(LS.selfHost) || '',
    autoCloudSync: readStored(LS.autoCloud) !== '0',
    autoMirrorSync: readStored(LS.autoMirror) !== '0',
    cloud,
    sessionsMap: parse(LS.sessionsMap) || {},
    savedAccounts: [],
  };
  // Lock preferences in preview live only in their Web Storage keys.
  applyStoredClientSession({ ...record }, 'browser-preview');
  const fb = readLockFallbacks();
  Object.assign(prefs(), fb);
  links.refreshDesktopAccountIndicators();
}

// --- Preference setters ---------------------------------------------------------------

export function toggleDesktopAutoCloudSync(on) {
  prefs().autoCloudSync = !!on;
  saveDesktopClientSession();
  showToast(on ? '⚡ 已开启保存后自动加密同步' : '⏸️ 已关闭自动同步，可随时手动同步');
}

export function toggleDesktopAutoMirrorSync(on) {
  prefs().autoMirrorSync = !!on;
  saveDesktopClientSession();
  showToast(on ? '⚡ 已开启保存后自动同步写入网盘目录' : '⏸️ 已改为手动同步至网盘目录');
}

export function saveDesktopMirrorPath(folder, activate = false) {
  prefs().mirrorPath = String(folder ?? '').trim();
  if (activate && prefs().mirrorPath) prefs().syncMode = 'cloud_drive';
  saveDesktopClientSession();
  links.refreshDesktopAccountIndicators();
}

export function saveRememberedSelfHostBase(base) {
  const b = normalizeCloudBase(base);
  if (!b || isOfficialCloudBase(b)) return false;
  prefs().selfHostBase = b;
  saveDesktopClientSession();
  return true;
}

export function getDesktopClientPrefs() {
  return prefs();
}
export function getDesktopCloudSession() {
  return session();
}

export function init() {
  prefs();
  session();
  registerVaultHooks({
    loadHostSession: loadDesktopClientSessionFromExeDir, loadWebSession: loadDesktopClientSessionFromWebStorage,
    mirrorDirForSave: getDesktopMirrorDirForSave,
  });
  expose({
    VALID_SYNC_MODES, normalizeCloudBase, getOfficialCloudBase, getOfficialCloudHost, isOfficialCloudBase,
    createDefaultClientPrefs, createEmptyCloudSession, isDesktopCloudLoggedIn, normalizeAutoLockMinutes,
    getEffectiveSyncMode, setEffectiveSyncMode, switchDesktopCloudTargetBase, getDesktopMirrorDirForSave,
    buildClientSessionJson, saveDesktopClientSession, saveDesktopCloudSession, loadDesktopClientSessionFromExeDir,
    loadDesktopClientSessionFromWebStorage, toggleDesktopAutoCloudSync, toggleDesktopAutoMirrorSync,
    saveDesktopMirrorPath, saveRememberedSelfHostBase, getDesktopClientPrefs, getDesktopCloudSession, desktopCloudRequest,
  });
}

// --- Requests to the sync server of the signed-in account -------------------------------
// Through the vault core's wrapper. A 401 signs out the login that made the request, and only that one.
export const sessionBase = (s = getDesktopCloudSession()) => normalizeCloudBase(s?.base) || getOfficialCloudBase();

// A 401 ends the login that made the request, and only that one: a switch of account while the
// request was under way must not log the new account out.
export function expireToken(token) {
  const s = getDesktopCloudSession();
  if (token && s.token === token) s.token = '';
  const p = getDesktopClientPrefs();
  for (const entry of Array.isArray(p.savedAccounts) ? p.savedAccounts : []) {
    if (token && entry.token === token) {
      entry.token = '';
      entry.expiresAt = 0;
    }
  }
  for (const copy of Object.values(p.sessionsMap || {})) {
    if (copy && token && copy.token === token) copy.token = '';
  }
  return saveDesktopClientSession().finally(links.refreshDesktopAccountIndicators);
}

/**
 * One request to `base` (default: the session's server) → { status, ok, body }.
 * `auth` false sends no token and never treats a 401 as an expired login.
 * @param {string} path
 * @param {{ method?: string, body?: any, auth?: boolean, base?: string, token?: string }} [options]
 */
export function cloudRequest(path, { method, body, auth, base, token } = {}) {
  const s = getDesktopCloudSession();
  const target = base || sessionBase(s);
  const tok = auth === false ? '' : (token ?? s.token);
  const request = core().createCloudRequest({
    base: target, token: tok, fetch: serverFetch, onAuthExpired: () => expireToken(tok),
  });
  return request(path, { method, body, auth });
}

export const messageOf = (body) => (body && typeof body.message === 'string' ? body.message : '');
export const dataOf = (body) => (body && body.data && typeof body.data === 'object' && !Array.isArray(body.data) ? body.data : null);
export const isAuthExpired = (err) => err?.code === 'AUTH_EXPIRED';

/**
 * The session's server with the session's token → { status, ok, body }.
 * @param {string} path
 * @param {{ method?: string, body?: any }} [options]
 */
export function desktopCloudRequest(path, options = {}) {
  return cloudRequest(path, options);
}

// The strict call (family sharing, emergency access): → `data`, or throws with the status.
export function desktopCloudApi(method, path, body) {
  return core().createStrictApi(desktopCloudRequest)(method, path, body);
}
