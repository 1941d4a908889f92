// The sync settings dialog (four mode cards, the panel of the previewed mode) and the header
// badge. The mode state and preferences themselves live in the client-session module.
import { expose } from '../../app/expose.js';
import { provideLinks } from '../../app/links.js';
import { links } from '../../app/links.js';
import { onLock, onLocked } from '../../app/notify.js';
import { showToast } from '../../app/toast.js';
import { registerActions, plainActions } from '../../app/actions.js';
import { state } from '../../app/state.js';
import { escapeHtml, escapeAttr, renderLucideIcons, hideDialog, showDialog } from '../../app/dom.js';
import { invokeHost, isDesktopHost, serverFetch, serverCertificateProblem } from '../../app/host.js';
import { openVaultExportModal } from '../export/index.js';
import {
  onMirrorPanelShown, pickMirrorFolderNative, syncLocalToMirrorFolder,
  currentMirrorFolder, initMirror, onVaultUnlockedForMirror,
} from './mirror.js';
import {
  getDesktopClientPrefs, getDesktopCloudSession, getEffectiveSyncMode, getOfficialCloudBase,
  getOfficialCloudHost, normalizeCloudBase, isOfficialCloudBase, switchDesktopCloudTargetBase,
  setEffectiveSyncMode, saveRememberedSelfHostBase, saveDesktopMirrorPath, toggleDesktopAutoCloudSync,
  toggleDesktopAutoMirrorSync, detectCloudDriveLabel,
} from '../session/index.js';
import { showAppNotice } from '../../app/dialogs.js';
import { openImportModal } from '../import/index.js';
import { persistDesktopVaultReported } from '../../vault/save-queue.js';
export { detectCloudDriveLabel } from '../session/index.js';
export { setDesktopSyncFailureMark, getDesktopSyncFailureMarks } from './marks.js';
import { currentSyncFailure, openDesktopSyncFailure, getDesktopSyncFailureMarks } from './marks.js';
export { onVaultUnlockedForMirror, reconcileMirrorCopy, adoptMirrorMasterPassword } from './mirror.js';
export { adoptMasterPasswordOf, onMasterPasswordAdopted, ADOPT_MASTER_BUTTON, PRE_ADOPT_SNAPSHOT_KEY } from './adopt-master.js';

export const SYNC_MODES = [
  { id: 'pure_local', label: '纯本地模式', icon: 'hard-drive', sub: '只加密保存在本机，无任何网络请求' },
  { id: 'official_cloud', label: 'Tessik官方服务器', icon: 'cloud', sub: '官方零知识同步服务，多设备双向合并' },
  { id: 'self_hosted', label: '自建服务器地址', icon: 'server', sub: '连接您自己部署的同步服务' },
  { id: 'cloud_drive', label: '网盘镜像同步', icon: 'folder-sync', sub: 'OneDrive / 坚果云 / NAS 等目录镜像密文' },
];
const HEALTH_PATH = '/api/v1/vault/health';

let inspectedMode = null;

const modeLabel = (id) => (SYNC_MODES.find((m) => m.id === id) || SYNC_MODES[0]).label;

export function prefs() {
  return getDesktopClientPrefs();
}

function session() {
  return getDesktopCloudSession() || { base: '', token: '' };
}

export function effectiveMode() {
  return getEffectiveSyncMode();
}

function officialBase() {
  return getOfficialCloudBase();
}

function officialHost() {
  return getOfficialCloudHost();
}

function normalizeBase(text) {
  return normalizeCloudBase(text);
}

function isOfficial(base) {
  return isOfficialCloudBase(base);
}

const loggedIn = () => !!session().token;

const DOTS = {
  slate: 'ql-dot bg-slate-400', emerald: 'ql-dot bg-emerald-500', amber: 'ql-dot bg-amber-500',
  indigo: 'ql-dot bg-indigo-500', sky: 'ql-dot bg-sky-500',
};

