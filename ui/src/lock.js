// The lock screen (set-up, unlock, cloud unlock), locking by hand, on idle and on minimise,
// the auto-lock dialog and the change of master password.
import { expose } from './expose.js';
import { registerActions } from './actions.js';
import { state } from './state.js';
import { isDesktopHost, invokeHost } from './host.js';
import { byId, escapeHtml, renderLucideIcons } from './dom.js';
import { showToast, showAppPrompt } from './modals.js';
import {
  persistDesktopVaultStrict, applyDesktopVaultDocument, applyLegacyDataToState, purgeLegacyPlaintext,
  waitForDesktopSaves, persistVaultItemsToExeDir,
} from './persistence.js';
import { normalizeAutoLockMinutes, saveDesktopClientSession, isDesktopCloudLoggedIn, getDesktopClientPrefs } from './session.js';
import {
  autoAbsorbDesktopIdentities, isDesktopIdentityHarvested, markDesktopIdentityHarvested, normalizeDesktopIdentityPresets,
} from './identity-presets.js';

const IDLE_CHECK_MS = 5000;
const MOUSE_MOVE_MIN_MS = 2000;
const core = () => globalThis.QuilletCore || {};

// --- Master password rule ------------------------------------------------------------

export function validateDesktopMasterPassword(text) {
  const v = String(text ?? '').trim();
  if (v.length < 10) return '主口令至少需要 10 位字符';
  if (!/[A-Za-z]/.test(v) || !/[0-9]/.test(v)) return '主口令需同时包含字母和数字';
  return '';
}

function newPassphrase() {
  const gen = core().generateMasterPassphrase;
  return typeof gen === 'function' ? gen(64) : '';
}

// --- Gate texts ----------------------------------------------------------------------

function accountName() {
  const s = state.desktopCloudSession || {};
  return s.email || s.username || '已登录账号';
}

function legacyCount() {
  return state.desktopLegacyPlain?.items?.length || 0;
}

export function refreshDesktopGateTexts() {
  const mode = state.desktopGateMode;
  const after = state.desktopGateAfterCloudAuth;
  const signedIn = isDesktopCloudLoggedIn();
  const gate = byId('desktopVaultGate');
  if (!gate) return;
  gate.dataset.gateMode = mode;
  const s = state.desktopCloudSession || {};
  let title;
  let hint;
  let placeholder;
  let submit;
  if (mode === 'setup') {
    title = after ? `🎉 已登录 ${accountName()} · 确认主口令` : '首次使用 · 设置加密主口令';
    hint = '首次使用已为您自动生成 64 位高复杂度加密主口令，您可直接复制保存并启用，也可在输入框中自由修改编辑为自己的口令。';
    if (legacyCount()) hint += ` 检测到 ${legacyCount()} 条旧版未加密数据，确认后将自动加密保护。`;
    if (state.desktopUnrecognizedRaw) hint += ' 现有数据文件无法识别，确认前会先备份到 exports 目录。';
    placeholder = '64 位高复杂度主口令（支持自由编辑修改，至少 10 位含字母数字）';
    submit = signedIn ? '确认主口令并开启云同步' : '确认主口令并加密保险库';
  } else if (mode === 'cloud_unlock') {
    title = `🎉 已登录 ${s.email || s.username || '云端通行证'} · 输入主口令同步`;
    const n = Number(s.remoteItemCount) > 0 ? ` ${s.remoteItemCount} 条` : '';
    hint = `检测到云端已有${n}加密备份，请输入您之前设置的主口令直接解密同步到本机。`;
    placeholder = '输入加密云端备份时的主口令（按 Enter 确认）';
    submit = '解锁并立即同步云端';
  } else {
    title = after ? `🎉 已登录 ${s.email || s.username || '云端通行证'} · 输入主口令同步` : '保险库已锁定';
    hint = after ? '请输入本地主口令解锁保险库，解锁后将自动与云端加密同步。' : '输入主口令解锁。所有数据仅在本机内存中解密。';
    placeholder = '输入主口令（按 Enter 解锁）';
    submit = after && signedIn ? '解锁并立即同步云端' : '解锁保险库';
  }
  byId('desktopGateTitle').textContent = title;
  byId('desktopGateHint').textContent = hint;
  byId('desktopGateInput').placeholder = placeholder;
  const btn = byId('desktopGateSubmit');
  if (!state.desktopGateBusy) btn.textContent = submit;
  byId('desktopGateSetupTools').classList.toggle('hidden', mode !== 'setup');
  byId('desktopGateForceSetup').classList.toggle('hidden', mode !== 'cloud_unlock');
  const input = byId('desktopGateInput');
  const confirm = byId('desktopGateConfirmInput');
  confirm.classList.toggle('hidden', !(mode === 'setup' && input.type === 'password'));
  updateGateStrength();
}

