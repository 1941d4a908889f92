// Everything that takes the vault out of the program: save now, JSON and CSV exports, the
// encrypted .qlvault backup and the printable emergency kit.
import { BUILD_SETTINGS } from '@generated/build-constants.js';
import { links } from '../../app/links.js';
import { onLock } from '../../app/notify.js';
import { showToast } from '../../app/toast.js';
import { expose } from '../../app/expose.js';
import { registerActions } from '../../app/actions.js';
import { state } from '../../app/state.js';
import { escapeHtml, hideDialog, showDialog } from '../../app/dom.js';
import { invokeHost, isDesktopHost } from '../../app/host.js';
import { showAppNotice, showAppPrompt } from '../../app/dialogs.js';
import { getAllDesktopItemTypes } from '../../vault/item-types.js';
import { getSpaceDisplayName } from '../../vault/spaces.js';
import { persistDesktopVaultReported } from '../../vault/save-queue.js';
import { buildDesktopVaultDocument } from '../../vault/document.js';
import { APP_VERSION, errorText, exportStamp, offerDownload, core, localDisplayTime, exportDateStamp } from '../../app/util.js';

export const EXPORT_CLIENT = 'Quillet Tessik Vault';

function identityPresetsSnapshot() {
  const p = state.identityPresets || {};
  return { emails: p.emails || [], phones: p.phones || [], usernames: p.usernames || [] };
}

export function buildVaultJsonExport(now = new Date()) {
  const items = state.vaultItems || [];
  const spaces = state.customVaults || [];
  return {
    client: EXPORT_CLIENT,
    version: APP_VERSION,
    exportedAt: now.toISOString(),
    totalItems: items.length,
    vaults: spaces,
    spaces,
    customItemTypes: state.customItemTypes || [],
    identityPresets: identityPresetsSnapshot(),
    items,
  };
}

function typeTitle(typeId) {
  const t = getAllDesktopItemTypes().find((c) => c && c.id === typeId);
  return t && t.title ? t.title : typeId || '';
}

function spaceName(id) {
  const space = (state.customVaults || []).find((s) => s && s.id === id);
  if (space) return space.name;
  return getSpaceDisplayName(id);
}

// A value a spreadsheet would read as a formula (=, +, - or @ first) gets a leading apostrophe,
// so opening the table never runs it (=HYPERLINK(...) and the like); see README, Import and export.
export const csvText = (v) => {
  const t = String(v === undefined || v === null ? '' : v);
  return /^[=+\-@]/.test(t) ? `'${t}` : t;
};
const csvCell = (v) => `"${csvText(v).replace(/"/g, '""')}"`;

export function buildVaultCsvExport(items = state.vaultItems || []) {
  const header = ['ID', '标题', '类型', '归属分类', '用户名/账号', '密码/机密', '网址/主机', '星标', '修改时间', '备注'];
  const rows = [header.map(csvCell).join(',')];
  for (const item of items) {
    rows.push([
      item.id, item.title, typeTitle(item.type || 'login'), spaceName(item.vault),
      // The same fields quick copy and share links take (the vault core's choice).
      core().primaryUserName(item), core().primaryPassword(item), core().primaryAddress(item),
      item.isFavorite ? '是' : '否',
      item.updatedAt, String(item.notes || '').replace(/[\r\n]+/g, ' '),
    ].map(csvCell).join(','));
  }
  return `\ufeff${rows.join('\r\n')}`;
}

// Writes into the host's exports folder; null when there is no host or the write failed.
async function hostSaveExport(filename, content) {
  if (!isDesktopHost()) return null;
  try {
    return await invokeHost('save_vault_export_file', { filename, content, targetDir: null });
  } catch (err) {
    console.warn('export write failed', errorText(err));
    return null;
  }
}

export function openVaultExportModal() {
  links.toggleVaultDropdown(false);
  const modal = document.getElementById('vaultExportModal');
  if (!modal) return;
  const pathEl = document.getElementById('vaultExportPath');
  if (pathEl) pathEl.textContent = state.desktopVaultFilePath || '.\\data\\vault_items.json';
  showDialog(modal);
}

export function closeVaultExportModal() {
  const modal = document.getElementById('vaultExportModal');
  if (!modal) return;
  hideDialog(modal);
}

export async function openLocalStorageDir() {
  const dir = state.desktopDataDir || null;
  if (!isDesktopHost()) { showToast('📂 浏览器预览模式没有本地数据文件夹'); return; }
  try {
    await invokeHost('open_system_folder', { path: dir });
  } catch (err) {
    showToast(`⚠️ ${errorText(err)}`);
  }
}