export function syncHeaderBadge(mode = effectiveMode()) {
  const on = loggedIn();
  if (mode === 'official_cloud') return on ? { text: 'Tessik服务器', dot: 'emerald' } : { text: 'Tessik服务器·待登录', dot: 'amber' };
  if (mode === 'self_hosted') return on ? { text: '自建地址', dot: 'indigo' } : { text: '自建地址·待登录', dot: 'amber' };
  if (mode === 'cloud_drive') {
    const folder = prefs().mirrorPath;
    return folder ? { text: detectCloudDriveLabel(folder), dot: 'sky' } : { text: '网盘镜像·待选目录', dot: 'amber' };
  }
  return { text: '纯本地', dot: 'slate' };
}

function bannerTarget(mode) {
  const p = prefs();
  if (mode === 'official_cloud') return { target: `Tessik官方服务器 (${officialHost()})`, status: loggedIn() ? '已连接账号' : '等待登录通行证账号' };
  if (mode === 'self_hosted') {
    const base = normalizeBase(p.selfHostBase);
    return { target: base || '尚未填写自建服务器地址', status: !base ? '等待填写服务器地址' : loggedIn() ? '已连接账号' : '等待登录该节点账号' };
  }
  if (mode === 'cloud_drive') {
    return p.mirrorPath
      ? { target: `${detectCloudDriveLabel(p.mirrorPath)} · ${p.mirrorPath}`, status: p.autoMirrorSync ? '每次保存自动写入镜像' : '手动同步到镜像目录' }
      : { target: '尚未选择镜像目录', status: '等待选择网盘同步目录' };
  }
  return { target: state.desktopVaultFilePath || '.\\data\\vault_items.json', status: '仅本机加密保存' };
}

export function refreshDesktopSyncHeader() {
  const mode = effectiveMode();
  const badge = syncHeaderBadge(mode);
  const text = document.getElementById('syncModeBadgeText');
  if (text) text.textContent = badge.text;
  const dot = document.getElementById('syncModeDot');
  if (dot) dot.className = DOTS[badge.dot];
  const btn = document.getElementById('btnSyncSettings');
  const { target, status } = bannerTarget(mode);
  if (btn) btn.title = `当前生效：${modeLabel(mode)} · ${target}（${status}）`;
  const failure = currentSyncFailure();
  if (btn && failure) btn.title += `\n⚠️ 上次同步失败：${failure.reason}`;
  renderSyncFailureMark(btn, failure);
  const running = !!state.desktopCloudSyncRunning;
  const label = document.getElementById('syncBtnLabel');
  if (label) label.textContent = running ? '同步中...' : '同步设置';
  const icon = document.getElementById('syncBtnIcon');
  if (icon) icon.classList.toggle('animate-spin', running);
  if (isSyncDialogOpen()) renderSyncDialog();
}

// The header's mark of a failed sync, beside the sync button: the reason on hover, and on a
// click the reason and a new attempt.
function renderSyncFailureMark(btn, failure) {
  let mark = document.getElementById('syncFailMark');
  if (!failure) {
    if (mark) mark.remove();
    return;
  }
  if (!mark && btn) {
    mark = document.createElement('button');
    mark.type = 'button';
    mark.id = 'syncFailMark';
    mark.className = 'ql-hbtn text-rose-600';
    mark.dataset.action = 'openDesktopSyncFailure';
    mark.textContent = '⚠ 同步失败';
    btn.insertAdjacentElement('afterend', mark);
  }
  if (!mark) return;
  const title = `同步失败：${failure.reason}${failure.retrying ? '（将自动重试）' : ''}`;
  mark.title = title;
  mark.setAttribute('aria-label', title);
}

function dialog() {
  return document.getElementById('syncSettingsModal');
}
function isSyncDialogOpen() {
  const m = dialog();
  return !!m && !m.classList.contains('hidden');
}

function previewFor(panel) {
  const eff = effectiveMode();
  if (['pure_local', 'official_cloud', 'self_hosted', 'cloud_drive'].includes(panel)) return panel;
  if (panel === 'local') return eff === 'cloud_drive' ? 'cloud_drive' : 'pure_local';
  if (panel === 'selfhost') return eff === 'self_hosted' ? 'self_hosted' : 'official_cloud';
  return eff;
}

export function openSyncSettingsModal(panel) {
  const m = dialog();
  if (!m) return;
  const field = document.getElementById('mirrorPathInput');
  if (field && !field.value.trim()) field.value = prefs().mirrorPath || '';
  const local = document.getElementById('syncLocalVaultPath');
  if (local) local.value = state.desktopVaultFilePath || '.\\data\\vault_items.json';
  const self = document.getElementById('selfHostBaseInput');
  if (self && !self.value.trim()) self.value = prefs().selfHostBase || '';
  showDialog(m);
  inspectSyncMode(previewFor(typeof panel === 'string' ? panel : ''));
}

