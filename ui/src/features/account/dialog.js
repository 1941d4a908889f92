// The authentication dialog: the logged-in summary, the login and registration forms, the
// remembered accounts, guest mode and the forgotten-password note.
import { state } from '../../app/state.js';
import { links } from '../../app/links.js';
import { byId, escapeHtml, escapeAttr, renderLucideIcons, hideDialog, showDialog, focusWhenSettled } from '../../app/dom.js';
import { errorText } from '../../app/util.js';
import { getBuildSetting } from '../../app/build-settings.js';
import { showToast } from '../../app/toast.js';
import { showAppConfirm } from '../../app/dialogs.js';
import { serverFetch } from '../../app/host.js';
import {
  getDesktopCloudSession, getEffectiveSyncMode, setEffectiveSyncMode, isOfficialCloudBase,
  saveDesktopClientSession,
} from '../session/index.js';
import { SYNC_MODES, openSyncSettingsModal } from '../sync/index.js';
import { setAppMode } from '../../app/view.js';
import { renderIdentityQuickChipsHtml, persistDesktopIdentityPresets } from '../identities/index.js';
import { generateByUnifiedRule } from '../editor/index.js';
import { openExternalUrl } from '../login/index.js';
import { desktopCloudSync } from '../cloud-sync/index.js';
import {
  desktopCloudAuth, handlePostAccountAuthOrSwitch, switchToSavedAccount,
  setPendingLoginBase,
} from './auth.js';
import {
  savedAccounts, sessionKey, hasUsableToken, findSavedAccount, forgetSavedAccount, displayNameOf, avatarLetter,
  avatarClass, hostOfBase, rememberDesktopSavedAccount, addAccountIdentityPresets, SESSION_DAYS_MS,
} from './accounts.js';
import { sessionBase, cloudRequest, isAuthExpired } from './cloud.js';

let switching = false;
let currentTab = 'login';
let busy = false;

const modal = () => byId('accountAuthModal');
export const isAccountModalOpen = () => !!modal() && !modal().classList.contains('hidden');
const modeLabel = (id) => (SYNC_MODES.find((m) => m.id === id) || SYNC_MODES[0]).label;

/**
 * Opens the dialog: a tab name ("login" / "register"), or { forceSwitchAccount, tab }.
 * @param {string | {forceSwitchAccount?: boolean, tab?: string}} [arg]
 */
export function openAuthModal(arg) {
  const opts = typeof arg === 'string' ? { tab: arg } : (arg && typeof arg === 'object' ? arg : {});
  if (!isAccountModalOpen()) setPendingLoginBase('');
  switching = !!opts.forceSwitchAccount;
  currentTab = opts.tab === 'register' ? 'register' : 'login';
  const m = modal();
  if (!m) return;
  renderAuthModal();
  showDialog(m);
  if (!byId('accountFormsBox').classList.contains('hidden')) {
    focusWhenSettled(m, () => byId(currentTab === 'register' ? 'regEmailInput' : 'loginAccountInput')?.focus(), 60);
  }
}

export function closeAccountModal() {
  const m = modal();
  if (!m) return;
  hideDialog(m);
  switching = false;
  // Passwords never stay in a closed dialog.
  for (const id of ['loginPasswordInput', 'regPasswordInput', 'regConfirmInput']) {
    const el = byId(id);
    if (el) {
      el.value = '';
      el.type = 'password';
    }
  }
  updateRegisterStrength();
}

export function renderAuthModal() {
  const s = getDesktopCloudSession();
  const summary = !!s.token && !switching;
  byId('accountAuthTitle').textContent = summary ? '个人通行证与云同步状态' : switching ? '切换通行证账号' : 'Tessik身份认证中心';
  byId('accountSummaryCard').classList.toggle('hidden', !summary);
  byId('accountFormsBox').classList.toggle('hidden', summary);
  if (summary) {
    byId('accountSummaryCard').innerHTML = summaryHtml(s);
  } else {
    renderSavedAccountsList();
    switchAuthTab(currentTab);
    byId('accountTargetLine').textContent = `连接节点：${sessionBase()}`;
  }
  renderLucideIcons(modal());
}