function updateGateStrength() {
  const line = byId('desktopGateStrength');
  if (!line || state.desktopGateMode !== 'setup') return;
  const v = byId('desktopGateInput').value.trim();
  if (!v) {
    line.textContent = '✏️ 请输入自定义主口令（至少 10 位含字母数字），或点击下方生成 64 位口令';
    return;
  }
  const problem = validateDesktopMasterPassword(v);
  if (problem) line.textContent = `⚠️ 当前 ${v.length} 位：${problem}`;
  else if (v.length >= 48) line.textContent = `✨ 当前 ${v.length} 位高强度口令 · 极高安全（支持自由修改）`;
  else line.textContent = `✅ 当前 ${v.length} 位自定义口令 · 强度合规`;
}

function setGateError(message) {
  const el = byId('desktopGateError');
  if (!el) return;
  if (message) {
    el.textContent = `⚠️ ${message}`;
    el.classList.remove('hidden');
  } else {
    el.textContent = '';
    el.classList.add('hidden');
  }
}

function setInputMasked(masked) {
  const input = byId('desktopGateInput');
  input.type = masked ? 'password' : 'text';
  const eye = byId('desktopGateEye');
  if (eye) {
    eye.innerHTML = `<i data-lucide="${masked ? 'eye' : 'eye-off'}" class="w-4 h-4"></i>`;
    renderLucideIcons(eye);
  }
}

export function showDesktopGate(options = {}) {
  const gate = byId('desktopVaultGate');
  if (!gate) return;
  if (options.afterCloudAuth) state.desktopGateAfterCloudAuth = true;
  const s = state.desktopCloudSession || {};
  if (state.desktopPendingEnvelope) state.desktopGateMode = 'unlock';
  else if (options.forceSetup) state.desktopGateMode = 'setup';
  else if (s.token && s.remoteHasBackup) state.desktopGateMode = 'cloud_unlock';
  else state.desktopGateMode = 'setup';
  setGateError('');
  const input = byId('desktopGateInput');
  const confirm = byId('desktopGateConfirmInput');
  if (state.desktopGateMode === 'setup') {
    const phrase = newPassphrase();
    setInputMasked(false);
    input.value = phrase;
    confirm.value = phrase;
  } else {
    setInputMasked(true);
    input.value = '';
    confirm.value = '';
  }
  refreshDesktopGateTexts();
  gate.classList.remove('hidden');
  renderLucideIcons(gate);
  setTimeout(() => {
    try {
      input.focus();
      if (state.desktopGateMode === 'setup') input.setSelectionRange(input.value.length, input.value.length);
    } catch { /* focus is a convenience */ }
  }, 80);
}

export function hideDesktopGate() {
  const gate = byId('desktopVaultGate');
  if (!gate) return;
  gate.classList.add('hidden');
  byId('desktopGateInput').value = '';
  byId('desktopGateConfirmInput').value = '';
  state.desktopGateAfterCloudAuth = false;
}

export function isDesktopGateShown() {
  const gate = byId('desktopVaultGate');
  return !!gate && !gate.classList.contains('hidden');
}

// --- Submit ----------------------------------------------------------------------------

