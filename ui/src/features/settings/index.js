// Themes, the frameless window's controls, the first-use checklist and the about box.
import { expose } from '../../app/expose.js';
import { provideLinks } from '../../app/links.js';
import { registerActions } from '../../app/actions.js';
import { state } from '../../app/state.js';
import { getShell, invokeHost } from '../../app/host.js';
import { byId, escapeHtml, escapeAttr, renderLucideIcons } from '../../app/dom.js';
import { showToast } from '../../app/toast.js';
import { getBuildSetting } from '../../app/build-settings.js';
import { getDesktopClientPrefs } from '../session/index.js';
import { openVaultExportModal } from '../export/index.js';
import { openImportModal } from '../import/index.js';
import { openHelpDocsModal } from '../help/index.js';
import { openSyncSettingsModal } from '../sync/index.js';
import { positionDesktopAccountMenu } from '../account/index.js';
import { APP_VERSION, isObject } from '../../app/util.js';
import { openExternalUrl } from '../login/index.js';
import { copyToClipboard } from '../clipboard/index.js';
import { renderUpdateSection } from '../updates/index.js';
import { lockDesktopVaultNow } from '../lock/index.js';
import { onChange, onLock } from '../../app/notify.js';
import { readStored, writeStored, readStoredJson, writeStoredJson } from '../../app/storage.js';

export const THEMES = ['light', 'dark', 'slate'];
export const WINDOW_BACKGROUND = { light: '#f1f5f9', dark: '#16181d', slate: '#dce8e1' };
const THEME_KEY = 'tarnwick_theme';
const ONBOARDING_KEY = 'ql_desktop_onboarding_v1';

// --- Themes ------------------------------------------------------------------------------

export function setTheme(name) {
  const theme = THEMES.includes(name) ? name : 'light';
  const root = document.documentElement;
  root.setAttribute('data-theme', theme);
  root.classList.toggle('dark', theme === 'dark');
  writeStored(THEME_KEY, theme);
  try {
    const r = getShell()?.window?.setBackgroundColor?.(WINDOW_BACKGROUND[theme]);
    if (r && typeof r.catch === 'function') r.catch(() => {});
  } catch { /* the native background is cosmetic */ }
  for (const btn of document.querySelectorAll('[data-action="setTheme"]')) {
    btn.classList.toggle('ql-theme-on', btn.dataset.themeName === theme);
  }
  return theme;
}

export function getStoredTheme() {
  const t = readStored(THEME_KEY);
  if (THEMES.includes(t)) return t;
  const cur = document.documentElement.getAttribute('data-theme');
  return THEMES.includes(cur) ? cur : 'light';
}

// --- Window controls ---------------------------------------------------------------------

function shellWindow() {
  return getShell()?.window || null;
}

async function hostOr(command, fallback) {
  try {
    return await invokeHost(command, {});
  } catch {
    // A host without this command: the shell's own window calls, else nothing to do.
    try {
      return await fallback(shellWindow());
    } catch {
      return undefined;
    }
  }
}

export async function handleMinimize() {
  if (getDesktopClientPrefs().lockOnMinimize && state.desktopVaultUnlocked) {
    lockDesktopVaultNow({ silent: true });
    showToast('🔒 窗口已最小化，密码保险库已自动锁定');
  }
  await hostOr('window_minimize', (w) => w?.minimize());
}

export async function handleMaximize() {
  const result = await hostOr('window_toggle_maximize', async (w) => {
    if (!w) return undefined;
    await w.toggleMaximize();
    await new Promise((r) => setTimeout(r, 60));
    return w.isMaximized();
  });
  if (typeof result === 'boolean') updateMaximizeButtonUI(result);
  return result;
}

export async function handleClose() {
  await hostOr('window_close', (w) => w?.close());
}

export async function syncMaximizeState() {
  const result = await hostOr('window_is_maximized', (w) => w?.isMaximized());
  if (typeof result === 'boolean') updateMaximizeButtonUI(result);
  return result;
}

