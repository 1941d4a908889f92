// Floating menus (item context menu, inline space switch, shortcut guide) and the relay copy
// that hands the account and then the password to remote desktops and terminals.
import { expose } from '../../app/expose.js';
import { provideLinks } from '../../app/links.js';
import { state } from '../../app/state.js';
import { escapeHtml, escapeAttr, renderLucideIcons } from '../../app/dom.js';
import { registerActions } from '../../app/actions.js';
import { showToast } from '../../app/toast.js';
import { extractTotpSecret } from '../totp/index.js';
import {
  normalizeVaultCategoryId, getSpaceDisplayName, spaceEmoji, openVaultManageModal,
} from '../spaces/index.js';
import { restoreVaultItem, deleteVaultItem, toggleItemFavorite, duplicateVaultItem } from '../list/index.js';
import { getAllDesktopItemTypes } from '../types/index.js';
import { launchWebsiteWithAutofill } from '../login/index.js';
import { openEditItemModal } from '../editor/index.js';
import { changed, onLock } from '../../app/notify.js';
import { copyToClipboard, copyItemQuickPart } from '../clipboard/index.js';
import { persistVaultItemsToExeDir } from '../../vault/save-queue.js';
import { getItemQuickCopyMeta } from '../../vault/items.js';

const MENU_IDS = ['vault-item-context-menu', 'detail-category-popover', 'shortcut-guide-popover'];
const EDGE = 10;
const RELAY_TTL_MS = 180000;

export const SHORTCUT_GUIDE_ROWS = [
  ['↑ / ↓', '上下快速切换列表中的凭据'],
  ['Ctrl + B', '一键复制当前凭据账号 / 标识'],
  ['Ctrl + C', '一键复制当前凭据密码（无选中文本时）'],
  ['Ctrl + Shift + C', '一键复制当前 2FA 动态验证码'],
  ['Ctrl + Shift + V', '接力复制账密 / 触发第 2 步复制密码'],
  ['Ctrl + O', '打开网址并自动填入登录'],
  ['Ctrl + E', '编辑当前选中的凭据'],
  ['Ctrl + N', '新建密码凭据条目'],
  ['Ctrl + F', '聚焦当前列表搜索框'],
  ['Ctrl + K', '全局闪搜（密码资产 + 71 款工具）'],
  ['Ctrl + L', '立即锁定密码保险库'],
];

function findItem(id) {
  return (state.vaultItems || []).find((it) => it && String(it.id) === String(id)) || null;
}

function nowLocal() {
  const d = new Date();
  const p = (n) => String(n).padStart(2, '0');
  return `${d.getFullYear()}-${p(d.getMonth() + 1)}-${p(d.getDate())} ${p(d.getHours())}:${p(d.getMinutes())}`;
}

export function quickCopyMeta(item) {
  const meta = getItemQuickCopyMeta(item);
  if (meta && typeof meta === 'object') {
    return {
      account: String(meta.account || ''), secret: String(meta.secret ?? meta.password ?? ''),
      totp: String(meta.totp ?? meta.totpSecret ?? ''), url: String(meta.url ?? meta.address ?? ''),
      notes: String(meta.notes || ''),
    };
  }
  const f = (item && item.fields) || {};
  const account = String(f.username || f.email || '').trim();
  const secret = String(f.password || '').trim();
  return { account: account === secret ? '' : account, secret, totp: extractTotpSecret(item), url: String(f.url || '').trim(), notes: String((item && item.notes) || '').trim() };
}

function typeMeta(item) {
  const types = getAllDesktopItemTypes();
  return types.find((t) => t && t.id === item.type) || { id: item.type, title: '自定义条目', icon: 'file-text', badgeBg: 'bg-slate-500/15 text-slate-600' };
}

// ---- placement and closing ----------------------------------------------------------------

