// The cloud-drive mirror panel: detected drives, picking a folder, its status, writing the
// encrypted vault there now, and merging a vault file found there into this one.
import { expose } from '../../app/expose.js';
import { showToast } from '../../app/toast.js';
import { registerActions } from '../../app/actions.js';
import { state } from '../../app/state.js';
import { escapeHtml, escapeAttr } from '../../app/dom.js';
import { invokeHost, isDesktopHost, listenHost } from '../../app/host.js';
import { exportEncryptedQlvault } from '../export/index.js';
import { getDesktopClientPrefs, saveDesktopMirrorPath, setEffectiveSyncMode, detectCloudDriveLabel, getDesktopMirrorDirForSave } from '../session/index.js';
import { links } from '../../app/links.js';
import { openImportModal } from '../import/index.js';
import { showAppPrompt, showAppConfirm } from '../../app/dialogs.js';
import { changed } from '../../app/notify.js';
import { errorText, core } from '../../app/util.js';
import { buildDesktopVaultDocument, applyDesktopVaultDocument } from '../../vault/document.js';
import { isDemoVaultItemList } from '../../vault/startup.js';
import { persistVaultItemsToExeDir } from '../../vault/save-queue.js';
import { registerVaultHooks } from '../../vault/hooks.js';
import { adoptMasterPasswordOf, ADOPT_MASTER_BUTTON } from './adopt-master.js';
import { setDesktopSyncFailureMark } from './marks.js';

const MSG_NO_MIRROR_FILE = '⚠️ 该网盘/镜像目录下未找到有效的加密备份文件 vault_items.json';

function prefs() {
  const get = getDesktopClientPrefs;
  return (get ? get() : state.desktopClientPrefs) || {};
}

export function currentMirrorFolder() {
  const typed = document.getElementById('mirrorPathInput')?.value.trim();
  return typed || String(prefs().mirrorPath || '').trim();
}

function setField(folder) {
  const field = document.getElementById('mirrorPathInput');
  if (field) field.value = folder;
}

function storeFolder(folder, activate) {
  const save = saveDesktopMirrorPath;
  if (save) save(folder, activate);
  else {
    const p = prefs();
    p.mirrorPath = folder;
    if (activate && folder) p.syncMode = 'cloud_drive';
  }
}

function afterChange() {
  watchMirrorFolder();
  links.refreshDesktopSyncHeader();
  links.renderSyncDialog();
}

// Windows paths keep backslashes, everything else uses "/".
export function defaultMirrorFolder(dataDir = state.desktopDataDir) {
  const dir = String(dataDir || '');
  let sep;
  if (dir.includes('/')) sep = '/';
  else if (dir.includes('\\')) sep = '\\';
  else sep = /win/i.test(globalThis.navigator?.platform || '') ? '\\' : '/';
  const base = dir || (sep === '\\' ? '.\\data' : './data');
  return `${base.replace(/[\\/]+$/, '')}${sep}backup_mirror`;
}

export async function loadDetectedCloudDrives() {
  const box = document.getElementById('mirrorDriveChips');
  let drives = [];
  if (isDesktopHost()) {
    try {
      const r = await invokeHost('detect_cloud_drive_dirs', {});
      drives = Array.isArray(r) ? r : [];
    } catch (err) {
      console.warn('drive detection failed', errorText(err));
      drives = [];
    }
  }
  if (!box) return drives;
  box.classList.toggle('hidden', drives.length === 0);
  box.classList.toggle('flex', drives.length > 0);
  const cur = currentMirrorFolder().toLowerCase();
  box.innerHTML = drives.map((d) => {
    const on = cur && (cur === String(d.recommendedSyncDir || '').toLowerCase() || cur === String(d.baseDir || '').toLowerCase());
    return `<button type="button" class="px-2 py-1 rounded-lg border text-[11px] ${on ? 'border-sky-500 bg-sky-50 text-sky-700' : 'border-slate-200 text-slate-600 hover:bg-slate-50'}"`
      + ` data-action="applyDetectedCloudDrive" data-dir="${escapeAttr(d.recommendedSyncDir)}" title="${escapeAttr(d.recommendedSyncDir)}">`
      + `📁 ${escapeHtml(d.provider)}${d.hasVaultFile ? ' (含备份)' : ''}</button>`;
  }).join('');
  return drives;
}

