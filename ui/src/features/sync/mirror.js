// The cloud-drive mirror panel: detected drives, picking a folder, its status, writing the
// encrypted vault there now, and merging a vault file found there into this one.
import { expose } from '../../app/expose.js';
import { showToast } from '../../app/toast.js';
import { registerActions } from '../../app/actions.js';
import { state } from '../../app/state.js';
import { escapeHtml, escapeAttr } from '../../app/dom.js';
import { invokeHost, isDesktopHost } from '../../app/host.js';
import { exportEncryptedQlvault } from '../export/index.js';
import { getDesktopClientPrefs, saveDesktopMirrorPath, setEffectiveSyncMode, detectCloudDriveLabel } from '../session/index.js';
import { links } from '../../app/links.js';
import { openImportModal } from '../import/index.js';
import { showAppPrompt, showAppConfirm } from '../../app/dialogs.js';
import { changed } from '../../app/notify.js';
import { errorText, core } from '../../app/util.js';
import { buildDesktopVaultDocument, applyDesktopVaultDocument } from '../../vault/document.js';
import { isDemoVaultItemList } from '../../vault/startup.js';
import { persistVaultItemsToExeDir } from '../../vault/save-queue.js';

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

export function initMirror() {
  expose({
    loadDetectedCloudDrives, applyDetectedCloudDrive, pickMirrorFolderNative, openDesktopMirrorFolder,
    refreshDesktopMirrorStatus, syncLocalToMirrorFolder, syncMirrorFolderToLocal, detectCloudDriveLabel,
    getMirrorDriveLabel: detectCloudDriveLabel,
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