export function positionFloatingMenuInViewport(el, x, y) {
  if (!el) return;
  el.style.left = `${x}px`;
  el.style.top = `${y}px`;
  el.classList.remove('hidden');
  const rect = el.getBoundingClientRect();
  const vw = document.documentElement.clientWidth || window.innerWidth;
  const vh = document.documentElement.clientHeight || window.innerHeight;
  let left = x;
  let top = y;
  if (left + rect.width > vw - EDGE) left = vw - EDGE - rect.width;
  if (top + rect.height > vh - EDGE) top = vh - EDGE - rect.height;
  left = Math.max(EDGE, left);
  top = Math.max(EDGE, top);
  el.style.left = `${Math.round(left)}px`;
  el.style.top = `${Math.round(top)}px`;
}

let categoryPopoverItemId = null;
// The element that opened the inline switch or the guide: a press on it toggles instead of
// closing first and reopening.
let menuAnchor = null;

export function isAnyFloatingMenuOpen() {
  return MENU_IDS.some((id) => {
    const el = document.getElementById(id);
    return el && !el.classList.contains('hidden');
  });
}

export function closeAllVaultFloatingMenus() {
  for (const id of MENU_IDS) {
    const el = document.getElementById(id);
    if (el) el.classList.add('hidden');
  }
  categoryPopoverItemId = null;
  menuAnchor = null;
}

function pointOf(event) {
  if (event && typeof event.clientX === 'number' && (event.clientX || event.clientY)) return [event.clientX, event.clientY];
  return [220, 180];
}

// ---- context menu ---------------------------------------------------------------------------

function entry(action, label, itemId, shortcut = '', extra = '') {
  return `<button type="button" role="menuitem" class="flex w-full items-center justify-between gap-2 rounded-md px-2.5 py-1.5 text-left text-[13px] text-[color:var(--text-primary)] hover:bg-[var(--bg-subtle-hover)] ${extra}" data-action="ctx-menu" data-op="${action}" data-item-id="${escapeAttr(itemId)}"><span>${label}</span>${shortcut ? `<span class="text-[10px] text-[color:var(--text-muted)]">${shortcut}</span>` : ''}</button>`;
}

const DIVIDER = '<div class="my-1 border-t border-[color:var(--border-subtle)]" role="separator"></div>';

