// Logging in, registering, switching to a remembered account and logging out: what happens to
// the session, the mode in effect and the vault around each of them.
import { state } from '../../app/state.js';
import { links } from '../../app/links.js';
import { core, errorText } from '../../app/util.js';
import { escapeHtml } from '../../app/dom.js';
import { desktopCloudSync, afterDesktopCloudLogout } from '../cloud-sync/index.js';
import { showToast } from '../../app/toast.js';
import { showAppConfirm } from '../../app/dialogs.js';
import {
  getDesktopCloudSession, getDesktopClientPrefs, getEffectiveSyncMode, normalizeCloudBase, getOfficialCloudBase,
  isOfficialCloudBase, createEmptyCloudSession, switchDesktopCloudTargetBase, setEffectiveSyncMode,
  saveRememberedSelfHostBase, saveDesktopCloudSession, saveDesktopClientSession,
} from '../session/index.js';
import { refreshDesktopAccountIndicators, closeSyncSettingsModal } from '../sync/index.js';
import { setAppMode } from '../../app/view.js';
import { showDesktopGate, lockDesktopVaultNow } from '../lock/index.js';
import { persistDesktopVaultStrict } from '../../vault/save-queue.js';
import { normalizeDesktopIdentityPresets } from '../identities/index.js';
import { changed } from '../../app/notify.js';
import { cloudRequest, dataOf, messageOf } from './cloud.js';
import {
  rememberDesktopSavedAccount, findSavedAccount, desktopAccountKey, sessionKey, hasUsableToken, validColor,
  displayNameOf, SESSION_DAYS_MS,
} from './accounts.js';

const AUTH_PATHS = { login: '/api/v1/vault/auth/login', register: '/api/v1/vault/auth/register' };
const str = (v) => (typeof v === 'string' ? v : '');

// The base of a remembered account chosen without a usable token: the next login goes there.
let pendingLoginBase = '';
export function setPendingLoginBase(base) {
  pendingLoginBase = normalizeCloudBase(base);
}

// Makes the mode in effect the server mode of `base` (a self-hosted base is remembered).
function useServerModeOf(base) {
  if (isOfficialCloudBase(base)) {
    setEffectiveSyncMode('official_cloud', true);
  } else {
    saveRememberedSelfHostBase(base);
    setEffectiveSyncMode('self_hosted', true);
  }
}

/**
 * Logs in or registers at the session's server (or at the base of a remembered account chosen
 * for this login). Nothing of the current session changes unless the server accepts.
 * @param {'login'|'register'} kind
 * @param {{account?: string, password: string, email?: string, nickname?: string, phone?: string,
 *   remember?: boolean, expiresAt?: number}} input
 */
export async function desktopCloudAuth(kind, input) {
  const fallback = kind === 'register' ? '注册失败' : '登录失败';
  const current = getDesktopCloudSession();
  const target = pendingLoginBase || normalizeCloudBase(current.base) || getOfficialCloudBase();
  const account = str(input.account).trim();
  const email = str(input.email).trim() || (account.includes('@') ? account : '');
  const body = kind === 'register'
    ? { username: account, email, password: input.password, nickname: str(input.nickname).trim() || account, phone: str(input.phone).trim() }
    : { username: account, password: input.password };
  const res = await cloudRequest(AUTH_PATHS[kind], { method: 'POST', body, auth: false, base: target });
  const data = dataOf(res.body);
  if (!res.ok || res.body?.success === false || !data || typeof data.token !== 'string' || !data.token) {
    throw new Error(messageOf(res.body) || fallback);
  }

  // Accepted: the session of the target server becomes this account.
  if (target !== (normalizeCloudBase(current.base) || getOfficialCloudBase())) switchDesktopCloudTargetBase(target);
  const username = str(data.username) || account;
  const prev = findSavedAccount(desktopAccountKey(target, username, account)) || {};
  const pick = (...vals) => vals.map(str).find((v) => v) || '';
  const s = createEmptyCloudSession(target);
  Object.assign(s, {
    base: target,
    token: data.token,
    account,
    username,
    nickname: pick(data.nickname, data.realName, input.nickname, prev.nickname),
    email: pick(data.email, email, prev.email),
    phone: pick(data.phone, data.mobile, input.phone, prev.phone),
    bio: pick(data.bio, prev.bio),
    avatarColor: validColor(data.avatarColor) || validColor(prev.avatarColor) || 'emerald',
    authMode: str(data.authMode),
    lastSyncAt: '',
    remoteHasBackup: false,
    remoteItemCount: 0,
  });
  state.desktopCloudSession = s;
  state.rememberMe = input.remember !== false;
  state.expiresAt = state.rememberMe ? (Number(input.expiresAt) || Date.now() + SESSION_DAYS_MS) : 0;
  pendingLoginBase = '';
  rememberDesktopSavedAccount(s);
  useServerModeOf(target);

  // What the server holds for this account decides the lock screen's next step.
  try {
    const meta = await cloudRequest('/api/v1/vault/backup?metaOnly=1');
    const m = meta.ok ? dataOf(meta.body) : null;
    if (m && state.desktopCloudSession === s) {
      s.remoteHasBackup = m.hasBackup === true;
      s.remoteItemCount = Number(m.itemCount) || 0;
      if (!s.email && str(m.email)) s.email = m.email;
    }
  } catch { /* the summary is a hint only */ }
  await saveDesktopCloudSession();
  links.fetchDesktopRemoteProfile({ quiet: true }).catch(() => {});
  absorbAccountIdentity(s);
  return s;
}