export function updateMaximizeButtonUI(maximized) {
  const btn = byId('btnWinMax');
  const icon = byId('btnWinMaxIcon');
  if (!btn || !icon) return;
  btn.title = maximized ? '向下还原' : '最大化';
  btn.dataset.maximized = maximized ? '1' : '0';
  icon.innerHTML = maximized
    ? '<svg viewBox="0 0 10 10" class="w-2.5 h-2.5"><rect x="1.5" y="3" width="5.5" height="5.5" fill="none" stroke="currentColor" stroke-width="1.1"/><path d="M3 3V1.5h5.5V7H7" fill="none" stroke="currentColor" stroke-width="1.1"/></svg>'
    : '<svg viewBox="0 0 10 10" class="w-2.5 h-2.5"><rect x="1.5" y="1.5" width="7" height="7" fill="none" stroke="currentColor" stroke-width="1.1"/></svg>';
}

const NO_DRAG = 'button, input, select, textarea, a, [data-no-drag], [contenteditable="true"]';

export function handleHeaderDblClick(event) {
  const t = event?.target;
  if (t instanceof Element && t.closest(NO_DRAG)) return false;
  handleMaximize();
  return true;
}

function onHeaderMouseDown(event) {
  if (event.button !== 0 || event.detail > 1) return;
  const t = event.target;
  if (t instanceof Element && t.closest(NO_DRAG)) return;
  try {
    const r = shellWindow()?.startDragging?.();
    if (r && typeof r.catch === 'function') r.catch(() => {});
  } catch { /* dragging is the shell's business */ }
}

// --- First-use checklist -------------------------------------------------------------------

function readOnboarding() {
  return readStoredJson(ONBOARDING_KEY, {}, isObject);
}

function writeOnboarding(v) {
  writeStoredJson(ONBOARDING_KEY, v);
}

const ONBOARDING_STEPS = [
  { id: 'master', label: '设置主口令', sub: '' },
  { id: 'kit', label: '生成紧急恢复卡', sub: '忘记主口令时用它找回' },
  { id: 'import', label: '导入现有密码', sub: 'Chrome、1Password、Bitwarden 等' },
  { id: 'ext', label: '安装浏览器扩展', sub: '登录网站时自动填写' },
  { id: 'sync', label: '打开同步', sub: '手机和电脑用同一份密码' },
];

function onboardingDone(stored) {
  const live = state.vaultItems.filter((it) => !it.isDeleted).length;
  return {
    master: true,
    kit: !!stored.kit,
    import: !!stored.import || live >= 5,
    ext: !!stored.ext,
    sync: !!stored.sync,
  };
}

export function renderDesktopOnboarding() {
  const host = byId('desktopOnboarding');
  if (!host) return;
  const stored = readOnboarding();
  const done = onboardingDone(stored);
  const count = Object.values(done).filter(Boolean).length;
  if (stored.dismissed || count === 5 || state.currentViewCategory !== 'all' || !state.desktopVaultUnlocked) {
    host.classList.add('hidden');
    host.innerHTML = '';
    return;
  }
  host.className = 'ql-onboarding';
  host.innerHTML = `<div class="flex items-center gap-2 mb-1.5">
  <span class="text-sm font-semibold flex-1">开始使用Tessik密码本</span>
  <span class="text-xs text-[var(--text-muted)]">${count} / 5</span>
</div>
<div class="h-1.5 rounded-full bg-[var(--bg-subtle-hover)] overflow-hidden mb-2"><div class="h-full bg-[var(--accent-primary)]" style="width:${count * 20}%"></div></div>
${ONBOARDING_STEPS.map((s) => `<button type="button" class="ql-onb-step" data-action="onboardingStep" data-step="${escapeAttr(s.id)}">
  <span class="mt-0.5 w-4 h-4 rounded-full border flex items-center justify-center shrink-0 ${done[s.id] ? 'bg-emerald-500 border-emerald-500 text-white' : 'border-[var(--border-strong)]'}">${done[s.id] ? '<i data-lucide="check" class="w-3 h-3"></i>' : ''}</span>
  <span class="min-w-0"><span class="block ${done[s.id] ? 'line-through text-[var(--text-muted)]' : ''}">${escapeHtml(s.label)}</span>${!done[s.id] && s.sub ? `<span class="block text-[11px] text-[var(--text-muted)]">${escapeHtml(s.sub)}</span>` : ''}</span>
</button>`).join('')}
<div class="text-right mt-1"><button type="button" class="ql-link" data-action="dismissOnboarding">不再显示</button></div>`;
  renderLucideIcons(host);
}