function lockedReset() {
  state.desktopVaultUnlocked = false;
  state.desktopMasterPass = '';
  state.vaultItems = [];
}

async function submitSetup(pass) {
  const problem = validateDesktopMasterPassword(pass);
  if (problem) throw new Error(problem);
  const input = byId('desktopGateInput');
  const confirm = byId('desktopGateConfirmInput');
  if (input.type === 'password' && !confirm.classList.contains('hidden') && confirm.value.trim() !== pass) {
    throw new Error('两次输入的主口令不一致');
  }
  // A vault file the host could not read is never replaced: the user must fix or move it.
  if (state.desktopVaultReadError) {
    throw new Error(`无法读取现有数据文件，为避免覆盖已停止设置：${state.desktopVaultReadError}`);
  }
  if (state.desktopUnrecognizedRaw && isDesktopHost()) {
    await invokeHost('save_vault_export_file', {
      filename: `vault_items_unrecognized_${Date.now()}.json`, content: state.desktopUnrecognizedRaw, targetDir: null,
    });
  }
  applyLegacyDataToState(state.desktopLegacyPlain);
  state.desktopMasterPass = pass;
  state.desktopVaultUnlocked = true;
  try {
    await persistDesktopVaultStrict({ holdSync: true });
  } catch (e) {
    lockedReset();
    throw new Error(`加密保存失败：${e?.message || e}`);
  }
  await purgeLegacyPlaintext();
  state.desktopLegacyPlain = null;
  state.desktopUnrecognizedRaw = null;
  state.desktopGateMode = 'unlock';
  // Locked (idle, Ctrl+L) while the first save ran: stay locked.
  if (!state.desktopVaultUnlocked) return;
  await onDesktopVaultUnlocked('✅ 主口令已设置，本地保险库已加密就绪');
}

async function submitCloudUnlock(pass) {
  const fetchRemote = globalThis.fetchDesktopRemoteBackup;
  if (typeof fetchRemote !== 'function') throw new Error('云端同步模块不可用');
  const remote = await fetchRemote();
  const s = state.desktopCloudSession || {};
  if (!remote || !remote.envelope) {
    s.remoteHasBackup = false;
    state.desktopGateMode = 'setup';
    showDesktopGate({ forceSetup: true });
    return;
  }
  let plain;
  try {
    plain = await core().decryptJson(remote.envelope, pass);
  } catch {
    throw new Error('主口令与云端加密备份不匹配，请核对后重试；若需重置可点击下方生成 64 位新口令');
  }
  let doc = core().readVaultDocument(plain);
  const legacy = state.desktopLegacyPlain;
  if (legacy?.items?.length && core().mergeVaultDocuments) {
    applyLegacyDataToState(legacy);
    const legacyDoc = globalThis.buildDesktopVaultDocument();
    const merged = core().mergeVaultDocuments(legacyDoc, doc);
    doc = merged?.document || merged?.doc || merged;
  }
  applyDesktopVaultDocument(doc);
  state.desktopMasterPass = pass;
  state.desktopVaultUnlocked = true;
  try {
    await persistDesktopVaultStrict({ holdSync: true });
  } catch (e) {
    lockedReset();
    throw e;
  }
  await purgeLegacyPlaintext();
  state.desktopLegacyPlain = null;
  state.desktopUnrecognizedRaw = null;
  state.desktopGateMode = 'unlock';
  const d = new Date();
  s.lastSyncAt = d.toLocaleString('zh-CN', { hour12: false });
  globalThis.saveDesktopCloudSession?.();
  await onDesktopVaultUnlocked(`🔓 云端加密保险库已同步到本机（共 ${state.vaultItems.length} 条凭据，常用邮箱已归档）`);
}

async function submitUnlock(pass) {
  await waitForDesktopSaves();
  let plain;
  try {
    plain = await core().decryptJson(state.desktopPendingEnvelope, pass);
  } catch {
    throw new Error('主口令不正确，或数据文件已损坏');
  }
  applyDesktopVaultDocument(plain, { deferAbsorb: true });
  state.desktopMasterPass = pass;
  state.desktopVaultUnlocked = true;
  await onDesktopVaultUnlocked('🔓 保险库已解锁');
}