export function closeSyncSettingsModal() {
  const m = dialog();
  if (m) {
    hideDialog(m);
  }
  inspectedMode = null;
  // Back to the session of the server in effect: previewing never switches logins for good.
  const mode = effectiveMode();
  if (mode === 'self_hosted' && normalizeBase(prefs().selfHostBase)) switchDesktopCloudTargetBase(prefs().selfHostBase);
  else if (mode === 'official_cloud') switchDesktopCloudTargetBase(officialBase());
}

// The mode the dialog shows (the one in effect when nothing is previewed).
export function getInspectedSyncMode() {
  return inspectedMode || effectiveMode();
}

export function inspectSyncMode(mode) {
  inspectedMode = SYNC_MODES.some((m) => m.id === mode) ? mode : effectiveMode();
  if (inspectedMode === 'official_cloud') switchDesktopCloudTargetBase(officialBase());
  if (inspectedMode === 'self_hosted' && normalizeBase(prefs().selfHostBase)) switchDesktopCloudTargetBase(prefs().selfHostBase);
  renderSyncDialog();
  if (inspectedMode === 'cloud_drive') onMirrorPanelShown();
  if ((inspectedMode === 'official_cloud' || inspectedMode === 'self_hosted') && loggedIn()) {
    links.refreshDesktopRemoteMeta(false).catch(() => {});
  }
}

export function renderSyncDialog() {
  const eff = effectiveMode();
  const shown = inspectedMode || eff;
  const banner = document.getElementById('syncBanner');
  if (banner) {
    const { target, status } = bannerTarget(eff);
    banner.innerHTML = `<div class="text-[11px] text-emerald-100">当前生效模式</div>`
      + `<div class="text-sm font-bold">${escapeHtml(modeLabel(eff))}</div>`
      + `<div class="text-[11px] break-all">${escapeHtml(target)} · ${escapeHtml(status)}</div>`;
  }
  const cards = document.getElementById('syncModeCards');
  if (cards) {
    cards.innerHTML = SYNC_MODES.map((m) => {
      const tag = m.id === eff ? '✓ 当前生效' : m.id === shown ? '正在预览' : '点击切换';
      const ring = m.id === shown ? 'border-emerald-500 ring-2 ring-emerald-500/30' : 'border-slate-200 hover:border-slate-300';
      return `<button type="button" class="text-left rounded-xl border ${ring} p-3" data-action="inspectSyncMode" data-mode="${escapeAttr(m.id)}" data-sync-card="${escapeAttr(m.id)}">`
        + `<div class="flex items-center gap-1.5 text-xs font-bold text-slate-800"><i data-lucide="${escapeAttr(m.icon)}" class="w-4 h-4"></i>${escapeHtml(m.label)}</div>`
        + `<div class="mt-1 text-[10px] text-slate-500">${escapeHtml(m.sub)}</div>`
        + `<div class="mt-1.5 text-[10px] font-semibold ${m.id === eff ? 'text-emerald-600' : 'text-slate-400'}" data-sync-card-tag>${tag}</div></button>`;
    }).join('');
  }
  const bar = document.getElementById('syncPreviewBar');
  if (bar) {
    bar.classList.toggle('hidden', shown === eff);
    bar.classList.toggle('flex', shown !== eff);
    const text = document.getElementById('syncPreviewText');
    if (text) text.textContent = `正在预览「${modeLabel(shown)}」配置 · 当前实际生效仍为「${modeLabel(eff)}」`;
  }
  const panels = { pure_local: 'syncPanelLocal', official_cloud: 'syncPanelServer', self_hosted: 'syncPanelServer', cloud_drive: 'syncPanelMirror' };
  for (const id of ['syncPanelLocal', 'syncPanelServer', 'syncPanelMirror']) {
    document.getElementById(id)?.classList.toggle('hidden', panels[shown] !== id);
  }
  document.getElementById('syncOfficialBox')?.classList.toggle('hidden', shown !== 'official_cloud');
  document.getElementById('syncSelfHostBox')?.classList.toggle('hidden', shown !== 'self_hosted');
  const officialHostEl = document.getElementById('syncOfficialHost');
  if (officialHostEl) officialHostEl.textContent = officialHost();
  const account = document.getElementById('syncAccountLine');
  if (account) {
    const s = session();
    account.textContent = s.token ? `已登录：${s.email || s.username || s.account || '已登录账号'}` : '未登录通行证账号';
  }
  links.renderDesktopRemoteSummary();
  const autoCloud = document.getElementById('syncAutoCloudToggle');
  if (autoCloud) autoCloud.checked = prefs().autoCloudSync !== false;
  const autoMirror = document.getElementById('syncAutoMirrorToggle');
  if (autoMirror) autoMirror.checked = prefs().autoMirrorSync !== false;
  renderLucideIcons(dialog());
}