export function markDesktopOnboarding(stepId) {
  const stored = readOnboarding();
  if (!stored[stepId]) {
    stored[stepId] = Date.now();
    writeOnboarding(stored);
  }
  renderDesktopOnboarding();
}

function onboardingStep(stepId) {
  if (stepId === 'kit') openVaultExportModal();
  else if (stepId === 'import') openImportModal();
  else if (stepId === 'ext') {
    markDesktopOnboarding('ext');
    openHelpDocsModal('extension');
  } else if (stepId === 'sync') {
    markDesktopOnboarding('sync');
    openSyncSettingsModal();
  }
}

// --- About box -----------------------------------------------------------------------------

export function openCompanyModal() {
  const modal = byId('companyModal');
  if (!modal) return;
  byId('companyWebsite').textContent = getBuildSetting('MAKER_WEBSITE');
  byId('companyEmail').textContent = getBuildSetting('MAKER_EMAIL');
  byId('companyVersion').textContent = `v${getBuildSetting('VERSION') || APP_VERSION}`;
  modal.classList.remove('hidden');
  renderUpdateSection();
  renderLucideIcons(modal);
}

export function closeCompanyModal() {
  byId('companyModal')?.classList.add('hidden');
}

function openLink(url) {
  return openExternalUrl(url);
}

export function init() {
  provideLinks({ markDesktopOnboarding, openCompanyModal });
  // A lock drops what this feature holds and closes its dialogs.
  onLock(() => closeCompanyModal());
  // Drawn with every list render: a view change or the fifth item updates it at once.
  onChange(['spaces', 'types', 'items', 'selection'], renderDesktopOnboarding, 31);
  expose({
    setTheme, handleMinimize, handleMaximize, handleClose, handleHeaderDblClick, syncMaximizeState,
    updateMaximizeButtonUI, renderDesktopOnboarding, markDesktopOnboarding, openCompanyModal, closeCompanyModal,
  });
  registerActions({
    setTheme: (el) => setTheme(el.dataset.themeName),
    handleMinimize: () => handleMinimize(),
    handleMaximize: () => handleMaximize(),
    handleClose: () => handleClose(),
    onboardingStep: (el) => onboardingStep(el.dataset.step),
    dismissOnboarding: () => {
      const stored = readOnboarding();
      stored.dismissed = Date.now();
      writeOnboarding(stored);
      renderDesktopOnboarding();
    },
    openCompanyModal: () => openCompanyModal(),
    closeCompanyModal: () => closeCompanyModal(),
    companyModalBackdrop: (el, e) => {
      if (e.target === el) closeCompanyModal();
    },
    openCompanyWebsite: () => openLink(getBuildSetting('MAKER_WEBSITE')),
    openCompanyEmail: () => openLink(`mailto:${getBuildSetting('MAKER_EMAIL')}`),
    copyCompanyWebsite: () => copyPlain(getBuildSetting('MAKER_WEBSITE')),
    copyCompanyEmail: () => copyPlain(getBuildSetting('MAKER_EMAIL')),
  });
  const header = byId('appHeader');
  if (header) {
    header.addEventListener('dblclick', (e) => handleHeaderDblClick(e));
    header.addEventListener('mousedown', onHeaderMouseDown);
  }
  let resizeTimer = null;
  window.addEventListener('resize', () => {
    clearTimeout(resizeTimer);
    resizeTimer = setTimeout(() => {
      syncMaximizeState();
      positionDesktopAccountMenu();
    }, 50);
  });
  setTimeout(syncMaximizeState, 150);
}

function copyPlain(text) {
  return copyToClipboard(text, false, null);
}