export async function unlockDesktopVaultSubmit() {
  if (state.desktopGateBusy) return;
  const input = byId('desktopGateInput');
  const pass = String(input?.value ?? '').trim();
  if (!pass) {
    setGateError('请输入或生成主口令');
    return;
  }
  setGateError('');
  state.desktopGateBusy = true;
  const btn = byId('desktopGateSubmit');
  btn.textContent = '正在处理…';
  btn.disabled = true;
  try {
    if (state.desktopGateMode === 'setup') await submitSetup(pass);
    else if (state.desktopGateMode === 'cloud_unlock') await submitCloudUnlock(pass);
    else await submitUnlock(pass);
  } catch (e) {
    setGateError(e?.message || String(e));
  } finally {
    state.desktopGateBusy = false;
    btn.disabled = false;
    refreshDesktopGateTexts();
  }
}

export async function onDesktopVaultUnlocked(message) {
  hideDesktopGate();
  const signedIn = isDesktopCloudLoggedIn();
  globalThis.setAppMode?.(state.currentAppMode === 'tools' ? 'tools' : 'vault');
  try { globalThis.refreshDesktopAccountIndicators?.(); } catch { /* header only */ }
  // setAppMode drew the icons of the shown view and the header.
  resetDesktopIdleTimer();
  if (message) showToast(message);
  // Identity absorption scans every item: it runs right after the workspace is drawn.
  setTimeout(() => absorbAfterUnlock(signedIn), 0);
  const p = getDesktopClientPrefs();
  if (signedIn && (p.autoCloudSync || state.desktopSyncPendingAfterLogin)) {
    const pending = state.desktopSyncPendingAfterLogin;
    state.desktopSyncPendingAfterLogin = false;
    try {
      globalThis.desktopCloudSync?.('merge', { silent: !pending });
    } catch { /* reported by the sync flow */ }
  }
}

function absorbAfterUnlock(signedIn) {
  if (!state.desktopVaultUnlocked) return;
  const before = JSON.stringify(state.identityPresets);
  let save = false;
  if (signedIn) {
    const s = state.desktopCloudSession;
    if (core().absorbAuthIdentity) {
      try {
        const r = core().absorbAuthIdentity(state.identityPresets, s, '云端通行证');
        if (Number(r?.addedCount ?? r?.added ?? 0) > 0) state.identityPresets = normalizeDesktopIdentityPresets(r.presets);
      } catch { /* best effort */ }
    }
    autoAbsorbDesktopIdentities(state.vaultItems, { silent: true });
    if (JSON.stringify(state.identityPresets) !== before) save = true;
  }
  if (!isDesktopIdentityHarvested() && state.vaultItems.length) {
    const live = state.vaultItems.filter((it) => !it.isDeleted);
    const r = autoAbsorbDesktopIdentities(live, { force: true, silent: true });
    markDesktopIdentityHarvested();
    if (r.changed) save = true;
  }
  if (save) persistQuiet();
  if (JSON.stringify(state.identityPresets) !== before) globalThis.refreshDesktopIdentityViews?.();
  globalThis.refreshIdentityCountBadge?.();
}

function persistQuiet() {
  persistDesktopVaultStrict({ holdSync: true }).catch((e) => showToast(`⚠️ 保险库保存失败：${e?.message || e}`));
}

// --- Locking ---------------------------------------------------------------------------