// The account's own e-mail, phone and name join the identity presets of an open vault.
function absorbAccountIdentity(s) {
  if (!state.desktopVaultUnlocked || !core().absorbAuthIdentity) return;
  try {
    const r = core().absorbAuthIdentity(state.identityPresets, s, '云端通行证');
    if (Number(r?.addedCount ?? r?.added ?? 0) <= 0) return;
    state.identityPresets = normalizeDesktopIdentityPresets(r.presets);
    changed('identities');
    persistDesktopVaultStrict({ holdSync: true }).catch((e) => showToast(`⚠️ 保险库保存失败：${errorText(e)}`));
  } catch { /* absorption is a convenience */ }
}

const liveItemCount = () => (state.vaultItems || []).filter((i) => !i.isDeleted).length;

/**
 * After a login, a registration or a switch: back to the vault, then sync (unlocked) or ask
 * for the master password and sync after it (locked).
 * @param {{kind?: 'login'|'register'|'switch', name?: string}} [options]
 */
export async function handlePostAccountAuthOrSwitch(options = {}) {
  const kind = options.kind || 'login';
  const name = options.name || displayNameOf(getDesktopCloudSession());
  setAppMode('vault', { skipGate: true });
  refreshDesktopAccountIndicators();
  if (state.desktopVaultUnlocked) {
    if (kind === 'switch' && liveItemCount() > 0) {
      const merge = await showAppConfirm({
        title: `已切换至账号：${name}`,
        message: `本机保险库中仍有 ${liveItemCount()} 条凭据。立即双向合并会把它们与账号 <b>${escapeHtml(name)}</b> 的云端数据合并，上一个账号的凭据也会混入该账号。`
          + '<br>如需用云端数据替换本机，请在「同步设置」中选择「远程同步到本地」。',
        confirmText: '立即双向合并同步',
        cancelText: '暂不合并',
      });
      if (merge) desktopCloudSync('merge');
      else showToast(`✅ 已切换至账号：${name}（可在「同步设置」中手动选择同步方向）`);
      return;
    }
    if (kind === 'switch') showToast(`✅ 已切换至账号：${name}，正在加密同步...`);
    else if (kind === 'register') showToast('✅ 账号已创建并登录，正在同步...');
    else showToast('✅ 登录成功，正在加密同步...');
    desktopCloudSync('merge');
    return;
  }
  state.desktopSyncPendingAfterLogin = true;
  const s = getDesktopCloudSession();
  if (kind === 'switch') showToast(`✅ 已切换至账号：${name}！请输入主口令解锁后同步云端数据`);
  else if (!state.desktopPendingEnvelope && !s.remoteHasBackup) showToast('✅ 登录成功！首次使用已为您生成 64 位高强度口令，可直接确认或编辑修改');
  else showToast('✅ 登录成功！请输入主口令解锁后自动同步云端数据');
  showDesktopGate({ afterCloudAuth: true });
}