export function applyDetectedCloudDrive(dir) {
  const folder = String(dir || '').trim();
  if (!folder) return;
  setField(folder);
  storeFolder(folder, true);
  showToast(`📂 已选用 ${detectCloudDriveLabel(folder)} 同步目录并启用网盘镜像模式`);
  afterChange();
  loadDetectedCloudDrives();
  refreshDesktopMirrorStatus(false);
}

function fallbackToDefaultFolder() {
  const folder = defaultMirrorFolder();
  setField(folder);
  storeFolder(folder, false);
  showToast(`📂 已填入默认备份镜像目录：${folder}`);
  afterChange();
  refreshDesktopMirrorStatus(false);
  return folder;
}

export async function pickMirrorFolderNative(options = {}) {
  const activate = options.activate !== false;
  if (!isDesktopHost()) return fallbackToDefaultFolder();
  let chosen;
  try {
    chosen = await invokeHost('pick_sync_folder', { initialDir: currentMirrorFolder() || null });
  } catch (err) {
    console.warn('folder picker failed', errorText(err));
    return fallbackToDefaultFolder();
  }
  if (!chosen) return null;
  setField(chosen);
  storeFolder(chosen, activate);
  showToast(`📂 已选定镜像目录（${detectCloudDriveLabel(chosen)}）：${chosen}`);
  afterChange();
  loadDetectedCloudDrives();
  refreshDesktopMirrorStatus(false);
  return chosen;
}

export function onMirrorPathTyped() {
  const folder = document.getElementById('mirrorPathInput')?.value.trim() || '';
  storeFolder(folder, !!folder);
  afterChange();
  refreshDesktopMirrorStatus(false);
}

export async function openDesktopMirrorFolder() {
  const folder = currentMirrorFolder();
  if (!folder) {
    showToast('⚠️ 请先选择网盘或本地镜像目录');
    return;
  }
  if (!isDesktopHost()) return;
  try {
    await invokeHost('open_system_folder', { path: folder });
  } catch (err) {
    showToast(`⚠️ ${errorText(err)}`);
  }
}

function setStatus(html, cls = 'text-slate-500') {
  const line = document.getElementById('mirrorStatusLine');
  if (!line) return;
  line.className = `text-[11px] ${cls}`;
  line.innerHTML = html;
}

export async function refreshDesktopMirrorStatus(userAsked = false) {
  const folder = currentMirrorFolder();
  const title = document.getElementById('mirrorPanelTitle');
  if (!folder) {
    if (title) title.textContent = '网盘镜像目录';
    setStatus('请选择或输入网盘同步目录以启用实时镜像保护');
    return null;
  }
  const label = detectCloudDriveLabel(folder);
  if (title) title.textContent = `${label} 镜像目录`;
  if (!isDesktopHost()) {
    setStatus('浏览器预览模式无法访问本地目录，将改用加密备份包导出');
    return null;
  }
  try {
    const st = await invokeHost('inspect_mirror_vault_file', { path: folder });
    if (st && st.fileExists) {
      const kb = Math.max(0.1, (Number(st.fileSize) || 0) / 1024).toFixed(1);
      const when = Number(st.modifiedEpochMs) > 0 ? new Date(Number(st.modifiedEpochMs)).toLocaleString('zh-CN', { hour12: false }) : '未知';
      setStatus(`✓ 已检测到 ${escapeHtml(label)} 加密库文件 · ${kb} KB · 修改于 ${escapeHtml(when)}`, 'text-emerald-700');
      if (userAsked) showToast(`✅ ${label} 镜像文件校验正常 (${kb} KB)`);
    } else if (st && st.dirExists) {
      setStatus(`● 目录已就绪（${escapeHtml(label)}） · 尚无 vault_items.json，首次同步写入时会自动创建`, 'text-sky-700');
      if (userAsked) showToast(`ℹ️ ${label} 目录可正常访问，可立即执行首次同步写入`);
    } else {
      setStatus(`○ 目录将在首次同步写入时自动创建（${escapeHtml(label)}）`);
    }
    return st;
  } catch (err) {
    console.warn('mirror status failed', errorText(err));
    setStatus('无法读取该目录状态，请检查路径权限', 'text-rose-600');
    return null;
  }
}