function summaryHtml(s) {
  const name = displayNameOf(s);
  const contact = [s.email, s.phone].filter(Boolean).join(' · ') || '点击「个人信息」可补充绑定';
  const live = (state.vaultItems || []).filter((i) => !i.isDeleted).length;
  const vault = state.desktopVaultUnlocked ? `已解锁（共 ${live} 条加密凭据）` : '已锁定（受本地主口令保护）';
  const sync = s.lastSyncAt ? `最近同步 ${s.lastSyncAt}` : '支持双向合并 / 本地→远程 / 远程→本地';
  const row = (label, value) => `<div class="break-all"><span class="text-slate-500">${label}：</span>${value}</div>`;
  const btn = (action, text, tone = 'border border-slate-200 hover:bg-slate-50') => `<button type="button" class="px-2.5 py-1.5 rounded-lg font-semibold ${tone}" data-action="${action}">${text}</button>`;
  return `<div class="rounded-xl border border-slate-200 p-3 space-y-2">
    <div class="flex items-center gap-3">
      <div class="w-11 h-11 rounded-full ${avatarClass(s.avatarColor)} text-white text-lg font-bold flex items-center justify-center">${escapeHtml(avatarLetter(name))}</div>
      <div class="flex-1 min-w-0">
        <div class="flex items-center gap-1.5"><span id="accountSummaryName" class="text-sm font-bold truncate">${escapeHtml(name)}</span><span class="px-1.5 py-0.5 rounded-md bg-emerald-500/15 text-emerald-700 text-[10px] font-semibold">已认证通行证</span></div>
        <div class="text-[11px] text-slate-500 truncate">登录账号：${escapeHtml(s.account || s.username)}${s.bio ? ` · ${escapeHtml(s.bio)}` : ''}</div>
      </div>
    </div>
    <div class="space-y-1 text-[11px]">
      ${row('连接节点', escapeHtml(sessionBase(s)))}
      ${row('生效模式', escapeHtml(modeLabel(getEffectiveSyncMode())))}
      ${row('联系方式', escapeHtml(contact))}
      ${row('本机保险库', escapeHtml(vault))}
      ${row('云端同步', escapeHtml(sync))}
    </div>
  </div>
  <div class="grid grid-cols-2 gap-2">
    ${btn('accountOpenProfile', '个人信息')}
    ${btn('accountSyncNow', '立即同步', 'bg-emerald-600 hover:bg-emerald-700 text-white')}
    ${btn('accountOpenSyncSettings', '同步设置')}
    ${btn('accountSwitchOther', '切换其他账号')}
  </div>
  ${btn('confirmDesktopCloudLogout', '退出当前账号 (保留本机数据)', 'w-full border border-rose-200 text-rose-600 hover:bg-rose-50')}`;
}

export function renderSavedAccountsList() {
  const box = byId('accountSavedList');
  if (!box) return;
  const s = getDesktopCloudSession();
  const current = s.token ? sessionKey(s) : '';
  const rows = [];
  if (switching && current) {
    rows.push(`<div class="flex items-center gap-2 rounded-lg bg-emerald-50 border border-emerald-200 px-2.5 py-1.5">
      <span class="flex-1 min-w-0 truncate font-semibold text-emerald-800">当前在线：${escapeHtml(displayNameOf(s))}</span>
      <button type="button" class="px-2 py-0.5 rounded-md border border-rose-200 text-rose-600 hover:bg-rose-50" data-action="confirmDesktopCloudLogout">退出登录</button></div>`);
  }
  for (const e of savedAccounts()) {
    if (!e || e.key === current) continue;
    const usable = hasUsableToken(e);
    const name = displayNameOf(e);
    rows.push(`<div class="flex items-center gap-2 rounded-lg border border-slate-200 px-2.5 py-1.5" data-saved-account="${escapeAttr(e.key)}">
      <div class="w-7 h-7 rounded-full ${avatarClass(e.avatarColor)} text-white font-bold flex items-center justify-center shrink-0">${escapeHtml(avatarLetter(name))}</div>
      <div class="flex-1 min-w-0">
        <div class="font-semibold truncate">${escapeHtml(name)} <span class="font-normal text-slate-500">${escapeHtml(e.account || e.username || '')}</span></div>
        <div class="text-[10px] text-slate-500 truncate">${escapeHtml(hostOfBase(e.base))} · ${usable ? '已记住设备会话' : '需输入登录密码'}</div>
      </div>
      <button type="button" class="px-2 py-0.5 rounded-md ${usable ? 'bg-emerald-600 text-white hover:bg-emerald-700' : 'border border-slate-200 hover:bg-slate-50'} font-semibold" data-action="chooseSavedAccount" data-key="${escapeAttr(e.key)}">${usable ? '一键切换' : '选此账号'}</button>
      <button type="button" class="px-1.5 py-0.5 rounded-md text-slate-400 hover:text-rose-600 hover:bg-rose-50" data-action="forgetSavedAccount" data-key="${escapeAttr(e.key)}" title="移除此账号记录">✕</button>
    </div>`);
  }
  box.innerHTML = rows.join('');
  box.classList.toggle('hidden', rows.length === 0);
}