export async function activateInspectedSyncMode() {
  const mode = inspectedMode || effectiveMode();
  if (mode === 'pure_local') {
    setEffectiveSyncMode('pure_local');
  } else if (mode === 'official_cloud') {
    setEffectiveSyncMode('official_cloud');
    if (!loggedIn()) showToast('☁️ 已启用Tessik官方服务器模式，请登录通行证账号开始同步');
    else if (state.desktopVaultUnlocked) links.desktopCloudSync('merge');
  } else if (mode === 'self_hosted') {
    const typed = normalizeBase(document.getElementById('selfHostBaseInput')?.value);
    const base = typed || normalizeBase(prefs().selfHostBase);
    if (!base || isOfficial(base)) {
      showToast('⚠️ 请先填写您的私有自建服务器地址（例如 https://vault.example.com）');
      document.getElementById('selfHostBaseInput')?.focus();
      return false;
    }
    saveRememberedSelfHostBase(base);
    switchDesktopCloudTargetBase(base);
    setEffectiveSyncMode('self_hosted');
  } else if (mode === 'cloud_drive') {
    let folder = currentMirrorFolder();
    if (!folder) folder = await pickMirrorFolderNative({ activate: false });
    if (!folder) {
      showToast('⚠️ 请先选择或输入一个网盘同步文件夹（如 OneDrive / 坚果云目录）');
      return false;
    }
    saveDesktopMirrorPath(folder, false);
    setEffectiveSyncMode('cloud_drive');
    if (state.desktopVaultUnlocked) await syncLocalToMirrorFolder(true);
  }
  refreshDesktopSyncHeader();
  renderSyncDialog();
  return true;
}

export function saveSelfHostConfig() {
  const typed = document.getElementById('selfHostBaseInput')?.value;
  const base = normalizeBase(typed);
  if (!base) {
    showToast('⚠️ 请输入以 http:// 或 https:// 开头的服务器地址');
    return false;
  }
  if (isOfficial(base)) {
    setEffectiveSyncMode('official_cloud');
  } else {
    saveRememberedSelfHostBase(base);
    switchDesktopCloudTargetBase(base);
    setEffectiveSyncMode('self_hosted');
  }
  refreshDesktopSyncHeader();
  renderSyncDialog();
  return true;
}

// → { body } when the server answers as the sync service, { body: null, problem } otherwise
// (problem: the certificate's fault in the user's words, or '').
async function healthCheck(base) {
  try {
    const res = await serverFetch(`${base}${HEALTH_PATH}`, { method: 'GET', cache: 'no-store' });
    if (!res.ok) return { body: null, problem: '' };
    const body = await res.json();
    return { body: body && body.success !== false ? body : null, problem: '' };
  } catch (err) {
    return { body: null, problem: serverCertificateProblem(err) }; // the caller reports it
  }
}

export async function testSelfHostConnection() {
  const out = document.getElementById('selfHostTestResult');
  const base = normalizeBase(document.getElementById('selfHostBaseInput')?.value);
  let text;
  if (!base) text = '⚠️ 请输入以 http:// 或 https:// 开头的自建服务器地址';
  else {
    const { body, problem } = await healthCheck(base);
    if (body) text = `✓ 连接成功：已识别为Tessik零知识同步服务${body.registrationOpen === false || (body.data && body.data.registrationOpen === false) ? '（已关闭新用户注册）' : ''}`;
    else if (problem) text = `✗ 连接失败：${problem}`;
    else text = `✗ 连接失败：地址不可达，或未部署Tessik同步服务 (${HEALTH_PATH})`;
  }
  if (out) out.textContent = text;
  return text;
}

