// The quick search panel: vault items, installed plugins and catalogue plugins at a few
// keystrokes, with copy actions; summoned system-wide by the global shortcut.
import { expose, exposeAccessors } from '../../app/expose.js';
import { onLock } from '../../app/notify.js';
import { registerActions } from '../../app/actions.js';
import { escapeHtml, escapeAttr, renderLucideIcons, fillRows } from '../../app/dom.js';
import { showToast } from '../../app/toast.js';
import { state } from '../../app/state.js';
import { getShell, listenHost } from '../../app/host.js';
import { selectVaultItem } from '../list/index.js';
import { openInstalledPlugin, openPluginMarketplaceModal } from '../plugins/index.js';
import { setAppMode } from '../../app/view.js';
import { closeAllVaultFloatingMenus } from '../context-menu/index.js';
import { launchWebsiteWithAutofill } from '../login/index.js';
import { getItemQuickCopyMeta } from '../../vault/items.js';
import { copyItemQuickPart } from '../clipboard/index.js';
import { readStored, writeStored } from '../../app/storage.js';

export const QUICK_SHORTCUT_KEY = 'ql_quick_search_shortcut';
export const QUICK_SHORTCUT_DEFAULT = 'Ctrl+Alt+Space';
const MAX_ROWS = 12;

let quickActiveIndex = 0;
let quickOpenedByGlobalHotkey = false;
let quickShortcutActive = '';
let quickShortcutError = '';
let currentMatches = [];
let captureHandler = null;

const $ = (id) => document.getElementById(id);

async function quickInvoke(command, args) {
  const shell = getShell();
  if (!shell) throw new Error('当前不是桌面客户端');
  return shell.invoke(command, args);
}

export function isQuickAccessOpen() {
  const m = $('quickAccessModal');
  return !!m && !m.classList.contains('hidden');
}

function closePanel() {
  $('quickAccessModal')?.classList.add('hidden');
  quickOpenedByGlobalHotkey = false;
}

// Locking: the panel closes with its query and results.
export function closeQuickAccessForLock() {
  closePanel();
  const input = $('quickSearchInput');
  if (input) input.value = '';
  const results = $('quickSearchResults');
  if (results) results.innerHTML = '';
}

export function toggleQuickAccess() {
  renderQuickShortcutInfo();
  const modal = $('quickAccessModal');
  if (!modal) return;
  if (modal.classList.contains('hidden')) {
    modal.classList.remove('hidden');
    const input = $('quickSearchInput');
    input.value = '';
    input.focus();
    onQuickSearchChange('');
  } else {
    closePanel();
  }
  renderLucideIcons(modal);
}

// ---- matching ------------------------------------------------------------------------------

function quickMeta(item) {
  const meta = getItemQuickCopyMeta(item);
  if (meta) return meta;
  const f = item.fields || {};
  return { account: f.username || f.email || '', secret: f.password || '', totp: f.totp || '', url: f.url || '' };
}

function metaValue(meta, key) {
  const v = meta?.[key];
  if (v && typeof v === 'object') return String(v.value ?? '');
  return String(v ?? '');
}

function pluginRegistry() {
  const reg = globalThis.__QUILLET_PLUGINS_REG__;
  if (!reg || typeof reg !== 'object') return [];
  return Object.values(reg).filter((p) => p && p.id);
}

function pluginMatches(p, q) {
  if (!q) return true;
  return [p.name, p.id, p.desc].some((v) => String(v || '').toLowerCase().includes(q));
}

export function computeQuickMatches(text) {
  const q = String(text || '').trim().toLowerCase();
  const matches = [];
  if (state.desktopVaultUnlocked) {
    for (const item of state.vaultItems || []) {
      if (!item || item.isDeleted) continue;
      const meta = quickMeta(item);
      const f = item.fields || {};
      const user = metaValue(meta, 'account');
      const host = metaValue(meta, 'url') || String(f.host || '') || String(f.endpoint || '');
      const tags = Array.isArray(item.tags) ? item.tags.join(' ') : '';
      const hay = [item.title, user, host, tags, item.notes].map((v) => String(v || '')).join(' ').toLowerCase();
      if (q && !hay.includes(q)) continue;
      matches.push({
        type: 'vault', id: item.id, title: String(item.title || ''),
        sub: user ? (host ? `${user} · ${host}` : user) : host || String(item.type || ''),
        hasAccount: !!user, hasPwd: !!metaValue(meta, 'secret'), hasTotp: !!metaValue(meta, 'totp'),
        hasUrl: !!metaValue(meta, 'url'), icon: 'shield',
      });
    }
  }
  const installed = pluginRegistry();
  for (const p of installed) {
    if (!pluginMatches(p, q)) continue;
    matches.push({ type: 'tool', id: p.id, title: String(p.name || p.id), sub: String(p.desc || '') || '已安装插件', icon: 'wrench' });
  }
  if (q) {
    const installedIds = new Set(installed.map((p) => p.id));
    const catalog = Array.isArray(globalThis.QUILLET_PLUGIN_CATALOG) ? globalThis.QUILLET_PLUGIN_CATALOG : [];
    for (const p of catalog) {
      if (!p || !p.id || installedIds.has(p.id) || !pluginMatches(p, q)) continue;
      matches.push({ type: 'market', id: p.id, title: String(p.name || p.id), sub: '未安装 · 点击前往插件市场下载安装', icon: 'puzzle' });
    }
  }
  return matches;
}

