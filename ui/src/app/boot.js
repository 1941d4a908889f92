// @ts-check
// Start-up steps and the reveal of the window; it also hands the features' parts of each view
// to the view switch (app/view.js).
import { expose } from './expose.js';
import { registerActions } from './actions.js';
import { state } from './state.js';
import { invokeHost, isDesktopHost } from './host.js';
import { byId, renderLucideIcons, afterNextFrame } from './dom.js';
import { setTheme, getStoredTheme, renderDesktopOnboarding } from '../features/settings/index.js';
import { toggleDesktopAccountMenu } from '../features/account/index.js';
import { loadInstalledPlugins, renderInstalledPluginsWorkbench, refreshPluginBadges } from '../features/plugins/index.js';
import { renderIdentityWorkspace, refreshIdentityCountBadge } from '../features/identities/index.js';
import { setAppMode, renderVaultWorkspace, onViewShown, onWorkspaceRender, markViewsReady, whenViewsReady } from './view.js';
import { initGlobalQuickSearch, toggleQuickAccess } from '../features/quick-search/index.js';
import { updateVaultSwitcherUI } from '../features/spaces/index.js';
import { startExtensionBridgeMonitor } from '../features/login/index.js';
import { scheduleStartupJobs } from '../features/updates/index.js';
import { refreshDesktopAccountIndicators } from '../features/sync/index.js';
import { initLocalStorageFromExeDir } from '../vault/startup.js';
import { hideDesktopGate, showDesktopGate, refreshAutoLockLabels } from '../features/lock/index.js';

const REVEAL_FALLBACK_MS = 220;

// What each view draws of the features when it is shown, in this order: the tools' workbench
// (with the lock screen out of the way), or the identity centre and the lock screen if due.
function drawFeaturesOfView(mode, { gateWanted }) {
  if (mode === 'tools') {
    hideDesktopGate();
    byId('desktopVaultGate')?.classList.add('hidden');
    renderInstalledPluginsWorkbench();
  } else {
    if (mode === 'identities') renderIdentityWorkspace();
    if (gateWanted) showDesktopGate();
  }
  refreshIdentityCountBadge();
  refreshPluginBadges();
}

// Scripts the first screen does not need, loaded once the window is asked for (the family
// sharing component opens only in an unlocked vault). The boot counts as done once they are in,
// so whatever waits for the boot finds every name of the page.
const LATE_SCRIPTS = ['quillet-family-ui.js'];
/** @type {Promise<void> | null} */
let lateScripts = null;
function loadLateScripts() {
  if (!lateScripts) {
    lateScripts = Promise.all(LATE_SCRIPTS.map((src) => new Promise((resolve) => {
      const script = document.createElement('script');
      script.src = src;
      script.onload = () => resolve(undefined);
      script.onerror = () => {
        console.warn('脚本加载失败', src);
        resolve(undefined);
      };
      document.body.appendChild(script);
    }))).then(() => {});
  }
  return lateScripts;
}

let revealed = false;
function revealWindow() {
  if (revealed) return;
  revealed = true;
  const ask = () => {
    if (isDesktopHost()) invokeHost('show_main_window', {}).catch(() => {});
    loadLateScripts();
  };
  // A window not shown yet draws no frames, so an animation frame would only come after the
  // host's own fallback had shown it: lay the first screen out now and ask at once.
  if (document.visibilityState === 'hidden') {
    void document.body?.offsetHeight;
    ask();
  } else {
    requestAnimationFrame(ask);
  }
}

// The vault view's parts (space switcher, type filters, list, detail pane) lie under the lock
// screen until an unlock draws them again. Drawn during start-up they cost the first screen some
// 40 ms of layout and font look-ups, so they are drawn once, after the first screen is up (or
// before the window is shown without the lock screen over them).
let workspaceDrawn = false;
function drawWorkspaceOnce() {
  markViewsReady();
  // An unlock or a view switch meanwhile has drawn it already.
  if (workspaceDrawn) return;
  // Another view chosen meanwhile has drawn itself; the vault view draws when it is shown again.
  if (state.currentAppMode !== 'vault') return;
  renderVaultWorkspace(); // sets workspaceDrawn through its hook
  renderLucideIcons(byId('viewVault'));
}

function revealNow() {
  const gate = byId('desktopVaultGate');
  if (!gate || gate.classList.contains('hidden')) drawWorkspaceOnce();
  revealWindow();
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
  setAppMode('vault', { skipGate: true, drawLater: true });
  // 4. account and sync indicators
  refreshDesktopAccountIndicators();
  // 5-6. storage start-up; reveal when it ends or after 220 ms, whichever is first
  setTimeout(revealNow, REVEAL_FALLBACK_MS);
  initLocalStorageFromExeDir()
    .catch((e) => console.warn('存储初始化失败', e?.message || e))
    .finally(() => {
      // The stored auto-lock choice is known only now.
      refreshAutoLockLabels();
      revealNow();
      afterNextFrame(drawWorkspaceOnce);
      // 7. the extension bridge monitor and the installed plugins (their host calls and package
      // checks would otherwise queue before the vault read), once the first screen is asked for
      startExtensionBridgeMonitor();
      const plugins = Promise.resolve().then(() => loadInstalledPlugins()).catch(() => {});
      return Promise.all([loadLateScripts(), whenViewsReady(), plugins]);
    })
    .finally(() => {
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
  onViewShown(drawFeaturesOfView);
  onWorkspaceRender(renderDesktopOnboarding);
  onWorkspaceRender(() => { workspaceDrawn = true; });
  expose({ setAppMode, renderVaultWorkspace, refreshIdentityCountBadge });
  registerActions({
    setAppModeVault: () => setAppMode('vault'),
    setAppModeIdentities: () => setAppMode('identities'),
    toggleToolsMode: () => setAppMode(state.currentAppMode === 'tools' ? 'vault' : 'tools'),
    openQuickSearch: () => toggleQuickAccess(),
    openAccount: () => toggleDesktopAccountMenu(),
  });
}
