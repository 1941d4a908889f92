// The auto-lock dialog and the labels that show the current setting.
import { byId, escapeHtml, renderLucideIcons } from '../../app/dom.js';
import { resetDesktopIdleTimer } from './activity.js';
import { showToast } from '../../app/toast.js';
import {
  normalizeAutoLockMinutes, getDesktopClientPrefs, saveDesktopClientSession,
} from '../session/index.js';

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

export function renderAutoLockOptions() {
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

// A choice in the dialog takes effect only when saved.
export function pickAutoLockMinutes(minutes) {
  autoLockDraft = minutes;
  renderAutoLockOptions();
}