const TILE = { vault: 'bg-emerald-500/15 text-emerald-600', tool: 'bg-blue-500/15 text-blue-600', market: 'bg-indigo-500/15 text-indigo-600' };
const BADGE = { vault: '凭据', tool: '已装插件', market: '插件市场' };

function rowButtons(m) {
  if (m.type !== 'vault') return '';
  const b = (show, part, label, tip, copied) => (show
    ? `<button type="button" class="px-2 py-0.5 rounded-md text-[11px] border border-[color:var(--border-strong)] hover:bg-[color:var(--bg-subtle-hover)]" data-action="quick-copy" data-part="${part}" data-id="${escapeAttr(m.id)}" data-copied="${escapeAttr(copied)}" title="${escapeAttr(tip)}">${label}</button>`
    : '');
  return b(m.hasAccount, 'account', '📋 账号', '一键复制账号 / 标识', '✓ 账号')
    + b(m.hasPwd, 'password', '🔑 密码', '一键复制密码 / 密钥 (30s自动擦除)', '✓ 密码')
    + b(m.hasTotp, 'totp', '🛡️ 2FA', '一键复制 2FA 动态码', '✓ 2FA')
    + (m.hasUrl ? `<button type="button" class="px-2 py-0.5 rounded-md text-[11px] border border-[color:var(--border-strong)] hover:bg-[color:var(--bg-subtle-hover)]" data-action="quick-launch" data-id="${escapeAttr(m.id)}" title="一键跳转并自动登录">🚀</button>` : '');
}

function renderRows() {
  const list = $('quickSearchResults');
  const empty = '<div class="px-4 py-6 text-center text-sm text-[color:var(--text-muted)]">没有匹配的密码凭据或插件（可在插件市场搜索安装全部 71 款插件）</div>';
  fillRows(list, currentMatches, empty, (m, i) => `
    <div class="quick-row flex items-center gap-3 px-4 py-2 cursor-pointer ${i === quickActiveIndex ? 'bg-[color:var(--accent-soft)]' : 'hover:bg-[color:var(--bg-subtle)]'}"
      data-action="quick-select" data-index="${i}" data-type="${m.type}" data-id="${escapeAttr(m.id)}" aria-selected="${i === quickActiveIndex}">
      <div class="w-8 h-8 rounded-lg flex items-center justify-center ${TILE[m.type]}"><i data-lucide="${m.icon}" class="w-4 h-4"></i></div>
      <div class="flex-1 min-w-0">
        <div class="text-sm font-medium truncate text-[color:var(--text-primary)]">${escapeHtml(m.title)}</div>
        <div class="text-[11px] font-mono truncate text-[color:var(--text-muted)]">${escapeHtml(m.sub)}</div>
      </div>
      <div class="flex items-center gap-1">${rowButtons(m)}</div>
      <span class="text-[10px] px-1.5 py-0.5 rounded bg-[color:var(--bg-subtle)] text-[color:var(--text-secondary)]">${BADGE[m.type]}</span>
    </div>`);
  if (list && currentMatches.length) renderLucideIcons(list);
}

export function onQuickSearchChange(text) {
  const q = String(text ?? $('quickSearchInput')?.value ?? '').trim();
  $('btnClearQuickSearch')?.classList.toggle('hidden', !q);
  currentMatches = computeQuickMatches(q).slice(0, MAX_ROWS);
  quickActiveIndex = 0;
  renderRows();
}

function highlight(index) {
  quickActiveIndex = index;
  const rows = document.querySelectorAll('#quickSearchResults .quick-row');
  rows.forEach((r, i) => {
    const on = i === index;
    r.setAttribute('aria-selected', String(on));
    r.classList.toggle('bg-[color:var(--accent-soft)]', on);
    r.classList.toggle('hover:bg-[color:var(--bg-subtle)]', !on);
  });
  rows[index]?.scrollIntoView({ block: 'nearest' });
}