export function switchAuthTab(tab) {
  currentTab = tab === 'register' ? 'register' : 'login';
  const on = 'bg-white shadow text-slate-900';
  const off = 'text-slate-500';
  for (const [id, name] of [['accountTabLogin', 'login'], ['accountTabRegister', 'register']]) {
    const el = byId(id);
    if (!el) continue;
    el.className = `py-1.5 rounded-lg font-semibold ${currentTab === name ? on : off}`;
    el.setAttribute('aria-selected', String(currentTab === name));
  }
  byId('accountLoginForm')?.classList.toggle('hidden', currentTab !== 'login');
  byId('accountRegisterForm')?.classList.toggle('hidden', currentTab !== 'register');
  byId('accountRegisterClosed')?.classList.add('hidden');
  if (currentTab === 'register') reflectRegistrationOpen();
  const chips = [['loginAccountChips', 'loginAccountInput', 'all'], ['regEmailChips', 'regEmailInput', 'emails'],
    ['regPhoneChips', 'regPhoneInput', 'phones'], ['regUsernameChips', 'regUsernameInput', 'usernames']];
  for (const [box, input, scope] of chips) {
    const el = byId(box);
    // Presets exist only while the vault is open; a locked vault shows no chips.
    if (el) el.innerHTML = state.desktopVaultUnlocked ? renderIdentityQuickChipsHtml(input, scope, false) : '';
  }
}

// A server that has closed registration says so in its health answer: instead of a form that
// can only fail, the tab says so (in the server's words) and points to logging in.
let registrationProbe = 0;
async function reflectRegistrationOpen() {
  const seq = ++registrationProbe;
  const base = sessionBase();
  let open = true;
  try {
    const res = await serverFetch(`${base}/api/v1/vault/health`, { method: 'GET', cache: 'no-store' });
    const body = res.ok ? await res.json() : null;
    if (body && (body.registrationOpen === false || body.data?.registrationOpen === false)) open = false;
  } catch { /* unreachable: the form stays, and registering reports why it failed */ }
  if (seq !== registrationProbe || currentTab !== 'register' || sessionBase() !== base) return;
  const form = byId('accountRegisterForm');
  if (!form) return;
  let note = byId('accountRegisterClosed');
  if (!open && !note) {
    note = document.createElement('div');
    note.id = 'accountRegisterClosed';
    note.className = 'rounded-lg border border-amber-500/30 bg-amber-500/10 px-3 py-2 text-xs text-amber-800 dark:text-amber-200';
    note.textContent = '服务器已关闭新用户注册。已有账号请直接登录；需要新账号请联系该服务器的管理员。';
    form.after(note);
  }
  form.classList.toggle('hidden', !open);
  note?.classList.toggle('hidden', open);
}

// --- Login and registration ----------------------------------------------------------------

function setBusy(on, id, text) {
  busy = on;
  const btn = byId(id);
  if (!btn) return;
  if (on) {
    btn.dataset.label = btn.textContent;
    btn.textContent = text;
  } else if (btn.dataset.label) {
    btn.textContent = btn.dataset.label;
  }
  btn.disabled = on;
}

