// @ts-check
// Start-up steps, the reveal of the window and the switch between the three views.
import { expose } from './expose.js';
import { registerActions } from './actions.js';
import { state } from './state.js';
import { invokeHost, isDesktopHost } from './host.js';
import { byId, renderLucideIcons } from './dom.js';
import { setTheme, getStoredTheme, renderDesktopOnboarding } from '../features/settings/index.js';
import { getDesktopIdentityPresetsTotal } from '../features/identities/index.js';
import { toggleDesktopAccountMenu } from '../features/account/index.js';
import { loadInstalledPlugins, renderInstalledPluginsWorkbench, refreshPluginBadges } from '../features/plugins/index.js';
import { renderIdentityWorkspace } from '../features/identities/index.js';
import { changed } from './notify.js';
import { initGlobalQuickSearch, toggleQuickAccess } from '../features/quick-search/index.js';
import { updateVaultSwitcherUI } from '../features/spaces/index.js';
import { startExtensionBridgeMonitor } from '../features/login/index.js';
import { scheduleStartupJobs } from '../features/updates/index.js';
import { refreshDesktopAccountIndicators } from '../features/sync/index.js';
import { initLocalStorageFromExeDir } from '../vault/startup.js';
import { hideDesktopGate, showDesktopGate, refreshAutoLockLabels } from '../features/lock/index.js';

const REVEAL_FALLBACK_MS = 220;
const MODES = ['vault', 'identities', 'tools'];

/** @param {string} id @param {{ cls?: string, label?: string, title?: string }} look */
function setBtn(id, { cls, label, title } = {}) {
  const btn = byId(id);
  if (!btn) return;
  btn.classList.remove('ql-hbtn-active', 'ql-hbtn-accent', 'ql-hbtn-lit');
  if (cls) btn.classList.add(cls);
  if (title !== undefined) btn.title = title;
  if (label !== undefined) {
    const span = id === 'btnModeVault' ? byId('btnModeVaultLabel') : null;
    if (span) span.textContent = label;
  }
}

export function refreshIdentityCountBadge() {
  const badge = byId('identityCountBadge');
  if (badge) badge.textContent = String(getDesktopIdentityPresetsTotal());
}

export function setAppMode(mode, options = {}) {
  const target = MODES.includes(mode) ? mode : 'vault';
  state.currentAppMode = target;
  for (const [m, id] of [['vault', 'viewVault'], ['identities', 'viewIdentities'], ['tools', 'viewTools']]) {
    byId(id)?.classList.toggle('hidden', m !== target);
  }
  const placeholder = byId('headerQuickSearchPlaceholder');
  const gateWanted = !state.desktopVaultUnlocked && state.desktopStorageInitialized && !options.skipGate;
  if (target === 'tools') {
    setBtn('btnModeVault', { cls: 'ql-hbtn-accent', label: '返回密码保险库', title: '返回核心主视图：密码保险库' });
    setBtn('btnModeIdentities', {});
    setBtn('btnModeTools', { cls: 'ql-hbtn-lit', title: '当前处于离线辅助工具箱，再次点击返回密码保险库' });
    if (placeholder) placeholder.textContent = '搜索已装插件或密码...';
    hideDesktopGate();
    byId('desktopVaultGate')?.classList.add('hidden');
    renderInstalledPluginsWorkbench();
  } else if (target === 'identities') {
    setBtn('btnModeVault', { label: '密码保险库', title: '切换回密码保险库' });
    setBtn('btnModeIdentities', { cls: 'ql-hbtn-active' });
    setBtn('btnModeTools', { title: '打开离线辅助工具箱' });
    if (placeholder) placeholder.textContent = '搜索密码凭据...';
    renderIdentityWorkspace();
    if (gateWanted) showDesktopGate();
  } else {
    setBtn('btnModeVault', { cls: 'ql-hbtn-active', label: '密码保险库', title: '当前主视图：零知识加密密码保险库' });
    setBtn('btnModeIdentities', {});
    setBtn('btnModeTools', { title: '打开离线辅助工具箱' });
    if (placeholder) placeholder.textContent = '搜索密码凭据...';
    renderVaultWorkspace();
    if (gateWanted) showDesktopGate();
  }
  refreshIdentityCountBadge();
  refreshPluginBadges();
  renderLucideIcons(byId(target === 'vault' ? 'viewVault' : target === 'identities' ? 'viewIdentities' : 'viewTools'));
  renderLucideIcons(byId('appHeader'));
  return target;
}

// The workspace's own refresh: every vault view redraws from state.
export function renderVaultWorkspace() {
  changed('spaces', 'types', 'items', 'selection');
  renderDesktopOnboarding();
}

let revealed = false;
function revealWindow() {
  if (revealed) return;
  revealed = true;
  requestAnimationFrame(() => {
    if (!isDesktopHost()) return;
    invokeHost('show_main_window', {}).catch(() => {});
  });
}

export function start() {
  // 1. quick search
  try {
    initGlobalQuickSearch();
  } catch (e) {
    console.warn('快速搜索初始化失败', e);
  }
  // 2. theme
  setTheme(getStoredTheme());
  refreshAutoLockLabels();
  // 3. spaces and the vault view without the gate (the vault file is not read yet)
  updateVaultSwitcherUI();
  setAppMode('vault', { skipGate: true });
  // 4. account and sync indicators, extension bridge monitor
  refreshDesktopAccountIndicators();
  startExtensionBridgeMonitor();
  // 5. installed plugins
  Promise.resolve().then(() => loadInstalledPlugins()).catch(() => {});
  // 6-7. storage start-up; reveal when it ends or after 220 ms, whichever is first
  setTimeout(revealWindow, REVEAL_FALLBACK_MS);
  initLocalStorageFromExeDir()
    .catch((e) => console.warn('存储初始化失败', e?.message || e))
    .finally(() => {
      // The stored auto-lock choice is known only now.
      refreshAutoLockLabels();
      revealWindow();
      globalThis.__quilletBootDone = true;
      document.documentElement.dataset.bootDone = '1';
    });
  // 8. update check and statistics
  scheduleStartupJobs();
  // 9. every icon, once, in idle time
  const idle = () => renderLucideIcons();
  if (typeof requestIdleCallback === 'function') requestIdleCallback(idle, { timeout: 1500 });
  else setTimeout(idle, 400);
}

export function init() {
  expose({ setAppMode, renderVaultWorkspace, refreshIdentityCountBadge });
  registerActions({
    setAppModeVault: () => setAppMode('vault'),
    setAppModeIdentities: () => setAppMode('identities'),
    toggleToolsMode: () => setAppMode(state.currentAppMode === 'tools' ? 'vault' : 'tools'),
    openQuickSearch: () => toggleQuickAccess(),
    openAccount: () => toggleDesktopAccountMenu(),
  });
}