async function copyPart(id, part) {
  await copyItemQuickPart(id, part);
  return true;
}

export function quickSearchKeydown(event) {
  if (!currentMatches.length) return;
  const n = currentMatches.length;
  if (event.key === 'ArrowDown') {
    event.preventDefault();
    highlight((quickActiveIndex + 1) % n);
  } else if (event.key === 'ArrowUp') {
    event.preventDefault();
    highlight((quickActiveIndex - 1 + n) % n);
  } else if (event.key === 'Enter') {
    if (event.isComposing || event.keyCode === 229) return;
    event.preventDefault();
    const m = currentMatches[quickActiveIndex] || currentMatches[0];
    if (m.type !== 'vault' || event.ctrlKey || event.metaKey) {
      selectQuickMatch(m.type, m.id);
      return;
    }
    copyPart(m.id, event.shiftKey ? 'account' : 'password').then(() => finishGlobalQuickCopy());
  }
}

export function selectQuickMatch(type, id) {
  closePanel();
  if (type === 'tool') openInstalledPlugin(id);
  else if (type === 'market') openPluginMarketplaceModal(id);
  else {
    setAppMode('vault');
    selectVaultItem(id);
  }
}

export function clearQuickSearchInput() {
  const input = $('quickSearchInput');
  if (!input) return;
  input.value = '';
  input.focus();
  onQuickSearchChange('');
}

export function finishGlobalQuickCopy() {
  if (!quickOpenedByGlobalHotkey) return;
  if (isQuickAccessOpen()) closePanel();
  quickOpenedByGlobalHotkey = false;
  setTimeout(() => { quickInvoke('window_minimize', {}).catch(() => {}); }, 350);
}

export function openQuickSearchFromGlobalHotkey() {
  if (state.currentAppMode !== 'vault') setAppMode('vault');
  if (!state.desktopVaultUnlocked) { showToast('🔒 先解锁保险库，再用快速搜索'); return; }
  closeAllVaultFloatingMenus();
  if (!isQuickAccessOpen()) toggleQuickAccess();
  quickOpenedByGlobalHotkey = true;
  const input = $('quickSearchInput');
  input?.focus();
  input?.select();
}

// Esc from the window key handler: closes, and minimises at once after a summon.
export function closeQuickAccessFromEscape() {
  const summoned = quickOpenedByGlobalHotkey;
  closePanel();
  if (summoned) quickInvoke('window_minimize', {}).catch(() => {});
}

// ---- the global shortcut line --------------------------------------------------------------

export function readQuickShortcutPref() {
  const v = readStored(QUICK_SHORTCUT_KEY);
  return v === null ? QUICK_SHORTCUT_DEFAULT : v;
}

export async function applyQuickShortcut(accelerator) {
  const text = String(accelerator || '');
  try {
    const active = await quickInvoke('set_quick_search_shortcut', { accelerator: text });
    quickShortcutActive = String(active || '');
    quickShortcutError = '';
    writeStored(QUICK_SHORTCUT_KEY, text);
    return true;
  } catch (e) {
    quickShortcutError = String(e?.message ?? e);
    return false;
  } finally {
    renderQuickShortcutInfo();
  }
}

export function renderQuickShortcutInfo() {
  const el = $('quickShortcutInfo');
  if (!el || captureHandler) return;
  let head;
  if (quickShortcutActive) {
    head = `全局快捷键 <kbd class="px-1 rounded border border-[color:var(--border-strong)]">${escapeHtml(quickShortcutActive)}</kbd>`;
  } else if (quickShortcutError) {
    head = `<span class="text-red-500" title="${escapeAttr(quickShortcutError)}">全局快捷键没设上</span>`;
  } else {
    head = '全局快捷键已关闭';
  }
  el.innerHTML = `${head} · <a href="#" class="text-[color:var(--accent-primary)]" data-action="quick-shortcut-capture">修改</a>`;
}

const MODIFIER_KEYS = new Set(['Control', 'Alt', 'Shift', 'Meta']);