// "去登录 / 注册": the login goes to the server previewed here, which becomes the one in effect.
export async function testOfficialConnection() {
  const { body, problem } = await healthCheck(officialBase());
  if (body) showToast(`✅ 已连通Tessik官方服务器（${officialHost()}）`);
  else if (problem) showToast(`⚠️ 无法安全连接Tessik官方服务器：${problem}`);
  else showToast('⚠️ 无法连接Tessik官方服务器，请检查当前网络环境');
  return !!body;
}

export async function openLocalVaultFolder() {
  if (!isDesktopHost()) {
    showAppNotice({ title: '本机加密库位置', mainText: escapeHtml(state.desktopVaultFilePath || '浏览器预览模式：加密库保存在浏览器本地存储中') });
    return;
  }
  try {
    const dir = await invokeHost('open_local_storage_folder', {});
    showToast(`📂 已打开当前本机加密库目录: ${dir || state.desktopDataDir || ''}`);
  } catch {
    // No file manager to open it in: show where the file is instead.
    showAppNotice({
      title: '本机加密库位置',
      details: [{ label: '加密库文件', value: escapeHtml(state.desktopVaultFilePath || '.\\data\\vault_items.json') }],
    });
  }
}

export async function saveLocalVaultAndVerify() {
  if (!state.desktopVaultUnlocked) {
    showToast('🔒 请先解锁密码保险库后再执行存盘校验');
    return false;
  }
  const path = await persistDesktopVaultReported();
  if (path === false) return false;
  showToast('⚡ 数据已加密写入当前 exe 同级文件夹！');
  const live = (state.vaultItems || []).filter((i) => !i.isDeleted).length;
  showAppNotice({
    title: '本地加密存盘校验通过',
    details: [
      { label: '写入路径', value: escapeHtml(path || state.desktopVaultFilePath || '') },
      { label: '生效模式', value: escapeHtml(modeLabel(effectiveMode())) },
      { label: '有效凭据', value: `${live} 条` },
    ],
  });
  return true;
}

// Other areas refresh "the account indicators" after every change of mode or session. The
// header's sync badge and the account button.
export function refreshDesktopAccountIndicators() {
  refreshDesktopSyncHeader();
  links.refreshDesktopAccountButton();
}

export function init() {
  provideLinks({ refreshDesktopAccountIndicators, refreshDesktopSyncHeader, renderSyncDialog, mirrorAfterUnlock: onVaultUnlockedForMirror });
  // A lock drops what this feature holds and closes its dialogs.
  onLock(() => closeSyncSettingsModal());
  onLocked(() => refreshDesktopAccountIndicators());
  initMirror();
  expose({
    openSyncSettingsModal, closeSyncSettingsModal, inspectSyncMode, activateInspectedSyncMode,
    saveSelfHostConfig, testSelfHostConnection, testOfficialConnection, refreshDesktopSyncHeader,
    renderSyncDialog, refreshDesktopAccountIndicators, getDesktopSyncFailureMarks,
  });
  registerActions({
    ...plainActions({
      closeSyncSettingsModal, activateInspectedSyncMode, saveSelfHostConfig, testSelfHostConnection, testOfficialConnection, openLocalVaultFolder, saveLocalVaultAndVerify,
    }),
    openSyncSettingsModal: (el) => openSyncSettingsModal(el.dataset.syncPanel),
    inspectSyncMode: (el) => inspectSyncMode(el.dataset.mode),
    openDesktopSyncFailure: () => openDesktopSyncFailure(),
    syncToggleAutoCloud: (el) => { toggleDesktopAutoCloudSync(el.checked); renderSyncDialog(); },
    syncToggleAutoMirror: (el) => { toggleDesktopAutoMirrorSync(el.checked); renderSyncDialog(); },
    syncOpenImport: () => { closeSyncSettingsModal(); openImportModal(); },
    syncOpenExport: () => { closeSyncSettingsModal(); openVaultExportModal(); },
  });
  if (typeof document !== 'undefined') setTimeout(refreshDesktopSyncHeader, 0);
}
