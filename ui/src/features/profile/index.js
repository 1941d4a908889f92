// The profile dialog (nickname, e-mail, phone, bio, avatar colour) and the change of the sync
// account's password. The profile lives on the server when it supports profiles, in the
// session and in the encrypted vault document, so a server without profiles loses nothing.
import { expose } from '../../app/expose.js';
import { provideLinks } from '../../app/links.js';
import { registerActions } from '../../app/actions.js';
import { state } from '../../app/state.js';
import { byId, escapeHtml, escapeAttr, hideDialog, showDialog } from '../../app/dom.js';
import { errorText } from '../../app/util.js';
import { showToast } from '../../app/toast.js';
import {
  getDesktopCloudSession, getEffectiveSyncMode, isOfficialCloudBase, saveDesktopCloudSession,
} from '../session/index.js';
import { SYNC_MODES } from '../sync/index.js';
import { persistDesktopVaultReported } from '../../vault/save-queue.js';
import { changed } from '../../app/notify.js';
import { openIdentityPresetsManagerFromModal } from '../identities/index.js';
import {
  cloudRequest, dataOf, messageOf, isAuthExpired, sessionBase, openAuthModal, confirmDesktopCloudLogout,
  addAccountIdentityPresets, getDesktopAccountDisplayName, AVATAR_COLORS, avatarClass, avatarLetter, validColor,
} from '../account/index.js';

const PROFILE_PATH = '/api/v1/vault/auth/profile';
const PASSWORD_PATH = '/api/v1/vault/auth/password';
export const PROFILE_LIMITS = Object.freeze({ nickname: 64, email: 128, phone: 32, bio: 240 });
const FIELDS = { nickname: 'profileNicknameInput', email: 'profileEmailInput', phone: 'profilePhoneInput', bio: 'profileBioInput' };
// 64 characters without look-alikes, so one random byte modulo 64 picks each uniformly.
const PWD_ALPHABET = 'ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789!@#$%&*';

let selectedColor = 'emerald';
let remoteSummaryText = '';
let busy = false;
// Fields the user changed since the dialog was filled: a late server answer leaves them alone.
const touched = new Set();

const modal = () => byId('desktopUserProfileModal');
const isOpen = () => !!modal() && !modal().classList.contains('hidden');
const str = (v) => (typeof v === 'string' ? v : '');
const modeLabel = (id) => (SYNC_MODES.find((m) => m.id === id) || SYNC_MODES[0]).label;

/** @param {'basic'|'security'} [tab] */
export function openDesktopUserProfileModal(tab = 'basic') {
  if (!getDesktopCloudSession().token) {
    showToast('⚠️ 请先登录通行证账号后再查看或编辑个人信息');
    openAuthModal('login');
    return false;
  }
  const m = modal();
  if (!m) return false;
  touched.clear();
  remoteSummaryText = '';
  populateDesktopUserProfileForm();
  switchDesktopProfileTab(tab === 'security' ? 'security' : 'basic');
  showDialog(m);
  fetchDesktopRemoteProfile().catch(() => {});
  return true;
}

export function closeDesktopUserProfileModal() {
  const m = modal();
  if (!m) return;
  hideDialog(m);
  clearPasswordFields();
}

function clearPasswordFields() {
  for (const id of ['profileOldPwdInput', 'profileNewPwdInput', 'profileConfirmPwdInput']) {
    const el = byId(id);
    if (el) {
      el.value = '';
      el.type = 'password';
    }
  }
}

export function switchDesktopProfileTab(tab) {
  const t = tab === 'security' ? 'security' : 'basic';
  const on = 'py-1.5 rounded-lg font-semibold bg-white shadow text-slate-900';
  const off = 'py-1.5 rounded-lg font-semibold text-slate-500';
  byId('profileTabBasic').className = t === 'basic' ? on : off;
  byId('profileTabSecurity').className = t === 'security' ? on : off;
  byId('profilePanelBasic').classList.toggle('hidden', t !== 'basic');
  byId('profilePanelSecurity').classList.toggle('hidden', t !== 'security');
  if (t === 'security') setTimeout(() => byId('profileOldPwdInput')?.focus(), 40);
}