export function onMirrorPanelShown() {
  const field = document.getElementById('mirrorPathInput');
  if (field && !field.value.trim()) field.value = prefs().mirrorPath || '';
  loadDetectedCloudDrives();
  refreshDesktopMirrorStatus(false);
}

async function resolveFolder() {
  let folder = currentMirrorFolder();
  if (!folder && isDesktopHost()) folder = (await pickMirrorFolderNative({ activate: false })) || '';
  return folder;
}

export async function syncLocalToMirrorFolder(activate = false) {
  if (!state.desktopVaultUnlocked || !state.desktopMasterPass) {
    showToast('🔒 请先解锁密码保险库后再同步到网盘/镜像目录');
    return false;
  }
  const folder = await resolveFolder();
  if (!folder) {
    showToast('⚠️ 请先选择或填写网盘/本地镜像目录路径');
    return false;
  }
  storeFolder(folder, !!activate);
  if (!isDesktopHost()) {
    await exportEncryptedQlvault();
    return false;
  }
  try {
    // A copy written elsewhere since this device last read it is merged first; one under
    // another master password is replaced only if the user says so.
    const verdict = await takeInMirrorCopy(folder, { save: false, interactive: true });
    if (verdict === 'foreign') return false;
    // A snapshot taken now, written in call order with the ordinary saves.
    const doc = await buildDesktopVaultDocument();
    const pass = state.desktopMasterPass;
    const prev = state.desktopPersistChain || Promise.resolve();
    const job = prev.catch(() => {}).then(async () => {
      const envelope = await core().encryptJson(doc, pass);
      const payload = JSON.stringify(envelope);
      const path = await invokeHost('save_local_vault_json', {
        dataJson: payload, customPath: state.desktopDataDir || null,
        mirrorPath: folder, mirror_path: folder,
      });
      if (typeof path === 'string' && path) state.desktopVaultFilePath = path;
      state.desktopPendingEnvelope = envelope;
      mirrorWritten(folder, payload);
      return path;
    });
    state.desktopPersistChain = job;
    await job;
    await refreshDesktopMirrorStatus(false);
    afterChange();
    showToast(`📤 已同步写入 ${detectCloudDriveLabel(folder)}：${folder}`);
    return true;
  } catch (err) {
    showToast(`❌ 同步到镜像目录失败：${errorText(err)}`);
    return false;
  }
}

// The host answers a folder without a vault file with its seed list of sample items; that
// list is no one's data and must never be merged into a vault.
export function isMirrorSampleList(parsed) {
  return isDemoVaultItemList(parsed);
}

export function isMissingMirrorText(text) {
  const t = String(text === null || text === undefined ? '' : text).trim();
  if (!t || t === '[]') return true;
  try {
    return isMirrorSampleList(JSON.parse(t));
  } catch {
    return false; // not JSON: a real file the caller reads and reports on
  }
}