export function lockDesktopVaultNow(options = {}) {
  try { globalThis.closeAllVaultFloatingMenus?.(); } catch { /* ignored */ }
  try { globalThis.cancelRelayCopy?.(true); } catch { /* ignored */ }
  if (state.desktopVaultUnlocked) {
    state.desktopVaultUnlocked = false;
    state.desktopMasterPass = '';
    state.desktopGateMode = 'unlock';
    state.vaultItems = [];
    try { globalThis.clearDesktopBreachCounts?.(); } catch { /* ignored */ }
    try { globalThis.clearDesktopFamilyKeys?.(); } catch { /* ignored */ }
    state.identityPresets = { emails: [], phones: [], usernames: [] };
    state.desktopTombstones = [];
    state.desktopPresetTombstones = [];
    state.desktopItemStamps = {};
    state.desktopSpacesDeleted = {};
    state.desktopForeignExtras = {};
    try { globalThis.cancelDesktopCloudSync?.(); } catch { /* ignored */ }
    state.selectedItemId = null;
    if (state.currentAppMode === 'vault') renderVaultViews();
  }
  if (state.currentAppMode === 'vault' || state.currentAppMode === 'identities') showDesktopGate();
  else if (!options.silent) showToast('🔒 保险库已锁定');
  try { globalThis.refreshDesktopAccountIndicators?.(); } catch { /* ignored */ }
}

function renderVaultViews() {
  for (const name of ['updateVaultSwitcherUI', 'renderVaultTypeFilters', 'renderVaultList', 'renderDetailPane']) {
    try { globalThis[name]?.(); } catch (e) { console.warn(name, e); }
  }
}

// --- Idle lock -------------------------------------------------------------------------

export function resetDesktopIdleTimer() {
  state.lastVaultUserActivityAt = Date.now();
}

function onActivity() {
  state.lastVaultUserActivityAt = Date.now();
}

function onMouseMove() {
  const now = Date.now();
  if (now - state.lastVaultMouseMoveAt < MOUSE_MOVE_MIN_MS) return;
  state.lastVaultMouseMoveAt = now;
  state.lastVaultUserActivityAt = now;
}

export function checkDesktopIdleLock() {
  if (!state.desktopVaultUnlocked) return false;
  const minutes = normalizeAutoLockMinutes(getDesktopClientPrefs().autoLockMinutes);
  if (!(minutes > 0)) return false;
  if (Date.now() - state.lastVaultUserActivityAt < minutes * 60000) return false;
  lockDesktopVaultNow({ silent: true });
  showToast('🔒 闲置已达设定时间，密码保险库已自动锁定');
  return true;
}

// --- Auto-lock settings ----------------------------------------------------------------

const AUTO_LOCK_CHOICES = [
  [1, '1 分钟', '高敏公共场所 · 离开即锁', '60s'],
  [5, '5 分钟（推荐默认）', '兼顾安全防护与日常使用', '推荐'],
  [15, '15 分钟', '标准研发与运维办公节奏', '15m'],
  [30, '30 分钟', '连续批量整理凭据时省心', '30m'],
  [60, '1 小时', '固定私人书房或独立工位', '1h'],
  [240, '4 小时', '半日长连接办公免重复输入', '4h'],
  [0, '从不自动锁屏', '仅手动按 Ctrl+L 或关闭软件时锁定', '常驻'],
];
let autoLockDraft = 5;

export function formatAutoLockDuration(minutes) {
  const m = normalizeAutoLockMinutes(minutes);
  if (m === 0) return '从不';
  if (m % 60 === 0) return `${m / 60} 小时`;
  return `${m} 分钟`;
}

export function refreshAutoLockLabels() {
  const p = getDesktopClientPrefs();
  const duration = formatAutoLockDuration(p.autoLockMinutes);
  const label = byId('autoLockSettingLabel');
  if (label) label.textContent = `锁屏: ${duration.replace(/ /g, '')}`;
  const btn = byId('autoLockSettingBtn');
  if (btn) btn.title = `当前自动锁屏：${duration}${p.lockOnMinimize ? ' · 最小化即锁已开启' : ''}（点击修改）`;
}