function backupLine(s) {
  if (remoteSummaryText) return remoteSummaryText;
  if (s.remoteHasBackup) return `云端已备份 ${Number(s.remoteItemCount) || 0} 条凭据`;
  if (s.lastSyncAt) return `最近同步：${s.lastSyncAt}`;
  return '端到端加密保护中';
}

// Fills the preview and the fields from the session; fields the user is editing stay as typed.
export function populateDesktopUserProfileForm() {
  const s = getDesktopCloudSession();
  for (const [k, id] of Object.entries(FIELDS)) {
    const el = byId(id);
    if (el && !touched.has(k)) el.value = str(s[k]).slice(0, PROFILE_LIMITS[k]);
  }
  if (!touched.has('avatarColor')) selectedColor = validColor(s.avatarColor) || 'emerald';
  byId('profileUsernameInput').value = s.username || s.account || '';
  byId('profileBadge').textContent = isOfficialCloudBase(sessionBase(s)) ? 'Tessik官方通行证' : '自建服务通行证';
  byId('profileAccountLine').textContent = `登录账号：${s.account || s.username || ''} · ${modeLabel(getEffectiveSyncMode())}`;
  byId('profileServerLine').textContent = `所属服务节点：${sessionBase(s)}`;
  byId('profileBackupLine').textContent = backupLine(s);
  renderPreview();
}

function renderPreview() {
  const s = getDesktopCloudSession();
  const typed = String(byId('profileNicknameInput')?.value || '').trim();
  const name = typed || s.username || s.account || getDesktopAccountDisplayName(s);
  byId('profilePreviewName').textContent = name;
  const av = byId('profilePreviewAvatar');
  av.className = `w-12 h-12 rounded-full ${avatarClass(selectedColor)} text-white text-xl font-bold flex items-center justify-center`;
  av.textContent = avatarLetter(name);
  byId('profileAvatarColors').innerHTML = AVATAR_COLORS.map((c) => {
    const ring = c.id === selectedColor ? 'ring-2 ring-offset-1 ring-slate-700' : '';
    return `<button type="button" class="inline-flex items-center gap-1 px-2 py-1 rounded-full border border-slate-200 ${ring}" data-action="selectDesktopProfileAvatarColor" data-color="${escapeAttr(c.id)}" aria-pressed="${c.id === selectedColor}">`
      + `<span class="w-3.5 h-3.5 rounded-full ${c.cls}"></span>${escapeHtml(c.name)}</button>`;
  }).join('');
}

export function selectDesktopProfileAvatarColor(color) {
  const c = validColor(color);
  if (!c) return;
  selectedColor = c;
  touched.add('avatarColor');
  renderPreview();
}

/**
 * Reads the server's profile into the session. An expired login closes the dialog and asks
 * for a new login (unless `quiet`); other failures leave everything as it was.
 * @param {{quiet?: boolean}} [options]
 */
export async function fetchDesktopRemoteProfile(options = {}) {
  const s = getDesktopCloudSession();
  const token = s.token;
  if (!token) return false;
  let res;
  try {
    res = await cloudRequest(PROFILE_PATH, { method: 'GET', token });
  } catch (err) {
    if (isAuthExpired(err) && isOpen() && !options.quiet) {
      closeDesktopUserProfileModal();
      showToast('⚠️ 登录会话已过期，请重新登录');
      openAuthModal('login');
    }
    return false;
  }
  const d = res.ok && res.body?.success !== false ? dataOf(res.body) : null;
  // The answer belongs to the account that asked; a switch in between discards it.
  if (!d || getDesktopCloudSession().token !== token) return false;
  const cur = getDesktopCloudSession();
  if (str(d.username)) cur.username = d.username;
  for (const k of ['nickname', 'phone', 'bio']) if (str(d[k])) cur[k] = d[k];
  if (typeof d.email === 'string') cur.email = d.email;
  if (validColor(d.avatarColor)) cur.avatarColor = d.avatarColor;
  const b = d.backupSummary && typeof d.backupSummary === 'object' ? d.backupSummary : null;
  if (b) {
    cur.remoteHasBackup = b.hasBackup === true;
    cur.remoteItemCount = Number(b.itemCount) || 0;
    remoteSummaryText = cur.remoteHasBackup
      ? `☁️ 云端密文：${cur.remoteItemCount} 条凭据 · ${Number(b.identityCount) || 0} 项身份`
      : '☁️ 云端暂无备份（可执行双向同步上传）';
  }
  await saveDesktopCloudSession();
  if (isOpen()) populateDesktopUserProfileForm();
  return true;
}

