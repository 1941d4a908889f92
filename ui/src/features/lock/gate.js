// The lock screen: its texts per mode and the submit of set-up, unlock and cloud unlock.
import { state } from '../../app/state.js';
import { isDesktopCloudLoggedIn, saveDesktopCloudSession, getDesktopClientPrefs } from '../session/index.js';
import { byId, renderLucideIcons, afterNextFrame, focusWhenSettled } from '../../app/dom.js';
import { validateDesktopMasterPassword, newPassphrase } from './rules.js';
import { isDesktopHost, invokeHost } from '../../app/host.js';
import { applyLegacyDataToState, purgeLegacyPlaintext, initLocalStorageFromExeDir } from '../../vault/startup.js';
import { persistDesktopVaultStrict, waitForDesktopSaves, prepareNextSaveKey, forgetNextSaveKey } from '../../vault/save-queue.js';
import { desktopCloudSync, fetchDesktopRemoteBackup } from '../cloud-sync/index.js';
import { core } from '../../app/util.js';
import { buildDesktopVaultDocument, applyDesktopVaultDocument, warmUpVaultReading } from '../../vault/document.js';
import { setAppMode } from '../../app/view.js';
import { links } from '../../app/links.js';
import { resetDesktopIdleTimer } from './activity.js';
import { showToast } from '../../app/toast.js';
import { moveStoredShareTitlesIntoVault } from '../share/index.js';
import { prepareListDraw } from '../list/index.js';
import { changed } from '../../app/notify.js';
import {
  normalizeDesktopIdentityPresets, autoAbsorbDesktopIdentities, isDesktopIdentityHarvested,
  markDesktopIdentityHarvested,
} from '../../vault/identity-presets.js';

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