export function openVaultItemContextMenu(event, itemId) {
  if (event && typeof event.preventDefault === 'function') event.preventDefault();
  const item = findItem(itemId);
  const menu = document.getElementById('vault-item-context-menu');
  if (!item || !menu) return;
  closeAllVaultFloatingMenus();
  const meta = quickCopyMeta(item);
  const type = typeMeta(item);
  const id = item.id;
  const header = `
    <div class="flex items-center gap-2 px-2.5 pb-2 pt-1">
      <span class="flex h-8 w-8 shrink-0 items-center justify-center rounded-lg ${escapeAttr(type.badgeBg || 'bg-slate-500/15 text-slate-600')}"><i data-lucide="${escapeAttr(type.icon || 'file-text')}" class="h-4 w-4"></i></span>
      <div class="min-w-0">
        <div class="truncate text-sm font-bold text-[color:var(--text-primary)]">${escapeHtml(item.title || '')}</div>
        <div class="truncate text-[11px] text-[color:var(--text-secondary)]">${escapeHtml(type.title)}${meta.account ? ` · ${escapeHtml(meta.account)}` : ''}</div>
      </div>
    </div>${DIVIDER}`;
  const parts = [];
  if (item.isDeleted) {
    parts.push(entry('restore', '♻️ 从废纸篓还原', id));
    if (meta.account) parts.push(entry('copy-account', '📋 复制账号 / 用户名', id));
    if (meta.secret) parts.push(entry('copy-password', '🔑 复制密码 / 密钥', id));
    parts.push(DIVIDER, entry('destroy', '🔥 彻底物理销毁', id, '', 'text-red-600 hover:bg-red-500/20'));
  } else {
    const copy = [];
    if (meta.url) copy.push(entry('launch', '🚀 跳转并自动登录', id, 'Ctrl+O'));
    if (meta.account) copy.push(entry('copy-account', '📋 复制账号 / 用户名', id, 'Ctrl+B'));
    if (meta.secret) copy.push(entry('copy-password', '🔑 复制密码 / 密钥', id, 'Ctrl+C'));
    if (meta.totp) copy.push(entry('copy-totp', '🛡️ 复制 2FA 动态码', id, 'Ctrl+⇧+C'));
    if (meta.url) copy.push(entry('copy-url', '🔗 复制网址', id));
    if (meta.notes) copy.push(entry('copy-notes', '📝 复制备注', id));
    if (meta.account && meta.secret) copy.push(entry('relay', '⚡ 接力复制（先粘账号，再粘密码）', id, 'Ctrl+⇧+V'));
    if (copy.length) parts.push(...copy, DIVIDER);
    const current = normalizeVaultCategoryId(item.vault, item.space);
    const chips = (state.customVaults || []).map((v) => `<button type="button" class="rounded-full border px-2 py-0.5 text-[11px] ${v.id === current ? 'border-blue-500 bg-blue-500/10 font-semibold text-blue-700' : 'border-[color:var(--border-subtle)] text-[color:var(--text-secondary)] hover:bg-[var(--bg-subtle-hover)]'}" data-action="ctx-assign" data-item-id="${escapeAttr(id)}" data-space-id="${escapeAttr(v.id)}">${v.id === current ? '✓ ' : ''}${escapeHtml(v.name)}</button>`);
    if (current) chips.push(`<button type="button" class="rounded-full border border-dashed border-[color:var(--border-strong)] px-2 py-0.5 text-[11px] text-[color:var(--text-secondary)] hover:bg-[var(--bg-subtle-hover)]" data-action="ctx-assign" data-item-id="${escapeAttr(id)}" data-space-id="">未归类</button>`);
    parts.push(`
      <div class="px-2.5 py-1">
        <div class="flex items-center justify-between text-[11px] text-[color:var(--text-secondary)]"><span>🏷️ 快速归属至：</span><button type="button" class="text-blue-600 hover:underline" data-action="ctx-menu" data-op="manage-spaces" data-item-id="${escapeAttr(id)}">管理</button></div>
        <div class="mt-1 flex flex-wrap gap-1">${chips.join('')}</div>
      </div>`, DIVIDER);
    parts.push(entry('star', item.isFavorite ? '⭐ 取消星标收藏' : '⭐ 设为星标收藏', id));
    parts.push(entry('duplicate', '📑 克隆凭据副本', id));
    parts.push(entry('edit', '✏️ 编辑凭据', id, 'Ctrl+E'));
    parts.push(entry('trash', '🗑️ 移入废纸篓', id, '', 'text-red-600 hover:bg-red-500/20'));
  }
  menu.innerHTML = header + parts.join('');
  renderLucideIcons(menu);
  const [x, y] = pointOf(event);
  positionFloatingMenuInViewport(menu, x, y);
}

function runMenuOp(op, itemId, el, event) {
  closeAllVaultFloatingMenus();
  switch (op) {
    case 'restore': return restoreVaultItem(itemId);
    case 'destroy': return deleteVaultItem(itemId);
    case 'launch': return launchWebsiteWithAutofill(itemId, 'smart', event);
    case 'copy-account': return copyItemQuickPart(itemId, 'account', null, event);
    case 'copy-password': return copyItemQuickPart(itemId, 'password', null, event);
    case 'copy-totp': return copyItemQuickPart(itemId, 'totp', null, event);
    case 'copy-url': return copyItemQuickPart(itemId, 'url', null, event);
    case 'copy-notes': return copyItemQuickPart(itemId, 'notes', null, event);
    case 'relay': return startRelayCopy(itemId, event, null);
    case 'manage-spaces': return openVaultManageModal();
    case 'star': return toggleItemFavorite(itemId);
    case 'duplicate': return duplicateVaultItem(itemId);
    case 'edit': return openEditItemModal(itemId);
    case 'trash': return deleteVaultItem(itemId);
    default: return undefined;
  }
}

// ---- inline space switch --------------------------------------------------------------------