export async function syncMirrorFolderToLocal() {
  if (!state.desktopVaultUnlocked || !state.desktopMasterPass) {
    showToast('🔒 请先解锁密码保险库后再从网盘/镜像目录恢复');
    return false;
  }
  if (!isDesktopHost()) {
    openImportModal();
    return false;
  }
  const folder = await resolveFolder();
  if (!folder) {
    showToast('⚠️ 请先选择包含 vault_items.json 的网盘或镜像目录');
    return false;
  }
  const label = detectCloudDriveLabel(folder);
  try {
    const C = core();
    const text = await invokeHost('load_local_vault_json', { customPath: folder });
    if (isMissingMirrorText(text)) {
      showToast(MSG_NO_MIRROR_FILE);
      return false;
    }
    const parsed = JSON.parse(String(text));
    let plain;
    if (C.isEnvelope(parsed)) {
      try {
        plain = await C.decryptJson(parsed, state.desktopMasterPass);
      } catch {
        // Written under another master password (an older one, another device): ask for it.
        const answer = await showAppPrompt({
          title: '输入网盘镜像备份的主口令',
          subtitle: '该镜像文件使用的主口令与当前口令不同',
          label: '🔑 请输入写入该镜像文件时使用的主口令：',
          isPassword: true,
        });
        if (answer === null || answer === undefined) return false;
        plain = await C.decryptJson(parsed, String(answer).trim());
      }
    } else {
      plain = parsed;
    }
    const remote = C.readVaultDocument(plain);
    const n = C.visible(remote.items).length;
    const ok = await showAppConfirm({
      title: '网盘 / 镜像目录同步到本地',
      message: `已在 ${escapeHtml(label)} 读取到 ${n} 条凭据`,
      details: '双向合并：两边最新的修改都会保留，删除记录同样会同步。',
      confirmText: '双向合并到本机',
    });
    if (!ok) return false;
    storeFolder(folder, false);
    const local = await buildDesktopVaultDocument();
    const merged = C.mergeVaultDocuments(local, remote);
    // This copy is now read: the save below may write over it.
    mirrorSeen.set(folder, await sha256Hex(text));
    applyDesktopVaultDocument(merged);
    setEffectiveSyncMode('cloud_drive', true);
    await persistVaultItemsToExeDir();
    changed('items', 'spaces', 'types');
    await refreshDesktopMirrorStatus(false);
    afterChange();
    showToast(`📥 已从 ${label} 同步合并（共 ${(state.vaultItems || []).length} 条凭据）`);
    return true;
  } catch (err) {
    showToast(`❌ 读取或解密镜像目录失败：${errorText(err)}`);
    return false;
  }
}

// --- Keeping the mirror copy whole ----------------------------------------------------------
// Another computer writes the same file. Before a save overwrites it, the copy must be one this
// device has read (or written) itself: the host reports the content's checksum, and a copy
// that changed since is merged into the vault first (silently, when it opens with this master
// password) and written again by the save that follows. A copy under another master password
// is left as it is until the user says otherwise.

const mirrorSeen = new Map(); // folder → checksum of the copy last read or written here
const foreignDeclined = new Map(); // folder → checksum of a foreign copy the user chose to keep
let reconciling = null;
let lastWrite = Promise.resolve(); // the checksum of the last write, being computed

async function sha256Hex(text) {
  const bytes = new TextEncoder().encode(String(text ?? ''));
  const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', bytes));
  return Array.from(digest, (b) => b.toString(16).padStart(2, '0')).join('');
}

export function mirrorCopyState() {
  return { seen: Object.fromEntries(mirrorSeen), declined: Object.fromEntries(foreignDeclined), busy: !!reconciling };
}

async function mirrorForWrite(dir) {
  watchMirrorFolder();
  await lastWrite;
  let st;
  try {
    st = await invokeHost('inspect_mirror_vault_file', { path: dir });
  } catch {
    return dir; // the write reports its own trouble
  }
  if (!st || !st.fileExists || typeof st.sha256 !== 'string' || !st.sha256) return dir;
  if (mirrorSeen.get(dir) === st.sha256) return dir;
  // Merged after this save, which writes the local file only; the merge's save writes the copy.
  setTimeout(() => { reconcileMirrorCopy(dir).catch(() => {}); }, 0);
  return null;
}