function renderAutoLockOptions() {
  const host = byId('autoLockOptions');
  if (!host) return;
  host.innerHTML = AUTO_LOCK_CHOICES.map(([m, label, note, tag]) => `<button type="button" class="ql-autolock-opt${m === autoLockDraft ? ' ql-on' : ''}" data-action="pickAutoLockMinutes" data-minutes="${m}">
  <span class="flex-1 min-w-0"><span class="block text-sm font-medium">${escapeHtml(label)}</span><span class="block text-xs text-[var(--text-muted)]">${escapeHtml(note)}</span></span>
  <span class="text-[10px] px-1.5 py-0.5 rounded bg-[var(--bg-subtle-hover)] text-[var(--text-secondary)]">${escapeHtml(tag)}</span>
</button>`).join('');
}

export function openAutoLockSettingsModal() {
  const p = getDesktopClientPrefs();
  autoLockDraft = normalizeAutoLockMinutes(p.autoLockMinutes);
  renderAutoLockOptions();
  byId('autoLockOnMinimizeCheck').checked = !!p.lockOnMinimize;
  const modal = byId('autoLockSettingsModal');
  modal.classList.remove('hidden');
  renderLucideIcons(modal);
}

export function closeAutoLockSettingsModal() {
  byId('autoLockSettingsModal')?.classList.add('hidden');
}

export function saveAutoLockSettings() {
  const p = getDesktopClientPrefs();
  p.autoLockMinutes = autoLockDraft;
  p.lockOnMinimize = !!byId('autoLockOnMinimizeCheck')?.checked;
  saveDesktopClientSession();
  resetDesktopIdleTimer();
  refreshAutoLockLabels();
  closeAutoLockSettingsModal();
  const time = p.autoLockMinutes === 0 ? '从不自动锁屏' : `闲置 ${formatAutoLockDuration(p.autoLockMinutes)} 自动锁定`;
  showToast(`✅ 自动锁屏设置已生效：${time}${p.lockOnMinimize ? ' · 最小化立即锁定已开启' : ''}`);
}

// --- Master password change -------------------------------------------------------------

export async function promptSetDesktopMasterPassword() {
  if (!state.desktopVaultUnlocked) {
    showToast('⚠️ 请先解锁保险库，再修改主口令');
    return false;
  }
  const current = await showAppPrompt({ title: '修改主口令 (第 1/3 步)', subtitle: '先验证当前主口令', label: '🔑 请输入当前主口令：' });
  if (current === null) return false;
  if (current.trim() !== state.desktopMasterPass) {
    showToast('⚠️ 当前主口令不正确，未修改');
    return false;
  }
  const next = await showAppPrompt({ title: '修改主口令 (第 2/3 步)', subtitle: '新主口令将用于重新加密整个保险库', label: '🔑 请输入新的主口令（至少 10 位，含字母和数字）：' });
  if (next === null) return false;
  const problem = validateDesktopMasterPassword(next);
  if (problem) {
    showToast(`⚠️ ${problem}`);
    return false;
  }
  const again = await showAppPrompt({ title: '修改主口令 (第 3/3 步)', subtitle: '再次输入，防止输错后无法解锁', label: '🔑 请再次输入新的主口令：' });
  if (again === null) return false;
  if (again.trim() !== next.trim()) {
    showToast('⚠️ 两次输入的新主口令不一致，未修改');
    return false;
  }
  const signedIn = isDesktopCloudLoggedIn();
  if (signedIn) {
    let ok = false;
    try {
      ok = (await globalThis.desktopCloudSync?.('merge', { silent: true })) !== false && typeof globalThis.desktopCloudSync === 'function';
    } catch {
      ok = false;
    }
    if (!ok) {
      showToast('⚠️ 未修改：已开启云同步，修改主口令前需要先成功同步一次（请检查网络）');
      return false;
    }
  }
  const old = state.desktopMasterPass;
  state.desktopMasterPass = next.trim();
  try {
    await persistDesktopVaultStrict({ holdSync: true });
  } catch (e) {
    state.desktopMasterPass = old;
    showToast(`⚠️ 修改失败，仍使用原主口令：${e?.message || e}`);
    return false;
  }
  if (signedIn) {
    try { await globalThis.desktopCloudPushOverwrite?.(); } catch { /* reported by the sync flow */ }
    showToast('✅ 主口令已修改，云端数据也已用新主口令重新加密。其他设备请改用新主口令');
  } else {
    showToast('✅ 主口令已修改，保险库已用新主口令重新加密');
  }
  return true;
}