export async function saveToDefaultDirNow() {
  const written = await persistDesktopVaultReported();
  if (written === false) return false;
  const shownPath = (typeof written === 'string' && written) || state.desktopVaultFilePath || '.\\data\\vault_items.json';
  showAppNotice({
    title: '数据已成功保存',
    subtitle: '当前 EXE 默认文件夹安全落盘',
    mainText: '保险库已用主口令加密并保存。数据文件里只有密文。',
    details: [
      { label: '条目文件', value: escapeHtml(shownPath) },
      { label: '保存凭据', value: `${(state.vaultItems || []).length} 个条目（PBKDF2 60 万次 + AES-256-GCM）` },
      { label: '保管库分类', value: `${(state.customVaults || []).length} 个安全保管库` },
    ],
    securityTip: '离线零知识加密安全保障，数据仅存放在您的设备上。',
    actionBtnText: '打开数据所在文件夹',
    onAction: () => openLocalStorageDir(),
  });
  return true;
}

export async function exportVaultData(format = 'json') {
  const fmt = format === 'csv' ? 'csv' : 'json';
  const stamp = exportStamp();
  const filename = fmt === 'csv' ? `Quillet_export_${stamp}.csv` : `Quillet_backup_${stamp}.json`;
  const content = fmt === 'csv' ? buildVaultCsvExport() : JSON.stringify(buildVaultJsonExport(), null, 2);
  // One copy: the host's exports folder, or the web view's download when there is no host or
  // its write failed.
  const written = await hostSaveExport(filename, content);
  if (!written) offerDownload(filename, content, fmt === 'csv' ? 'text/csv;charset=utf-8' : 'application/json;charset=utf-8');
  const n = (state.vaultItems || []).length;
  showAppNotice({
    title: '数据导出成功',
    subtitle: '本地备份与格式导出完成',
    mainText: written
      ? '数据已安全导出并落盘至当前 EXE 的导出目录。'
      : `已生成 ${escapeHtml(filename)} 导出文件，并已触发浏览器下载保存。`,
    details: [
      { label: '导出格式', value: `${fmt.toUpperCase()} 备份文件` },
      { label: '凭据数量', value: `${n} 个条目` },
      written ? { label: '落盘路径', value: escapeHtml(written) } : { label: '生成文件名', value: escapeHtml(filename) },
    ],
    securityTip: '导出的凭据文件包含敏感机密，请妥善保存在安全的存储介质中。',
    actionBtnText: '打开所在文件夹',
    onAction: () => (isDesktopHost() ? invokeHost('open_system_folder', { path: null }) : null),
  });
  return { filename, content, written };
}

export async function buildEncryptedBackupDocument() {
  const doc = await buildDesktopVaultDocument();
  return { ...doc, client: EXPORT_CLIENT, exportedAt: new Date().toISOString() };
}

export async function exportEncryptedQlvault() {
  const pass = await showAppPrompt({
    title: '加密导出 .qlvault 密文备份包',
    subtitle: 'PBKDF2 (600,000次) + AES-256-GCM 零知识封装',
    label: '🔐 请设定用于加密本次 .qlvault 备份包的独立传输主口令（至少 6 位字符）：',
    placeholder: '输入至少 6 位加密口令...',
    isPassword: true,
  });
  if (pass === null || pass === undefined) return null;
  if (String(pass).trim().length < 6) {
    showToast('⚠️ 加密口令长度至少需要 6 位字符');
    return null;
  }
  try {
    const doc = await buildEncryptedBackupDocument();
    const envelope = await core().encryptJson(doc, String(pass));
    const content = JSON.stringify(envelope, null, 2);
    const filename = `Quillet_encrypted_${exportStamp()}.qlvault`;
    const written = await hostSaveExport(filename, content);
    if (!written) offerDownload(filename, content, 'application/octet-stream');
    const n = (state.vaultItems || []).length;
    showAppNotice({
      title: 'AES-256-GCM 密文备份包已生成',
      subtitle: '零知识端对端强加密归档 (.qlvault)',
      mainText: `您的全部 ${n} 条敏感凭据已通过 PBKDF2 (600,000 次迭代) + AES-256-GCM 加密封装。`,
      details: [
        { label: '密文文件', value: escapeHtml(written || filename) },
        { label: '加密算法', value: 'AES-256-GCM + 96-bit IV' },
        { label: '密钥派生', value: 'PBKDF2-HMAC-SHA256 (600,000 次)' },
      ],
      securityTip: '请牢记您刚才输入的传输主口令，丢失后任何人均无法解密还原该备份包。',
    });
    return { filename, content };
  } catch (err) {
    showAppNotice({
      title: '加密导出失败',
      subtitle: '加密导出失败',
      mainText: `加密导出失败：${escapeHtml(errorText(err))}`,
      iconBadgeClass: 'bg-rose-500/15 text-rose-600',
      iconHtml: '<i data-lucide="circle-alert" class="w-5 h-5"></i>',
    });
    return null;
  }
}