function mirrorWritten(dir, payload) {
  const text = String(payload);
  lastWrite = sha256Hex(text).then((sha) => {
    mirrorSeen.set(dir, sha);
    foreignDeclined.delete(dir);
    clearForeignMirrorMark();
  });
}

// Reads the mirror copy and merges it into the vault when it changed since this device last
// saw it, then saves (which writes the copy again when the merge changed it). True when the
// copy was taken in (or there was nothing to take).
export function reconcileMirrorCopy(dir = getDesktopMirrorDirForSave()) {
  return takeInMirrorCopy(dir, { save: true }).then((v) => v === 'ok' || v === 'overwrite');
}

// 'ok' (taken in, or nothing to take), 'foreign' (another master password; kept as it is),
// 'overwrite' (another master password; the user chose to replace it), 'locked'.
// `interactive`: the user asked for this (the manual write); a copy under another master password
// is then asked about at once, and otherwise only marked in the header until the user looks.
function takeInMirrorCopy(dir, { save, interactive = false }) {
  if (!dir || !isDesktopHost() || !state.desktopVaultUnlocked || !state.desktopMasterPass) return Promise.resolve('locked');
  if (reconciling) return reconciling.then(() => takeInMirrorCopy(dir, { save, interactive }));
  const run = (async () => {
    const C = core();
    const text = await invokeHost('load_local_vault_json', { customPath: dir });
    const sha = await sha256Hex(text);
    if (mirrorSeen.get(dir) === sha) return 'ok';
    if (isMissingMirrorText(text)) {
      mirrorSeen.set(dir, sha);
      if (save) await persistVaultItemsToExeDir();
      return 'ok';
    }
    let parsed;
    try {
      parsed = JSON.parse(String(text));
    } catch {
      // Not a vault file (cut short by a cloud client, or another program's): kept as it is.
      if (!interactive) {
        markForeignMirror(dir, sha, '网盘镜像文件无法识别：未合并，也未覆盖');
        return 'foreign';
      }
      return (await askAboutForeignMirror(dir, sha, save)) ? 'overwrite' : 'foreign';
    }
    const pass = state.desktopMasterPass;
    let plain;
    if (C.isEnvelope(parsed)) {
      try {
        plain = await C.decryptJson(parsed, pass);
      } catch {
        if (!interactive) {
          markForeignMirror(dir, sha);
          return 'foreign';
        }
        return (await askAboutForeignMirror(dir, sha, save)) ? 'overwrite' : 'foreign';
      }
    } else {
      plain = parsed;
    }
    // Locked, or the password changed, while the copy was read: leave it for the next look.
    if (!state.desktopVaultUnlocked || state.desktopMasterPass !== pass) return 'locked';
    const remote = C.readVaultDocument(plain);
    const local = buildDesktopVaultDocument();
    const merged = C.mergeVaultDocuments(local, remote);
    mirrorSeen.set(dir, sha);
    clearForeignMirrorMark();
    const localFp = await C.fingerprint(local);
    const changedLocal = (await C.fingerprint(C.restrictExtras(merged, local))) !== localFp;
    const changedRemote = (await C.fingerprint(merged)) !== (await C.fingerprint(remote));
    if (changedLocal) {
      applyDesktopVaultDocument(merged);
      changed('items', 'spaces', 'types', 'identities');
    }
    if (save && (changedLocal || changedRemote)) await persistVaultItemsToExeDir();
    afterChange();
    return 'ok';
  })();
  reconciling = run.finally(() => { if (reconciling === guard) reconciling = null; });
  const guard = reconciling;
  return run;
}

// Noticed in the background: the header says so; its click asks the question below.
function markForeignMirror(dir, sha, reason = '网盘镜像文件使用的是另一个主口令：未合并，也未覆盖') {
  foreignDeclined.set(dir, sha);
  setDesktopSyncFailureMark({
    reason, retrying: false,
    open: () => askAboutForeignMirror(dir, sha, true),
  }, 'mirror');
}
function clearForeignMirrorMark() {
  setDesktopSyncFailureMark(null, 'mirror');
}