function readForm() {
  const v = {};
  for (const [k, id] of Object.entries(FIELDS)) v[k] = String(byId(id)?.value ?? '').trim().slice(0, PROFILE_LIMITS[k]);
  v.avatarColor = selectedColor;
  return v;
}

// A non-empty address needs an "@", a full stop after the last "@", and no white space.
export function isProfileEmailValid(email) {
  if (!email) return true;
  const at = email.lastIndexOf('@');
  return at >= 0 && email.indexOf('.', at + 1) > at && !/\s/.test(email);
}

// Runs one request with its button disabled and other requests held off; true when it went
// through, false when it failed (its message is then on screen).
async function whileBusy(buttonId, fn) {
  busy = true;
  const btn = byId(buttonId);
  if (btn) btn.disabled = true;
  try {
    await fn();
    return true;
  } catch (err) {
    showToast(`❌ ${errorText(err)}`);
    return false;
  } finally {
    busy = false;
    if (btn) btn.disabled = false;
  }
}

export async function saveDesktopUserProfile() {
  if (busy) return false;
  const s = getDesktopCloudSession();
  if (!s.token) {
    showToast('⚠️ 登录会话已失效，请重新登录');
    return false;
  }
  const v = readForm();
  if (!isProfileEmailValid(v.email)) {
    showToast('⚠️ 请输入格式正确的电子邮箱');
    byId('profileEmailInput')?.focus();
    return false;
  }
  let onServer = false;
  const sent = await whileBusy('profileSaveBtn', async () => {
    let res = null;
    try {
      res = await cloudRequest(PROFILE_PATH, { method: 'POST', body: v, token: s.token });
    } catch (err) {
      // An unreachable server keeps the edit locally; an expired login is reported.
      if (isAuthExpired(err)) throw err;
      res = null;
    }
    const cur = getDesktopCloudSession();
    if (res && (res.status === 404 || res.status === 405)) res = null;
    if (res) {
      if (!res.ok || !res.body || res.body.success === false) throw new Error(messageOf(res.body) || `保存失败 (${res.status})`);
      const d = dataOf(res.body) || {};
      for (const k of ['nickname', 'email', 'phone', 'bio']) cur[k] = typeof d[k] === 'string' ? d[k] : v[k];
      cur.avatarColor = validColor(d.avatarColor) || v.avatarColor;
      if (str(d.token)) cur.token = d.token;
      onServer = true;
    } else {
      Object.assign(cur, v);
    }
    await saveDesktopCloudSession();
  });
  if (!sent) return false;
  if (state.desktopVaultUnlocked) {
    const added = addAccountIdentityPresets([['emails', v.email, '个人资料邮箱'], ['phones', v.phone, '个人资料手机'], ['usernames', v.nickname, '个人昵称']]);
    if (added) changed('identities');
    // The vault document carries the profile to this vault's other devices.
    if (await persistDesktopVaultReported() === false) return false;
  }
  touched.clear();
  closeDesktopUserProfileModal();
  showToast(onServer ? '✅ 个人信息已保存并同步更新' : '✅ 个人信息已保存至本机与加密档案');
  return true;
}