export function updateGateStrength() {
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

export function setInputMasked(masked) {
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
  focusWhenSettled(gate, () => {
    input.focus();
    if (state.desktopGateMode === 'setup') input.setSelectionRange(input.value.length, input.value.length);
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
  forgetNextSaveKey();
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
  // A vault file the host could not read is never replaced: the user must fix or move it. It is
  // read again on every attempt, so a fixed file (or a passing fault) does not block the whole run.
  if (state.desktopVaultReadError) {
    await initLocalStorageFromExeDir({ showGate: false });
    if (state.desktopVaultReadError) {
      throw new Error(`无法读取现有数据文件，为避免覆盖已停止设置：${state.desktopVaultReadError}`);
    }
    if (state.desktopGateMode !== 'setup') {
      showDesktopGate();
      throw new Error('已读取到现有加密保险库，请输入主口令解锁');
    }
  }
  if (state.desktopUnrecognizedRaw && isDesktopHost()) {
    await invokeHost('save_vault_export_file', {
      filename: `vault_items_unrecognized_${Date.now()}.json`, content: state.desktopUnrecognizedRaw, targetDir: null,
    });
  }
  applyLegacyDataToState(state.desktopLegacyPlain);
  try {
    await openAndSave(pass);
  } catch (e) {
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

// Opens the vault under `pass` and writes it once; a failed write locks it again.
async function openAndSave(pass) {
  state.desktopMasterPass = pass;
  state.desktopVaultUnlocked = true;
  try {
    await persistDesktopVaultStrict({ holdSync: true });
  } catch (e) {
    lockedReset();
    throw e;
  }
}

async function submitCloudUnlock(pass) {
  let remote;
  try {
    remote = await fetchDesktopRemoteBackup();
  } catch (e) {
    // Signed out by the server: there is no backup to open any more, only a new vault.
    if (e?.code === core().AUTH_EXPIRED) showDesktopGate();
    throw e;
  }
  const s = state.desktopCloudSession || {};
  if (!remote.envelope) {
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
    const legacyDoc = buildDesktopVaultDocument();
    const merged = core().mergeVaultDocuments(legacyDoc, doc);
    doc = merged?.document || merged?.doc || merged;
  }
  applyDesktopVaultDocument(doc);
  await openAndSave(pass);
  await purgeLegacyPlaintext();
  state.desktopLegacyPlain = null;
  state.desktopUnrecognizedRaw = null;
  state.desktopGateMode = 'unlock';
  const d = new Date();
  s.lastSyncAt = d.toLocaleString('zh-CN', { hour12: false });
  saveDesktopCloudSession();
  await onDesktopVaultUnlocked(`🔓 云端加密保险库已同步到本机（共 ${state.vaultItems.length} 条凭据，常用邮箱已归档）`);
}

// Marks on the page's performance timeline where an unlock's time goes (the benchmark reads them).
const UNLOCK_MARKS = ['unlock-start', 'unlock-decrypted', 'unlock-applied', 'unlock-drawn'];
function markUnlock(name) {
  if (typeof performance === 'undefined' || !performance.mark) return;
  if (name === UNLOCK_MARKS[0]) for (const m of UNLOCK_MARKS) performance.clearMarks(m);
  performance.mark(name);
}

// What an unlock can do while its key is derived off this thread: nothing that needs the vault.
function prepareWhileDeriving() {
  try {
    prepareListDraw(warmUpVaultReading());
  } catch { /* only a head start */ }
}

async function submitUnlock(pass) {
  await waitForDesktopSaves();
  markUnlock('unlock-start');
  let plain;
  try {
    plain = await core().decryptJson(state.desktopPendingEnvelope, pass, { whileDeriving: prepareWhileDeriving });
  } catch {
    throw new Error('主口令不正确，或数据文件已损坏');
  }
  markUnlock('unlock-decrypted');
  // The decrypted value was parsed for this read alone: its records in normal form become the
  // document's records as they are, so each is copied once, into its item.
  applyDesktopVaultDocument(plain, { deferAbsorb: true, owned: true });
  state.desktopMasterPass = pass;
  state.desktopVaultUnlocked = true;
  markUnlock('unlock-applied');
  await onDesktopVaultUnlocked('🔓 保险库已解锁');
  markUnlock('unlock-drawn');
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
  setAppMode(state.currentAppMode === 'tools' ? 'tools' : 'vault');
  links.refreshDesktopAccountIndicators();
  // setAppMode drew the icons of the shown view and the header.
  resetDesktopIdleTimer();
  if (message) showToast(message);
  moveStoredShareTitlesIntoVault();
  // Identity absorption scans every item: it waits until the workspace's first frame is on
  // screen (a zero timer would run before that frame). Whether it saves is judged against the
  // presets as the vault opened, whatever other deferred absorption ran first.
  const before = JSON.stringify(state.identityPresets);
  afterNextFrame(() => {
    // The first save's key is derived ahead, off this thread, once the workspace is on screen.
    prepareNextSaveKey();
    absorbAfterUnlock(signedIn, before);
  });
  // A mirror copy written by another computer while this one was locked is merged now.
  links.mirrorAfterUnlock();
  const p = getDesktopClientPrefs();
  if (signedIn && (p.autoCloudSync || state.desktopSyncPendingAfterLogin)) {
    const pending = state.desktopSyncPendingAfterLogin;
    state.desktopSyncPendingAfterLogin = false;
    desktopCloudSync('merge', { silent: !pending });
  }
}

// Each scan of the items runs in a task of its own, so input between them is not held up.
function absorbAfterUnlock(signedIn, before) {
  if (!state.desktopVaultUnlocked) return;
  const items = state.vaultItems;
  let save = false;
  const harvest = () => {
    // Locked in between: nothing is left to scan.
    if (!state.desktopVaultUnlocked) return;
    if (!isDesktopIdentityHarvested() && state.vaultItems.length) {
      const live = state.vaultItems.filter((it) => !it.isDeleted);
      autoAbsorbDesktopIdentities(live, { force: true, silent: true });
      markDesktopIdentityHarvested();
      if (JSON.stringify(state.identityPresets) !== before) save = true;
    }
    if (save) persistQuiet();
    if (JSON.stringify(state.identityPresets) !== before) changed('identities');
    links.refreshIdentityCountBadge();
  };
  if (!signedIn) {
    harvest();
    return;
  }
  const s = state.desktopCloudSession;
  if (core().absorbAuthIdentity) {
    try {
      const r = core().absorbAuthIdentity(state.identityPresets, s, '云端通行证');
      if (Number(r?.addedCount ?? r?.added ?? 0) > 0) state.identityPresets = normalizeDesktopIdentityPresets(r.presets);
    } catch { /* best effort */ }
  }
  autoAbsorbDesktopIdentities(items, { silent: true });
  if (JSON.stringify(state.identityPresets) !== before) save = true;
  if (isDesktopIdentityHarvested() || !items.length) harvest();
  else setTimeout(harvest, 0);
}

function persistQuiet() {
  persistDesktopVaultStrict({ holdSync: true }).catch((e) => showToast(`⚠️ 保险库保存失败：${e?.message || e}`));
}