export function openDetailCategoryPopover(event, itemId, anchor) {
  if (event && typeof event.stopPropagation === 'function') event.stopPropagation();
  const pop = document.getElementById('detail-category-popover');
  const item = findItem(itemId);
  if (!pop || !item) return;
  if (categoryPopoverItemId === item.id && !pop.classList.contains('hidden')) {
    closeAllVaultFloatingMenus();
    return;
  }
  closeAllVaultFloatingMenus();
  const current = normalizeVaultCategoryId(item.vault, item.space);
  const rows = (state.customVaults || []).map((v) => `
    <button type="button" class="flex w-full items-center justify-between rounded-md px-2.5 py-1.5 text-left text-[13px] hover:bg-[var(--bg-subtle-hover)] ${v.id === current ? 'font-bold text-[color:var(--text-primary)]' : 'text-[color:var(--text-primary)]'}" data-action="ctx-assign" data-item-id="${escapeAttr(item.id)}" data-space-id="${escapeAttr(v.id)}">
      <span>${spaceEmoji(v)} ${escapeHtml(v.name)}</span>${v.id === current ? '<span class="text-blue-600">✓</span>' : ''}</button>`).join('');
  pop.innerHTML = `
    <div class="px-2.5 pb-1 pt-0.5 text-[11px] font-semibold text-[color:var(--text-secondary)]">🏷️ 切换归属分类</div>
    ${rows}
    <button type="button" class="flex w-full items-center justify-between rounded-md px-2.5 py-1.5 text-left text-[13px] hover:bg-[var(--bg-subtle-hover)] ${current ? 'text-[color:var(--text-primary)]' : 'font-bold text-[color:var(--text-primary)]'}" data-action="ctx-assign" data-item-id="${escapeAttr(item.id)}" data-space-id="">
      <span>🗂️ 未单独归类（仅全部展示）</span>${current ? '' : '<span class="text-blue-600">✓</span>'}</button>
    ${DIVIDER}
    <button type="button" class="w-full rounded-md px-2.5 py-1.5 text-left text-[13px] text-blue-600 hover:bg-blue-500/20" data-action="ctx-menu" data-op="manage-spaces" data-item-id="${escapeAttr(item.id)}">＋ 管理 / 新建自定义分类...</button>`;
  const a = anchor instanceof Element ? anchor.getBoundingClientRect() : null;
  const [x, y] = a ? [a.left, a.bottom + 6] : pointOf(event);
  positionFloatingMenuInViewport(pop, x, y);
  categoryPopoverItemId = item.id;
  menuAnchor = anchor instanceof Element ? anchor : null;
}

export async function quickAssignItemVault(itemId, spaceId, event) {
  if (event && typeof event.stopPropagation === 'function') event.stopPropagation();
  const item = findItem(itemId);
  if (!item) return;
  const target = normalizeVaultCategoryId(spaceId);
  item.vault = target;
  if (Object.prototype.hasOwnProperty.call(item, 'space')) item.space = target;
  item.updatedAt = nowLocal();
  closeAllVaultFloatingMenus();
  const saved = await persistVaultItemsToExeDir();
  changed('items');
  // A failed save has shown its own message; it must stay.
  if (saved !== false) showToast(`🏷️ 已将「${item.title || ''}」归属至「${target ? getSpaceDisplayName(target) : '未单独归类'}」`);
}

// ---- shortcut guide -------------------------------------------------------------------------

export function toggleShortcutGuidePopover(event, anchor) {
  if (event && typeof event.stopPropagation === 'function') event.stopPropagation();
  const pop = document.getElementById('shortcut-guide-popover');
  if (!pop) return;
  if (!pop.classList.contains('hidden')) {
    closeAllVaultFloatingMenus();
    return;
  }
  closeAllVaultFloatingMenus();
  pop.innerHTML = `
    <div class="px-1 pb-2 text-sm font-bold text-[color:var(--text-primary)]">Tessik全键盘极客快捷键指南</div>
    <div class="space-y-1">
      ${SHORTCUT_GUIDE_ROWS.map(([keys, text]) => `<div class="flex items-center justify-between gap-2 text-xs"><kbd class="shrink-0 rounded border border-[color:var(--border-subtle)] bg-[var(--bg-subtle)] px-1.5 py-0.5 font-mono text-[11px] text-[color:var(--text-primary)]">${keys}</kbd><span class="text-right text-[color:var(--text-secondary)]">${text}</span></div>`).join('')}
    </div>`;
  const a = anchor instanceof Element ? anchor.getBoundingClientRect() : null;
  const [x, y] = a ? [a.left, a.bottom + 6] : pointOf(event);
  positionFloatingMenuInViewport(pop, x, y);
  menuAnchor = anchor instanceof Element ? anchor : null;
}