export function newKitFingerprint() {
  const bytes = crypto.getRandomValues(new Uint8Array(12));
  const hex = Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('').toUpperCase();
  return hex.match(/.{4}/g).join('-');
}

export function buildEmergencyKitHtml({ fingerprint = newKitFingerprint(), now = new Date() } = {}) {
  const spaces = (state.customVaults || []).length;
  const items = (state.vaultItems || []).length;
  const repo = BUILD_SETTINGS.REPOSITORY_URL || '';
  return `<!doctype html>
<html lang="zh-CN">
<head>
<meta charset="utf-8">
<title>Tessik密码本 Quillet — 紧急恢复卡 (Emergency Kit)</title>
<style>
body{font-family:"Noto Sans CJK SC","Microsoft YaHei","PingFang SC",sans-serif;color:#0f172a;max-width:760px;margin:32px auto;padding:0 24px;line-height:1.6}
h1{font-size:24px;margin:0 0 4px}
.sub{color:#475569;font-size:13px;margin:0 0 12px}
.badge{display:inline-block;background:#dc2626;color:#fff;font-weight:700;font-size:12px;padding:3px 10px;border-radius:999px;letter-spacing:.05em}
.box{border:2px solid #0f172a;border-radius:12px;padding:14px 18px;margin:18px 0}
.box h2{font-size:15px;margin:0 0 10px}
.fp{font-family:"DejaVu Sans Mono",Consolas,monospace;font-size:22px;letter-spacing:.08em;font-weight:700}
.line{border-bottom:1px dashed #64748b;height:36px}
@media print{body{margin:0 auto}}
</style>
</head>
<body>
<h1>🪨 Tessik密码本 Quillet 紧急恢复卡</h1>
<p class="sub">Quillet Commercial Zero-Knowledge Emergency Recovery Kit · v${APP_VERSION}</p>
<span class="badge">CONFIDENTIAL · 绝密档案</span>
<p>请打印这张恢复卡，在下方亲笔写下主口令提示或冷备份的存放位置，然后把它锁进保险柜或其他安全的地方。Tessik密码本采用零知识加密：任何人（包括我们）都无法重置或找回遗失的主口令。</p>
<div class="box"><h2>保险库唯一安全指纹 (Vault Recovery Fingerprint)</h2><div class="fp">${escapeHtml(fingerprint)}</div></div>
<div class="box"><h2>统计快照 (${escapeHtml(localDisplayTime(now))})</h2>
<div>保管库数量：${spaces} 个</div>
<div>加密凭据总数：${items} 条</div>
<div>仓库地址：${escapeHtml(repo)}</div></div>
<div class="box"><h2>手写主口令 / 解密密钥记录区（请打印后手写，切勿在联网电脑明文保存）</h2><div class="line"></div><div class="line"></div></div>
<div class="box"><h2>离线 .qlvault 备份包存放位置（如加密 U 盘 / 家庭 NAS 路径）</h2><div class="line"></div></div>
</body>
</html>
`;
}

export function exportEmergencyKitHtml() {
  links.markDesktopOnboarding('kit');
  const now = new Date();
  const html = buildEmergencyKitHtml({ now });
  const filename = `Quillet_Emergency_Kit_${exportDateStamp(now)}.html`;
  offerDownload(filename, html, 'text/html;charset=utf-8');
  showToast('🖨️ 紧急恢复卡 (Emergency Kit) 已生成并下载，可直接打印保管！');
  return { filename, html };
}

export function init() {
  // A lock drops what this feature holds and closes its dialogs.
  onLock(() => closeVaultExportModal());
  expose({
    openVaultExportModal, closeVaultExportModal, saveToDefaultDirNow, openLocalStorageDir,
    exportVaultData, exportEncryptedQlvault, exportEmergencyKitHtml,
    buildVaultCsvExport, buildVaultJsonExport, buildEmergencyKitHtml,
    // Names the space switcher calls.
    openExportModal: openVaultExportModal, manualSaveVaultNow: saveToDefaultDirNow,
  });
  registerActions({
    openVaultExportModal: () => openVaultExportModal(),
    closeVaultExportModal: () => closeVaultExportModal(),
    saveToDefaultDirNow: () => saveToDefaultDirNow(),
    // The sidebar's save button saves now with the same notice.
    saveVaultNow: () => saveToDefaultDirNow(),
    openLocalStorageDir: () => openLocalStorageDir(),
    exportVaultJson: () => exportVaultData('json'),
    exportVaultCsv: () => exportVaultData('csv'),
    exportEncryptedQlvault: () => exportEncryptedQlvault(),
    exportEmergencyKitHtml: () => exportEmergencyKitHtml(),
  });
}