// A copy this master password cannot open: nothing is merged or overwritten unless the user
// chooses to replace it with this computer's vault.
async function askAboutForeignMirror(dir, sha, save) {
  foreignDeclined.set(dir, sha);
  const yes = await showAppConfirm({
    title: '远程数据使用的是另一个主口令',
    subtitle: '当前主口令无法解密网盘镜像文件，本次未覆盖任何数据',
    message: escapeHtml('如果您在其他设备上修改过主口令，请点「输入新的主口令」。只有确定镜像里的旧数据不再需要时，才用本机数据覆盖镜像。'),
    details: ADOPT_MASTER_BUTTON('mirror'),
    confirmText: '用本机数据覆盖远程',
    isDanger: true,
  });
  if (!yes) return false;
  // The copy the user saw is the one to replace; one changed again meanwhile is asked about again.
  mirrorSeen.set(dir, sha);
  foreignDeclined.delete(dir);
  if (save) await persistVaultItemsToExeDir();
  return true;
}

// The copy is under the master password another computer set: open it with that password,
// merge, and re-encrypt this vault (and the copy) under it.
export async function adoptMirrorMasterPassword() {
  const dir = getDesktopMirrorDirForSave() || currentMirrorFolder();
  if (!dir || !isDesktopHost()) return false;
  const next = await adoptMasterPasswordOf(async () => JSON.parse(String(await invokeHost('load_local_vault_json', { customPath: dir }))));
  if (!next) return false;
  foreignDeclined.delete(dir);
  await reconcileMirrorCopy(dir);
  afterChange();
  showToast('✅ 已改用新的主口令：镜像数据已合并，本机保险库已用新主口令重新加密');
  return true;
}

let watchedDir = null;
// The host watches the mirror file and tells the page when it changes; the copy is merged
// as soon as it does, and when the vault is unlocked.
export async function watchMirrorFolder() {
  const dir = isDesktopHost() ? getDesktopMirrorDirForSave() : null;
  if (dir === watchedDir) return;
  watchedDir = dir;
  try {
    await invokeHost('watch_mirror_folder', { path: dir });
  } catch { /* an older host: the copy is still checked before every write */ }
  // A folder newly in effect may already hold another computer's copy: take it in now.
  if (dir && state.desktopVaultUnlocked) reconcileMirrorCopy(dir).catch(() => {});
}

export function onVaultUnlockedForMirror() {
  watchMirrorFolder();
  const dir = getDesktopMirrorDirForSave();
  if (dir) reconcileMirrorCopy(dir).catch(() => {});
}

export function initMirror() {
  registerVaultHooks({ mirrorForWrite, mirrorWritten });
  listenHost('ql-mirror-changed', () => {
    const dir = getDesktopMirrorDirForSave();
    if (dir) reconcileMirrorCopy(dir).catch(() => {});
  });
  expose({
    loadDetectedCloudDrives, applyDetectedCloudDrive, pickMirrorFolderNative, openDesktopMirrorFolder,
    refreshDesktopMirrorStatus, syncLocalToMirrorFolder, syncMirrorFolderToLocal, detectCloudDriveLabel,
    getMirrorDriveLabel: detectCloudDriveLabel, reconcileMirrorCopy, mirrorCopyState,
  });
  registerActions({
    applyDetectedCloudDrive: (el) => applyDetectedCloudDrive(el.dataset.dir),
    pickMirrorFolderNative: () => pickMirrorFolderNative(),
    openDesktopMirrorFolder: () => openDesktopMirrorFolder(),
    refreshDesktopMirrorStatus: () => refreshDesktopMirrorStatus(true),
    syncLocalToMirrorFolder: () => syncLocalToMirrorFolder(true),
    syncMirrorFolderToLocal: () => syncMirrorFolderToLocal(),
    mirrorPathTyped: () => onMirrorPathTyped(),
  });
}