export async function changeDesktopSyncPassword() {
  if (busy) return false;
  const oldPassword = String(byId('profileOldPwdInput')?.value ?? '');
  const newPassword = String(byId('profileNewPwdInput')?.value ?? '');
  const confirm = String(byId('profileConfirmPwdInput')?.value ?? '');
  if (!oldPassword) {
    showToast('⚠️ 请输入当前同步账号登录密码');
    return false;
  }
  if (newPassword.length < 6) {
    showToast('⚠️ 新登录密码至少需要 6 位字符');
    return false;
  }
  if (newPassword !== confirm) {
    showToast('⚠️ 两次输入的新登录密码不一致');
    return false;
  }
  const s = getDesktopCloudSession();
  if (!s.token) {
    showToast('⚠️ 登录会话已失效，请重新登录');
    return false;
  }
  const sent = await whileBusy('profilePwdBtn', async () => {
    const res = await cloudRequest(PASSWORD_PATH, { method: 'POST', body: { oldPassword, newPassword }, token: s.token });
    if (!res.ok || !res.body || res.body.success === false) throw new Error(messageOf(res.body) || `修改密码失败 (${res.status})`);
    const d = dataOf(res.body) || {};
    const cur = getDesktopCloudSession();
    if (str(d.token) && cur.token === s.token) {
      cur.token = d.token;
      await saveDesktopCloudSession();
    }
  });
  if (!sent) return false;
  clearPasswordFields();
  switchDesktopProfileTab('basic');
  showToast('✅ 同步服务登录密码已修改成功');
  return true;
}

export function fillDesktopProfileNewPwd() {
  const bytes = crypto.getRandomValues(new Uint8Array(16));
  const pwd = Array.from(bytes, (b) => PWD_ALPHABET[b % 64]).join('');
  for (const id of ['profileNewPwdInput', 'profileConfirmPwdInput']) {
    const el = byId(id);
    if (el) {
      el.value = pwd;
      el.type = 'text';
    }
  }
  showToast('⚡ 已生成 16 位高强度登录密码并自动填入确认框');
  return pwd;
}

function onKeydown(e) {
  if (e.isComposing || !isOpen()) return;
  if (e.key === 'Escape' && !document.querySelector('#appConfirmModal:not(.hidden)')) {
    closeDesktopUserProfileModal();
    return;
  }
  if (e.key !== 'Enter') return;
  const id = e.target?.id;
  if (Object.values(FIELDS).includes(id)) {
    e.preventDefault();
    saveDesktopUserProfile();
  } else if (['profileOldPwdInput', 'profileNewPwdInput', 'profileConfirmPwdInput'].includes(id)) {
    e.preventDefault();
    changeDesktopSyncPassword();
  }
}

export function init() {
  provideLinks({ closeDesktopUserProfileModal, fetchDesktopRemoteProfile, openDesktopUserProfileModal });
  expose({
    openDesktopUserProfileModal, closeDesktopUserProfileModal, switchDesktopProfileTab, populateDesktopUserProfileForm,
    selectDesktopProfileAvatarColor, fetchDesktopRemoteProfile, saveDesktopUserProfile, changeDesktopSyncPassword,
    fillDesktopProfileNewPwd, PROFILE_LIMITS,
  });
  registerActions({
    closeDesktopUserProfileModal: () => closeDesktopUserProfileModal(),
    switchDesktopProfileTab: (el) => switchDesktopProfileTab(el.dataset.tab),
    selectDesktopProfileAvatarColor: (el) => selectDesktopProfileAvatarColor(el.dataset.color),
    saveDesktopUserProfile: () => saveDesktopUserProfile(),
    changeDesktopSyncPassword: () => changeDesktopSyncPassword(),
    fillDesktopProfileNewPwd: () => fillDesktopProfileNewPwd(),
    profileFieldInput: (el) => {
      const k = Object.entries(FIELDS).find(([, id]) => id === el.id)?.[0];
      if (k) touched.add(k);
      if (k === 'nickname') renderPreview();
    },
    profileOpenIdentities: () => { closeDesktopUserProfileModal(); openIdentityPresetsManagerFromModal(); },
    profileSwitchAccount: () => { closeDesktopUserProfileModal(); openAuthModal({ forceSwitchAccount: true }); },
    profileLogout: () => confirmDesktopCloudLogout(),
  });
  document.addEventListener('keydown', onKeydown);
}