// ---- relay copy -----------------------------------------------------------------------------

let relay = null; // { itemId, title, accountVal, secretVal, step }
let relayTimer = null;
let relayHideTimer = null;

export function getPendingRelay() {
  return relay ? { ...relay, secretVal: undefined } : null;
}

function relayBar() {
  return document.getElementById('relay-copy-bar');
}

function showRelayBar(html) {
  const bar = relayBar();
  if (!bar) return;
  if (relayHideTimer) { clearTimeout(relayHideTimer); relayHideTimer = null; }
  bar.innerHTML = html;
  bar.classList.remove('hidden');
}

function hideRelayBar() {
  const bar = relayBar();
  if (!bar) return;
  bar.classList.add('hidden');
  bar.innerHTML = '';
}

export async function startRelayCopy(itemId, event, button) {
  if (event && typeof event.stopPropagation === 'function') event.stopPropagation();
  const item = findItem(itemId);
  if (!item) return;
  const meta = quickCopyMeta(item);
  if (!meta.account && !meta.secret) { showToast('⚠️ 该凭据暂无可接力复制的账号或密码'); return; }
  if (!meta.account) { copyItemQuickPart(item.id, 'password', button || null, event); return; }
  if (!meta.secret) { copyItemQuickPart(item.id, 'account', button || null, event); return; }
  if (relayTimer) clearTimeout(relayTimer);
  relay = { itemId: item.id, title: item.title || '', accountVal: meta.account, secretVal: meta.secret, step: 1 };
  if (!(await copyToClipboard(meta.account, false, button || null, true))) { relay = null; return; }
  showRelayBar(`
    <div class="flex items-center gap-2">
      <span class="rounded bg-amber-500 px-1.5 py-0.5 text-[10px] font-bold text-white">第 1/2 步</span>
      <span class="min-w-0 flex-1 truncate text-xs font-bold text-[color:var(--text-primary)]">⚡ 接力复制 · ${escapeHtml(relay.title)}</span>
      <button type="button" class="text-[color:var(--text-muted)] hover:text-[color:var(--text-primary)]" data-action="relay-cancel" aria-label="关闭">✕</button>
    </div>
    <div class="mt-1.5 text-[11px] leading-relaxed text-[color:var(--text-secondary)]">✓ 账号已复制（${escapeHtml(relay.accountVal)}），在远程桌面 / 终端 / 客户端粘贴后，点下方按钮或按 <kbd class="rounded border border-[color:var(--border-subtle)] bg-[var(--bg-subtle)] px-1 font-mono">Ctrl+Shift+V</kbd> 秒拷密码：</div>
    <div class="mt-2 flex justify-end gap-2">
      <button type="button" class="rounded-md border border-[color:var(--border-subtle)] px-2 py-1 text-xs text-[color:var(--text-secondary)] hover:bg-[var(--bg-subtle-hover)]" data-action="relay-cancel">取消</button>
      <button type="button" class="rounded-md bg-amber-500 px-2 py-1 text-xs font-semibold text-white hover:bg-amber-600" data-action="relay-step2">🔑 复制密码 (第 2/2 步)</button>
    </div>`);
  showToast('⚡ 第 1/2 步：账号已复制！粘贴后点右下角浮条或按 Ctrl+Shift+V 复制密码');
  relayTimer = setTimeout(() => cancelRelayCopy(true), RELAY_TTL_MS);
}