export async function handleLoginSubmit() {
  if (busy) return false;
  const account = String(byId('loginAccountInput')?.value ?? '').trim();
  const pwInput = byId('loginPasswordInput');
  const password = String(pwInput?.value ?? '');
  if (!account) {
    showToast('⚠️ 请输入账号、电子邮箱或手机号');
    byId('loginAccountInput')?.focus();
    return false;
  }
  if (!password) {
    showToast('⚠️ 请输入账号密码');
    pwInput?.focus();
    return false;
  }
  const before = getDesktopCloudSession();
  const beforeKey = before.token ? sessionKey(before) : '';
  if (before.token) rememberDesktopSavedAccount(before);
  const remember = !!byId('loginRememberMe')?.checked;
  setBusy(true, 'loginSubmitBtn', '正在登录…');
  let s;
  try {
    s = await desktopCloudAuth('login', { account, password, remember, expiresAt: remember ? Date.now() + SESSION_DAYS_MS : 0 });
  } catch (err) {
    showToast(`❌ ${errorText(err) || '登录失败'}`);
    return false;
  } finally {
    setBusy(false, 'loginSubmitBtn');
  }
  if (pwInput) pwInput.value = '';
  closeAccountModal();
  const isSwitch = !!beforeKey && beforeKey !== sessionKey(s);
  await handlePostAccountAuthOrSwitch({ kind: isSwitch ? 'switch' : 'login', name: displayNameOf(s) });
  return true;
}

export async function handleRegisterSubmit() {
  if (busy) return false;
  const email = String(byId('regEmailInput')?.value ?? '').trim();
  const phone = String(byId('regPhoneInput')?.value ?? '').trim();
  const name = String(byId('regUsernameInput')?.value ?? '').trim();
  const password = String(byId('regPasswordInput')?.value ?? '');
  const confirm = String(byId('regConfirmInput')?.value ?? '');
  if (!email || !password) {
    showToast('⚠️ 请填写注册邮箱与账号密码');
    return false;
  }
  if (password !== confirm) {
    showToast('⚠️ 两次输入的账号密码不一致');
    byId('regConfirmInput')?.focus();
    return false;
  }
  setBusy(true, 'registerSubmitBtn', '正在注册…');
  let s;
  try {
    s = await desktopCloudAuth('register', {
      account: name || email, email, nickname: name, phone, password, remember: true, expiresAt: Date.now() + SESSION_DAYS_MS,
    });
  } catch (err) {
    showToast(`❌ ${errorText(err) || '注册失败'}`);
    return false;
  } finally {
    setBusy(false, 'registerSubmitBtn');
  }
  if (state.desktopVaultUnlocked) {
    const added = addAccountIdentityPresets([['emails', email, '注册邮箱'], ['phones', phone, '注册手机'], ['usernames', name, '常用账号']]);
    if (added) persistDesktopIdentityPresets().catch(() => {});
  }
  for (const id of ['regPasswordInput', 'regConfirmInput']) if (byId(id)) byId(id).value = '';
  closeAccountModal();
  await handlePostAccountAuthOrSwitch({ kind: 'register', name: displayNameOf(s) });
  return true;
}

// One point each: 8+ characters, 14+, both cases, a digit, a character that is neither.
export function accountPasswordStrength(pw) {
  const t = String(pw || '');
  const points = [t.length >= 8, t.length >= 14, /[a-z]/.test(t) && /[A-Z]/.test(t), /\d/.test(t), /[^A-Za-z0-9]/.test(t)]
    .filter(Boolean).length;
  if (points <= 2) return { points, text: '密码强度: 较弱', color: 'bg-rose-500', text_color: 'text-rose-600', width: '25%' };
  if (points <= 4) return { points, text: '密码强度: 良好', color: 'bg-amber-500', text_color: 'text-amber-600', width: '66%' };
  return { points, text: '密码强度: 极高安全', color: 'bg-emerald-500', text_color: 'text-emerald-600', width: '100%' };
}

export function updateRegisterStrength() {
  const box = byId('regStrengthBox');
  if (!box) return;
  const pw = byId('regPasswordInput')?.value || '';
  box.classList.toggle('hidden', !pw);
  if (!pw) return;
  const r = accountPasswordStrength(pw);
  const bar = byId('regStrengthBar');
  bar.className = `h-full rounded-full ${r.color}`;
  bar.style.width = r.width;
  const text = byId('regStrengthText');
  text.className = `mt-0.5 text-[11px] ${r.text_color}`;
  text.textContent = r.text;
}