export function accelFromKeyEvent(event) {
  const code = String(event.code || '');
  let key = '';
  let m;
  if ((m = /^Key([A-Z])$/.exec(code))) key = m[1];
  else if ((m = /^Digit([0-9])$/.exec(code))) key = m[1];
  else if (/^F([1-9]|1[0-2])$/.test(code)) key = code;
  else if (code === 'Space') key = 'Space';
  if (!key) return '';
  const mods = [];
  if (event.ctrlKey) mods.push('Ctrl');
  if (event.metaKey) mods.push('Super');
  if (event.altKey) mods.push('Alt');
  if (event.shiftKey) mods.push('Shift');
  const isFn = /^F\d+$/.test(key);
  if (!isFn && (mods.length === 0 || (mods.length === 1 && mods[0] === 'Shift'))) return '';
  return [...mods, key].join('+');
}

function endCapture() {
  if (captureHandler) window.removeEventListener('keydown', captureHandler, true);
  captureHandler = null;
  renderQuickShortcutInfo();
}

export function startQuickShortcutCapture() {
  const el = $('quickShortcutInfo');
  if (!el || captureHandler) return;
  el.innerHTML = '请按下新的组合键… · <a href="#" class="text-[color:var(--accent-primary)]" data-action="quick-shortcut-off">关闭全局快捷键</a> · <a href="#" class="text-[color:var(--accent-primary)]" data-action="quick-shortcut-cancel">取消</a>';
  captureHandler = async (event) => {
    if (MODIFIER_KEYS.has(event.key)) return;
    event.preventDefault();
    event.stopImmediatePropagation();
    if (event.key === 'Escape') { endCapture(); return; }
    const accel = accelFromKeyEvent(event);
    if (!accel) { showToast('请用 Ctrl / Alt / Win 加一个字母、数字、空格或 F1–F12'); return; }
    const previous = quickShortcutActive;
    endCapture();
    if (await applyQuickShortcut(accel)) {
      showToast(`✅ 全局快捷键改成了 ${accel}`);
    } else {
      showToast(`⚠️ ${quickShortcutError}`);
      // The host removed the old binding before trying the new one: put it back.
      if (previous) await applyQuickShortcut(previous);
    }
  };
  window.addEventListener('keydown', captureHandler, true);
}

export function initGlobalQuickSearch() {
  if (!getShell()) return;
  applyQuickShortcut(readQuickShortcutPref());
  listenHost('ql-quick-search', () => openQuickSearchFromGlobalHotkey());
}

export function init() {
  // A lock drops what this feature holds and closes its dialogs.
  onLock(() => closeQuickAccessForLock());
  expose({
    QUICK_SHORTCUT_KEY, QUICK_SHORTCUT_DEFAULT, toggleQuickAccess, onQuickSearchChange, quickSearchKeydown,
    selectQuickMatch, clearQuickSearchInput, initGlobalQuickSearch, openQuickSearchFromGlobalHotkey,
    finishGlobalQuickCopy, readQuickShortcutPref, applyQuickShortcut, renderQuickShortcutInfo,
    startQuickShortcutCapture, accelFromKeyEvent, computeQuickMatches, closeQuickAccessFromEscape,
    isQuickAccessOpen,
  });
  exposeAccessors({
    quickActiveIndex: { get: () => quickActiveIndex }, quickOpenedByGlobalHotkey: { get: () => quickOpenedByGlobalHotkey },
    quickShortcutActive: { get: () => quickShortcutActive }, quickShortcutError: { get: () => quickShortcutError },
  });
  registerActions({
    'quick-backdrop': (el, e) => { if (e.target === el) toggleQuickAccess(); },
    'quick-clear': () => clearQuickSearchInput(),
    'quick-search-input': (el) => onQuickSearchChange(el.value),
    'quick-select': (el) => selectQuickMatch(el.dataset.type, el.dataset.id),
    'quick-copy': async (el, e) => {
      e.stopPropagation();
      if (await copyPart(el.dataset.id, el.dataset.part)) {
        const label = el.textContent;
        el.textContent = el.dataset.copied;
        setTimeout(() => { el.textContent = label; }, 1200);
        finishGlobalQuickCopy();
      }
    },
    'quick-launch': (el, e) => { e.stopPropagation(); launchWebsiteWithAutofill(el.dataset.id, 'smart'); },
    'quick-shortcut-capture': (el, e) => { e.preventDefault(); startQuickShortcutCapture(); },
    'quick-shortcut-cancel': (el, e) => { e.preventDefault(); endCapture(); },
    'quick-shortcut-off': async (el, e) => {
      e.preventDefault();
      endCapture();
      await applyQuickShortcut('');
      showToast('已关闭全局快捷键');
    },
  });
  document.addEventListener('keydown', (e) => {
    if (e.target && e.target.id === 'quickSearchInput') quickSearchKeydown(e);
  });
}