export async function completeRelayCopyStep2(event) {
  if (event && typeof event.preventDefault === 'function') event.preventDefault();
  if (!relay) return;
  const { secretVal, title } = relay;
  if (relayTimer) clearTimeout(relayTimer);
  relayTimer = null;
  relay = null;
  if (!(await copyToClipboard(secretVal, true, null, true))) { hideRelayBar(); return; }
  showToast(`🔑 第 2/2 步完成：「${title}」密码已复制（30s 后自动擦除）`);
  showRelayBar(`
    <div class="flex items-center gap-2">
      <span class="rounded bg-emerald-500 px-1.5 py-0.5 text-[10px] font-bold text-white">✓ 2/2 完成</span>
      <span class="text-xs text-[color:var(--text-primary)]">密码已复制，可直接粘贴完成登录！</span>
    </div>`);
  relayHideTimer = setTimeout(() => {
    relayHideTimer = null;
    if (!relay) hideRelayBar();
  }, 2200);
}

export function cancelRelayCopy(silent) {
  if (relayTimer) clearTimeout(relayTimer);
  relayTimer = null;
  relay = null;
  if (relayHideTimer) { clearTimeout(relayHideTimer); relayHideTimer = null; }
  hideRelayBar();
  if (!silent) showToast('已关闭接力复制引导');
}

export function hasPendingRelay() {
  return !!relay;
}

export function init() {
  provideLinks({ closeAllVaultFloatingMenus, toggleShortcutGuidePopover });
  // A lock drops what this feature holds and closes its dialogs.
  onLock(() => {
    closeAllVaultFloatingMenus();
    cancelRelayCopy(true);
  });
  expose({
    openVaultItemContextMenu, openDetailCategoryPopover, toggleShortcutGuidePopover,
    closeAllVaultFloatingMenus, positionFloatingMenuInViewport, quickAssignItemVault,
    startRelayCopy, completeRelayCopyStep2, cancelRelayCopy, SHORTCUT_GUIDE_ROWS,
  });
  registerActions({
    'ctx-menu': (el, e) => runMenuOp(el.dataset.op, el.dataset.itemId, el, e),
    'ctx-assign': (el, e) => quickAssignItemVault(el.dataset.itemId, el.dataset.spaceId, e),
    // List rows carry this context action.
    openVaultItemContextMenu: (el, e) => openVaultItemContextMenu(e, el.dataset.itemId),
    'open-category-popover': (el, e) => openDetailCategoryPopover(e, el.dataset.itemId, el),
    'toggle-shortcut-guide': (el, e) => toggleShortcutGuidePopover(e, el),
    'relay-start': (el, e) => startRelayCopy(el.dataset.itemId, e, el),
    'relay-step2': (el, e) => completeRelayCopyStep2(e),
    'relay-cancel': () => cancelRelayCopy(false),
    'suppress-context': (el, e) => e.preventDefault(),
  });
  // The relay bar sits above the clipboard countdown in the same bottom-right stack.
  const stack = document.getElementById('floatingCopyBarStack');
  const bar = relayBar();
  if (stack && bar && bar.parentElement !== stack) {
    bar.classList.remove('fixed', 'right-4', 'bottom-4');
    stack.prepend(bar);
  }
  const insideMenu = (t) => t instanceof Node && MENU_IDS.some((id) => {
    const el = document.getElementById(id);
    return el && el.contains(t);
  });
  document.addEventListener('mousedown', (e) => {
    if (isAnyFloatingMenuOpen() && !insideMenu(e.target)) {
      if (menuAnchor && menuAnchor.isConnected && e.target instanceof Node && menuAnchor.contains(e.target)) return;
      closeAllVaultFloatingMenus();
    }
  }, true);
  window.addEventListener('blur', () => closeAllVaultFloatingMenus());
  window.addEventListener('resize', () => closeAllVaultFloatingMenus());
  document.addEventListener('scroll', (e) => {
    if (isAnyFloatingMenuOpen() && !insideMenu(e.target)) closeAllVaultFloatingMenus();
  }, true);
}