export function fillRegisterPassword(rule) {
  const value = generateByUnifiedRule(rule || 'strong');
  for (const id of ['regPasswordInput', 'regConfirmInput']) {
    const el = byId(id);
    if (el) {
      el.value = value;
      el.type = 'text';
    }
  }
  updateRegisterStrength();
  showToast('⚡ 已生成密码并同步填入二次确认框');
}

// --- Remembered accounts --------------------------------------------------------------------

// Whether the server still takes the remembered token. A 401 marks the entry as needing its
// password (the request wrapper forgets the token everywhere it is kept); no answer at all
// leaves the switch to the token, as before.
async function savedTokenRefused(entry) {
  try {
    await cloudRequest('/api/v1/vault/auth/profile', { base: entry.base, token: entry.token });
    return false;
  } catch (err) {
    return isAuthExpired(err);
  }
}

export async function chooseSavedAccount(key) {
  const entry = findSavedAccount(key);
  if (!entry) return;
  if (hasUsableToken(entry) && await savedTokenRefused(entry)) {
    renderSavedAccountsList();
    showToast(`⚠️ 账号 ${displayNameOf(entry)} 的登录已失效（可能已在其他设备修改密码），请重新输入密码`);
  }
  if (!hasUsableToken(entry)) {
    const account = entry.account || entry.username || entry.email || '';
    switchAuthTab('login');
    byId('loginAccountInput').value = account;
    setPendingLoginBase(entry.base);
    byId('accountTargetLine').textContent = `连接节点：${entry.base}`;
    const pw = byId('loginPasswordInput');
    pw.value = '';
    pw.focus();
    showToast(`👤 已填入账号 ${account}，请输入密码按回车登录`);
    return;
  }
  if (!(await switchToSavedAccount(key))) return;
  closeAccountModal();
  await handlePostAccountAuthOrSwitch({ kind: 'switch', name: displayNameOf(getDesktopCloudSession()) });
}

export async function removeSavedAccount(key) {
  const entry = findSavedAccount(key);
  if (!entry || !forgetSavedAccount(key)) return;
  await saveDesktopClientSession();
  renderSavedAccountsList();
  showToast(`🗑️ 已移除账号记录：${displayNameOf(entry)}`);
}

// --- Guest mode and the forgotten password --------------------------------------------------

export function loginAsGuest() {
  setEffectiveSyncMode('pure_local', true);
  closeAccountModal();
  setAppMode('vault');
  showToast('🛡️ 当前生效模式：纯本地离线存储（仅加密保存在本机）');
}

export async function forgotAccountPassword() {
  const selfHosted = !isOfficialCloudBase(sessionBase());
  const go = await showAppConfirm({
    title: '忘记通行证账号密码',
    message: '通行证账号密码只用于登录同步服务，<b>不是</b>保险库的主口令；重置账号密码不会影响本机加密数据。'
      + '<br>可前往「HADREL 统一通行证官网」通过邮箱验证码重置账号密码。'
      + (selfHosted ? `<br>当前连接的是自建服务器（${escapeHtml(sessionBase())}），该节点的账号请联系服务器管理员重置。` : ''),
    confirmText: '前往官网重置密码',
  });
  if (go) await openExternalUrl(getBuildSetting('ACCOUNT_SITE'));
}

// --- Buttons of the summary card ------------------------------------------------------------

export const summaryActions = {
  accountOpenProfile: () => { closeAccountModal(); links.openDesktopUserProfileModal('basic'); },
  accountSyncNow: () => { closeAccountModal(); syncNowFromAccount(); },
  accountOpenSyncSettings: () => { closeAccountModal(); openSyncSettingsModal(); },
  accountSwitchOther: () => openAuthModal({ forceSwitchAccount: true }),
};

// "Sync now": a locked vault asks for the master password first and syncs once it is open.
export function syncNowFromAccount() {
  if (!getDesktopCloudSession().token) {
    openAuthModal('login');
    return;
  }
  if (!state.desktopVaultUnlocked) {
    state.desktopSyncPendingAfterLogin = true;
    setAppMode('vault');
    showToast('🔒 请先输入主口令解锁保险库，解锁后将自动执行云端加密同步');
    return;
  }
  desktopCloudSync('merge');
}