// --- Wiring ---------------------------------------------------------------------------------

export function init() {
  expose({
    validateDesktopMasterPassword, showDesktopGate, hideDesktopGate, refreshDesktopGateTexts, unlockDesktopVaultSubmit,
    onDesktopVaultUnlocked, lockDesktopVaultNow, resetDesktopIdleTimer, checkDesktopIdleLock,
    openAutoLockSettingsModal, closeAutoLockSettingsModal, saveAutoLockSettings, refreshAutoLockLabels,
    formatAutoLockDuration, promptSetDesktopMasterPassword, isDesktopGateShown,
  });
  registerActions({
    unlockDesktopVaultSubmit: () => unlockDesktopVaultSubmit(),
    lockVaultNow: () => lockDesktopVaultNow(),
    saveVaultNow: async () => {
      if (!state.desktopVaultUnlocked) {
        showToast('🔒 请先解锁密码保险库');
        return;
      }
      const path = await persistVaultItemsToExeDir();
      if (path) showToast('✅ 保险库已加密存盘');
    },
    toggleGateMask: () => {
      const input = byId('desktopGateInput');
      const masked = input.type !== 'password';
      setInputMasked(masked);
      if (state.desktopGateMode === 'setup') byId('desktopGateConfirmInput').value = masked ? '' : input.value;
      refreshDesktopGateTexts();
    },
    gateInput: (el) => {
      if (state.desktopGateMode === 'setup' && el.type === 'text') byId('desktopGateConfirmInput').value = el.value;
      updateGateStrength();
    },
    copyGatePassphrase: () => {
      const v = byId('desktopGateInput').value.trim();
      if (!v) {
        showToast('⚠️ 当前口令为空，请先生成或输入主口令');
        return;
      }
      globalThis.copyToClipboard?.(v, '主口令', { secret: true, silent: true });
      showToast('📋 主口令已复制到剪贴板！请妥善保存后按 Enter 确认');
    },
    regenerateGatePassphrase: () => {
      const phrase = newPassphrase();
      setInputMasked(false);
      byId('desktopGateInput').value = phrase;
      byId('desktopGateConfirmInput').value = phrase;
      refreshDesktopGateTexts();
      showToast('🎲 已重新生成 64 位高复杂度主口令，可复制或直接编辑');
    },
    clearGatePassphrase: () => {
      setInputMasked(false);
      const input = byId('desktopGateInput');
      input.value = '';
      byId('desktopGateConfirmInput').value = '';
      refreshDesktopGateTexts();
      input.focus();
    },
    gateForceSetup: () => showDesktopGate({ forceSetup: true }),
    openAutoLockSettingsModal: () => openAutoLockSettingsModal(),
    closeAutoLockSettingsModal: () => closeAutoLockSettingsModal(),
    saveAutoLockSettings: () => saveAutoLockSettings(),
    pickAutoLockMinutes: (el) => {
      autoLockDraft = Number(el.dataset.minutes);
      renderAutoLockOptions();
    },
  });
  const gateKeys = (e) => {
    if (e.key !== 'Enter' || e.isComposing) return;
    if (e.target?.id === 'desktopGateInput' || e.target?.id === 'desktopGateConfirmInput') {
      e.preventDefault();
      unlockDesktopVaultSubmit();
    }
  };
  document.addEventListener('keydown', gateKeys);
  for (const ev of ['mousedown', 'keydown', 'wheel', 'touchstart']) {
    window.addEventListener(ev, onActivity, { capture: true, passive: true });
  }
  window.addEventListener('mousemove', onMouseMove, { capture: true, passive: true });
  setInterval(checkDesktopIdleLock, IDLE_CHECK_MS);
}
