// @ts-check
// The switch between the page's three views (vault, identities, tools) and the vault
// workspace's refresh. The features that draw a view hand their part over in their init()
// (onViewShown), so the switch itself knows no feature.
import { state } from './state.js';
import { byId, renderLucideIcons } from './dom.js';
import { changed } from './notify.js';

/** @typedef {'vault' | 'identities' | 'tools'} AppMode */
export const MODES = Object.freeze(['vault', 'identities', 'tools']);

/** @typedef {(mode: AppMode, how: { gateWanted: boolean }) => void} ViewShown */
/** @type {ViewShown[]} */
const shownHooks = [];
/** @type {(() => void)[]} */
const workspaceHooks = [];

/** Runs `fn(mode, { gateWanted })` each time a view is shown, after its buttons are set. */
export function onViewShown(fn) {
  if (!shownHooks.includes(fn)) shownHooks.push(fn);
}

/** Runs `fn` after each refresh of the vault workspace. */
export function onWorkspaceRender(fn) {
  if (!workspaceHooks.includes(fn)) workspaceHooks.push(fn);
}

// Start-up keeps the three views out of the layout until the first screen is up: the lock
// screen covers them, and laying out their panes before the window is shown is time the user
// waits for (the style sheet hides them while <html> has no data-views-ready). Drawing any view
// lets them in.
/** @type {(() => void)[]} */
const readyWaiters = [];
/** Lets the views into the layout; runs the waiters of `whenViewsReady` once. */
export function markViewsReady() {
  const root = document.documentElement;
  if (root.dataset.viewsReady === '1') return;
  root.dataset.viewsReady = '1';
  for (const fn of readyWaiters.splice(0)) fn();
}
/** Resolves once the views are in the layout. @returns {Promise<void>} */
export function whenViewsReady() {
  if (document.documentElement.dataset.viewsReady === '1') return Promise.resolve();
  return new Promise((resolve) => { readyWaiters.push(() => resolve()); });
}

function runAll(list, ...args) {
  for (const fn of list) {
    try {
      fn(...args);
    } catch (e) {
      console.warn('view hook failed', e);
    }
  }
}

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

/**
 * Shows one view and hides the others; an unknown mode shows the vault. `drawLater` leaves the
 * vault view's parts undrawn and the views out of the layout (start-up draws them once the first
 * screen is up).
 * @param {string} mode @param {{ skipGate?: boolean, drawLater?: boolean }} [options] @returns {AppMode}
 */
export function setAppMode(mode, options = {}) {
  const target = /** @type {AppMode} */ (MODES.includes(mode) ? mode : 'vault');
  state.currentAppMode = target;
  if (!options.drawLater) markViewsReady();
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
  } else if (target === 'identities') {
    setBtn('btnModeVault', { label: '密码保险库', title: '切换回密码保险库' });
    setBtn('btnModeIdentities', { cls: 'ql-hbtn-active' });
    setBtn('btnModeTools', { title: '打开离线辅助工具箱' });
    if (placeholder) placeholder.textContent = '搜索密码凭据...';
  } else {
    setBtn('btnModeVault', { cls: 'ql-hbtn-active', label: '密码保险库', title: '当前主视图：零知识加密密码保险库' });
    setBtn('btnModeIdentities', {});
    setBtn('btnModeTools', { title: '打开离线辅助工具箱' });
    if (placeholder) placeholder.textContent = '搜索密码凭据...';
    if (!options.drawLater) renderVaultWorkspace();
  }
  runAll(shownHooks, target, { gateWanted });
  if (!options.drawLater) renderLucideIcons(byId(target === 'vault' ? 'viewVault' : target === 'identities' ? 'viewIdentities' : 'viewTools'));
  renderLucideIcons(byId('appHeader'));
  return target;
}

/** The workspace's own refresh: every vault view redraws from state. */
export function renderVaultWorkspace() {
  markViewsReady();
  changed('spaces', 'types', 'items', 'selection');
  runAll(workspaceHooks);
}