/**
 * Makes a remembered account with a usable token the session, without a password.
 * → false when the entry cannot be used that way.
 */
export async function switchToSavedAccount(key) {
  const entry = findSavedAccount(key);
  if (!entry || !hasUsableToken(entry)) return false;
  const current = getDesktopCloudSession();
  if (current.token) rememberDesktopSavedAccount(current);
  const base = normalizeCloudBase(entry.base) || getOfficialCloudBase();
  switchDesktopCloudTargetBase(base);
  const s = createEmptyCloudSession(base);
  for (const f of ['token', 'username', 'account', 'nickname', 'email', 'phone', 'bio']) s[f] = str(entry[f]);
  s.avatarColor = validColor(entry.avatarColor) || 'emerald';
  state.desktopCloudSession = s;
  state.rememberMe = true;
  state.expiresAt = Number(entry.expiresAt) || Date.now() + SESSION_DAYS_MS;
  useServerModeOf(base);
  await saveDesktopCloudSession();
  links.fetchDesktopRemoteProfile({ quiet: true }).catch(() => {});
  return true;
}

// --- Logout ------------------------------------------------------------------------------

const LOGOUT_LOCK_ID = 'accountLogoutAlsoLock';

export async function confirmDesktopCloudLogout() {
  if (!getDesktopCloudSession().token) {
    showToast('当前尚未登录云端账号');
    return false;
  }
  const unlocked = state.desktopVaultUnlocked;
  const ok = await showAppConfirm({
    title: '确认退出当前账号',
    message: `退出账号 <b>${escapeHtml(displayNameOf(getDesktopCloudSession()))}</b> 后，同步模式将恢复为纯本地模式；本机的加密保险库会完整保留，随时可以重新登录继续同步。`,
    details: unlocked
      ? `<label class="inline-flex items-center gap-1.5 text-xs"><input id="${LOGOUT_LOCK_ID}" type="checkbox" checked>退出登录时同时锁定本机密码保险库（推荐）</label>`
      : '',
    confirmText: '退出登录',
  });
  if (!ok) return false;
  const lock = unlocked && !!document.getElementById(LOGOUT_LOCK_ID)?.checked;
  return desktopCloudLogout({ lock });
}

/** @param {{lock?: boolean}} [options] */
export async function desktopCloudLogout(options = {}) {
  const s = getDesktopCloudSession();
  if (!s.token) {
    showToast('当前尚未登录云端账号');
    return false;
  }
  const p = getDesktopClientPrefs();
  const base = normalizeCloudBase(s.base) || getOfficialCloudBase();
  // The server ends the token too; logging out here does not wait for it or depend on it.
  cloudRequest('/api/v1/vault/auth/logout', { method: 'POST', base, token: s.token }).catch(() => {});
  const entry = findSavedAccount(sessionKey(s));
  if (entry) {
    entry.token = '';
    entry.expiresAt = 0;
  }
  if (p.sessionsMap && typeof p.sessionsMap === 'object') delete p.sessionsMap[base];
  state.desktopCloudSession = createEmptyCloudSession(base, s.avatarColor);
  state.desktopSyncPendingAfterLogin = false;
  afterDesktopCloudLogout();
  if (getEffectiveSyncMode() === 'official_cloud' || getEffectiveSyncMode() === 'self_hosted') p.syncMode = 'pure_local';
  closeOpenAccountViews();
  if (options.lock && state.desktopVaultUnlocked) lockDesktopVaultNow({ silent: true });
  await saveDesktopClientSession();
  refreshDesktopAccountIndicators();
  showToast(options.lock
    ? '🚪 已退出登录并锁定本机密码保险库（本机加密数据完好保留）'
    : '🚪 已退出当前账号，已切换为纯本地离线模式（本机数据完好保留）');
  return true;
}

// Set by the feature's face: closes its menu and dialog.
let closeAccountViews = () => {};
export function setAccountViewsCloser(fn) {
  closeAccountViews = fn;
}
function closeOpenAccountViews() {
  closeAccountViews();
  links.closeDesktopUserProfileModal();
  const sync = document.getElementById('syncSettingsModal');
  if (sync && !sync.classList.contains('hidden')) closeSyncSettingsModal();
}
