// Drawing the list: the toolbar, the rows (only the visible window of a long list), the sidebar
// counts and the type filters.
import { state } from '../../app/state.js';
import { escapeHtml, escapeAttr, renderLucideIcons, afterNextFrame } from '../../app/dom.js';
import { getDesktopIdentityPresetsTotal } from '../identities/index.js';
import { refreshFamilyAttentionMark } from '../family/index.js';
import { changed, noteItemsChanged, untilItemsChange } from '../../app/notify.js';
import { openFindingIdsOf, filterVaultItems, resetListCaches, highlightSearchHit, sortVaultItems } from '../../vault/filter.js';
import { runDesktopWatchtowerAudit, cachedDesktopWatchtowerAudit } from '../watchtower/index.js';
import {
  itemSpaceId, findSpace, spaceDisplayName, fieldText, getItemQuickCopyMeta, findType, getAllTypes,
  liveItems,
} from '../../vault/items.js';

// The list as filters, search and sort leave it; the audit view lists the items with findings.
export function getFilteredVaultItems() {
  const audit = state.currentViewCategory === 'audit' ? openFindingIdsOf(runDesktopWatchtowerAudit(state.vaultItems)) : null;
  return filterVaultItems(audit);
}

export const VAULT_SORT_MODES = [
  { id: 'fav_recent', label: '星标优先 · 最近修改' },
  { id: 'title_asc', label: '名称 A → Z' },
  { id: 'type_group', label: '凭据类型聚合' },
];
export const VIEW_NAMES = { all: '所有项目', favorites: '星标收藏', audit: '安全巡检隐患', trash: '废纸篓回收站' };
// Rows have a fixed height so long lists can render only the visible window.
export const LIST_ROW_HEIGHT = 60;
export const WINDOW_THRESHOLD = 40;
export const WINDOW_OVERSCAN = 6;

// ---- rendering ----

// Row icons are inlined from a per-name cache: replacing placeholders in every redraw of a
// long list costs more than the rows themselves.
const iconCache = new Map();
let iconsInline = true;
export function iconHtml(name, cls = 'w-4 h-4') {
  const key = `${name}|${cls}`;
  const hit = iconCache.get(key);
  if (hit) return hit;
  const lucide = globalThis.lucide;
  const pascal = String(name).replace(/(^|-)([a-z0-9])/g, (_, __, c) => c.toUpperCase());
  const node = lucide && lucide.icons && lucide.icons[pascal];
  if (!node || typeof lucide.createElement !== 'function') {
    iconsInline = false;
    return `<i data-lucide="${escapeAttr(name)}" class="${escapeAttr(cls)}"></i>`;
  }
  const el = lucide.createElement(node);
  el.setAttribute('class', `lucide lucide-${name} ${cls}`);
  const html = el.outerHTML;
  iconCache.set(key, html);
  return html;
}

const SPACE_BADGE_COLORS = {
  // The dark theme's text shade keeps 4.5:1 against the tinted badge on its dark row.
  blue: 'bg-blue-500/15 text-blue-700 dark:text-blue-300', purple: 'bg-purple-500/15 text-purple-700 dark:text-purple-300',
  emerald: 'bg-emerald-500/15 text-emerald-700 dark:text-emerald-300', amber: 'bg-amber-500/15 text-amber-700 dark:text-amber-300',
  rose: 'bg-rose-500/15 text-rose-700 dark:text-rose-300', indigo: 'bg-indigo-500/15 text-indigo-700 dark:text-indigo-300',
};
export function spaceBadgeClass(color) {
  return SPACE_BADGE_COLORS[color] || SPACE_BADGE_COLORS.purple;
}

function rowSpaceBadge(item) {
  const id = itemSpaceId(item);
  if (!id) return '';
  const space = findSpace(id);
  if (!space) {
    return `<span class="shrink-0 text-[10px] px-1.5 rounded bg-slate-200 text-[color:var(--text-secondary)] dark:bg-slate-500/15">${escapeHtml(spaceDisplayName(id))}</span>`;
  }
  let label;
  if (id === 'ops' && space.name === '研发运维') label = '运维';
  else {
    label = String(space.name || '').replace(/保险库|保管库|库/g, '').trim();
    if (!label) label = String(space.name || '').slice(0, 3);
  }
  return `<span class="shrink-0 text-[10px] px-1.5 rounded ${spaceBadgeClass(space.color)}">${escapeHtml(label)}</span>`;
}

function rowSubline(item, meta) {
  if (meta.account) return meta.account;
  const f = item.fields || {};
  return ['host', 'ssid', 'cardholder', 'account_holder'].map((k) => fieldText(f[k])).find(Boolean) || '';
}

// A row as the markup around its two highlighted texts (title and subline) and those texts: a
// keystroke that keeps a row's item and state changes only its highlights, so the row is kept
// and only those two texts are redrawn.
function rowParts(item, typeMap, alertIds) {
  const type = typeMap.get(item.type);
  const meta = getItemQuickCopyMeta(item);
  const selected = item.id === state.selectedItemId;
  const id = escapeAttr(item.id);
  const badge = type ? (type.badgeBg || 'bg-slate-500/15 text-[color:var(--text-primary)]') : 'bg-slate-500/15 text-[color:var(--text-primary)]';
  const icon = type ? type.icon : 'key';
  const typeTitle = type ? type.title : '条目';
  const hover = !item.isDeleted && (meta.account || meta.secret || meta.url) ? `
      <div class="vault-row-quick absolute right-2 top-1/2 -translate-y-1/2 hidden group-hover:flex items-center gap-1 bg-[color:var(--bg-card)] rounded-lg shadow px-1 py-0.5">
        ${meta.account ? `<button type="button" class="text-[11px] px-1.5 py-0.5 rounded hover:bg-[color:var(--accent-soft)]" data-action="copyItemQuickPart" data-item-id="${id}" data-part="account" data-copied-label="✓">📋 账号</button>` : ''}
        ${meta.secret ? `<button type="button" class="text-[11px] px-1.5 py-0.5 rounded hover:bg-[color:var(--accent-soft)]" data-action="copyItemQuickPart" data-item-id="${id}" data-part="password" data-copied-label="✓">🔑 密码</button>` : ''}
        <button type="button" class="text-[11px] px-1.5 py-0.5 rounded hover:bg-[color:var(--accent-soft)]" data-action="launchItemFromRow" data-item-id="${id}" title="跳转并自动登录">🚀</button>
      </div>` : '';
  const head = `<div class="vault-row group relative flex items-center gap-2.5 px-3 border-b border-[color:var(--border-subtle)] cursor-pointer ${selected ? 'bg-[color:var(--accent-soft)] border-l-2 border-l-cyan-500' : 'hover:bg-[color:var(--bg-subtle-hover)]'}"
      style="height:${LIST_ROW_HEIGHT}px" data-item-id="${id}" data-action="selectVaultItem" data-context-action="openVaultItemContextMenu" ${selected ? 'aria-selected="true"' : ''}>
    <div class="shrink-0 w-9 h-9 rounded-lg flex items-center justify-center ${escapeAttr(badge)}" title="${escapeAttr(typeTitle)}">${iconHtml(icon, 'w-4 h-4')}</div>
    <div class="flex-1 min-w-0">
      <div class="flex items-center gap-1.5 min-w-0">
        <span class="truncate text-[13px] font-semibold text-[color:var(--text-primary)]">`;
  const middle = `</span>
        ${rowSpaceBadge(item)}
        ${meta.totp ? '<span class="shrink-0 text-[9px] font-bold px-1 rounded bg-emerald-500/15 text-emerald-800 dark:text-emerald-300">2FA</span>' : ''}
      </div>
      <div class="truncate text-[11px] text-[color:var(--text-secondary)]">`;
  const tail = `</div>
    </div>
    <div class="shrink-0 flex items-center gap-1">
      ${!item.isDeleted && alertIds.has(item.id) ? `<span aria-label="存在安全隐患">${iconHtml('triangle-alert', 'w-3.5 h-3.5 text-rose-500')}</span>` : ''}
      ${item.isFavorite ? `<span aria-label="星标">${iconHtml('star', 'w-3.5 h-3.5 text-amber-400 fill-amber-400')}</span>` : ''}
    </div>${hover}
  </div>`;
  return {
    head, middle, tail, title: highlightSearchHit(item.title || ''), sub: highlightSearchHit(rowSubline(item, meta)),
  };
}

function emptyStateHtml(spaceName, hasLiveElsewhere) {
  const kw = state.vaultSearchKeyword;
  if (kw) {
    return `<div class="vault-empty p-8 text-center text-[color:var(--text-secondary)]">
      <div class="text-sm font-semibold text-[color:var(--text-primary)]">未找到匹配“${escapeHtml(kw)}”的条目</div>
      <div class="text-xs mt-1">试试更短的关键词，或搜索账号、网址、标签与备注内容</div>
      <button type="button" class="mt-3 px-3 py-1.5 rounded-lg bg-[color:var(--bg-subtle)] hover:bg-[color:var(--bg-subtle-hover)] text-xs" data-action="clearVaultSearchInput">清空搜索条件</button></div>`;
  }
  let title;
  if (state.currentViewCategory === 'trash') title = '废纸篓为空';
  else if (state.currentViewCategory === 'audit') title = '未发现任何安全隐患条目';
  else title = `「${escapeHtml(spaceName)}」分类下暂无凭据`;
  const showAll = state.currentVaultFilter !== 'all' && hasLiveElsewhere;
  return `<div class="vault-empty p-8 text-center text-[color:var(--text-secondary)]">
    <div class="text-sm font-semibold text-[color:var(--text-primary)]">${title}</div>
    <div class="text-xs mt-1">点击「新建条目」录入凭据，或从 CSV / 备份文件导入</div>
    ${showAll ? '<button type="button" class="mt-3 px-3 py-1.5 rounded-lg bg-[color:var(--bg-subtle)] hover:bg-[color:var(--bg-subtle-hover)] text-xs" data-action="showAllSpaces">查看全部凭据</button>' : ''}</div>`;
}

export let listed = [];
let listTypeMap = new Map();
let listAlertIds = new Set();
let windowRange = [0, 0];

function listContainer() {
  return document.getElementById('vaultList');
}

// The markup of the rows on screen, by position in the window (null where unknown), as drawn
// by renderListWindow; a row drawn otherwise is forgotten so it is never patched blindly.
let windowParts = [];

function sameShell(a, b) {
  return !!a && !!b && a.head === b.head && a.middle === b.middle && a.tail === b.tail;
}

// A window that overlaps the one on screen keeps the rows both show: rows whose item and state
// are unchanged stay and only their highlighted texts are redrawn (a keystroke that keeps the top
// results), rows that scrolled out are removed and rows that scrolled in are added. A window
// that shares less than half its rows with the last one is drawn afresh.
function patchWindow(box, start, end, parts) {
  const [s0, e0] = windowRange;
  const children = box.children;
  if (windowParts.length !== e0 - s0 || children.length !== windowParts.length + 2) return false;
  const lo = Math.max(start, s0);
  const hi = Math.min(end, e0);
  const size = end - start;
  if (hi - lo < size / 2) return false;
  let changedShells = 0;
  for (let i = lo; i < hi; i++) if (!sameShell(parts[i - start], windowParts[i - s0])) changedShells++;
  if (changedShells > size / 2) return false;
  const els = Array.from(children);
  const top = els[0];
  const bottom = els[els.length - 1];
  const old = els.slice(1, -1);
  for (let i = s0; i < lo; i++) old[i - s0].remove();
  for (let i = hi; i < e0; i++) old[i - s0].remove();
  for (let i = lo; i < hi; i++) {
    const was = windowParts[i - s0];
    const now = parts[i - start];
    const row = old[i - s0];
    if (!sameShell(now, was)) {
      row.outerHTML = joinRow(now);
      continue;
    }
    if (was.title !== now.title || was.sub !== now.sub) {
      const title = row.querySelector('.truncate.font-semibold');
      const sub = row.querySelector('.flex-1 > .truncate');
      if (title && was.title !== now.title) title.innerHTML = now.title;
      if (sub && was.sub !== now.sub) sub.innerHTML = now.sub;
    }
  }
  if (start < lo) top.insertAdjacentHTML('afterend', parts.slice(0, lo - start).map(joinRow).join(''));
  if (hi < end) bottom.insertAdjacentHTML('beforebegin', parts.slice(hi - start).map(joinRow).join(''));
  top.setAttribute('style', `height:${start * LIST_ROW_HEIGHT}px`);
  bottom.setAttribute('style', `height:${(listed.length - end) * LIST_ROW_HEIGHT}px`);
  windowRange = [start, end];
  windowParts = parts;
  return true;
}

const joinRow = (r) => r.head + r.title + r.middle + r.sub + r.tail;

export function renderListWindow(force = false) {
  const box = listContainer();
  if (!box || !listed.length) return;
  let start = 0;
  let end = listed.length;
  if (listed.length > WINDOW_THRESHOLD) {
    const view = box.clientHeight || 800;
    start = Math.max(0, Math.floor(box.scrollTop / LIST_ROW_HEIGHT) - WINDOW_OVERSCAN);
    end = Math.min(listed.length, Math.ceil((box.scrollTop + view) / LIST_ROW_HEIGHT) + WINDOW_OVERSCAN);
  }
  if (!force && start === windowRange[0] && end === windowRange[1]) return;
  const parts = [];
  for (let i = start; i < end; i++) parts.push(rowParts(listed[i], listTypeMap, listAlertIds));
  if (iconsInline && patchWindow(box, start, end, parts)) return;
  windowRange = [start, end];
  windowParts = parts;
  const rows = parts.map(joinRow);
  box.innerHTML = `<div style="height:${start * LIST_ROW_HEIGHT}px"></div>${rows.join('')}<div style="height:${(listed.length - end) * LIST_ROW_HEIGHT}px"></div>`;
  if (!iconsInline) renderLucideIcons(box);
}

// Redraws only the given rows where they are on screen (a selection change touches two).
export function redrawRows(ids) {
  const box = listContainer();
  if (!box) return;
  for (const id of new Set(ids)) {
    if (!id) continue;
    const el = box.querySelector(`.vault-row[data-item-id="${CSS.escape(id)}"]`);
    if (!el) continue;
    // A row on screen is found by its place in the window, not by a search of the whole list.
    let at = windowRange[0] + Array.prototype.indexOf.call(box.children, el) - 1;
    if (!listed[at] || listed[at].id !== id) at = listed.findIndex((i) => i.id === id);
    if (at < 0) continue;
    const r = rowParts(listed[at], listTypeMap, listAlertIds);
    el.outerHTML = joinRow(r);
    const k = at - windowRange[0];
    if (k >= 0 && k < windowParts.length) windowParts[k] = r;
  }
  if (!iconsInline) renderLucideIcons(box);
}

// Brings a row into the rendered window and scrolls it into view by the least amount.
export function scrollVaultItemIntoView(id) {
  const box = listContainer();
  const idx = listed.findIndex((i) => i.id === id);
  if (!box || idx < 0) return;
  // Rows sit below the list's top padding; once the row is drawn its own box settles the rest.
  const top = idx * LIST_ROW_HEIGHT + (parseFloat(getComputedStyle(box).paddingTop) || 0);
  if (top < box.scrollTop) box.scrollTop = top;
  else if (top + LIST_ROW_HEIGHT > box.scrollTop + box.clientHeight) box.scrollTop = top + LIST_ROW_HEIGHT - box.clientHeight;
  renderListWindow();
  box.querySelector(`.vault-row[data-item-id="${CSS.escape(id)}"]`)?.scrollIntoView({ block: 'nearest' });
}

function setText(id, text) {
  const el = document.getElementById(id);
  if (el) el.textContent = String(text);
}

// One pass over the vault: the current space's live items and its favourite and trash counts.
function liveInSpace() {
  const spaceFilter = state.currentVaultFilter || 'all';
  const live = [];
  let favorites = 0;
  let trash = 0;
  for (const i of state.vaultItems) {
    if (!i || (spaceFilter !== 'all' && itemSpaceId(i) !== spaceFilter)) continue;
    if (i.isDeleted) trash++;
    else {
      live.push(i);
      if (i.isFavorite) favorites++;
    }
  }
  return { live, favorites, trash };
}

function renderSidebarCounts() {
  const { live, favorites, trash } = liveInSpace();
  setText('countAll', live.length);
  setText('countFavorites', favorites);
  setText('countTrash', trash);
  setText('identityCountBadge', getDesktopIdentityPresetsTotal());
  // The audit reads every item: the list is drawn first, and the audit count and the rows'
  // warning marks follow once it has run after the frame.
  const report = cachedDesktopWatchtowerAudit(live);
  if (report) showAuditReport(report);
  else auditAfterFrame();
}

function showAuditReport(report) {
  const ids = openFindingIdsOf(report);
  setText('countAudit', report ? (report.riskItemCount ?? ids.size) : 0);
  const same = ids.size === listAlertIds.size && [...ids].every((id) => listAlertIds.has(id));
  listAlertIds = ids;
  return !same;
}

let auditQueued = false;
function auditAfterFrame() {
  if (auditQueued) return;
  auditQueued = true;
  afterNextFrame(() => {
    auditQueued = false;
    if (showAuditReport(runDesktopWatchtowerAudit(liveInSpace().live))) renderListWindow(true);
  });
}

function renderSummaryLine(count) {
  const box = document.getElementById('vaultListSummary');
  if (!box) return;
  const spaceName = state.currentVaultFilter === 'all' ? '全部' : spaceDisplayName(state.currentVaultFilter);
  const view = state.currentViewCategory || 'all';
  const viewName = VIEW_NAMES[view] || (findType(view) ? findType(view).title : '类型筛选');
  const tag = state.activeTagFilter
    ? `<button type="button" class="px-1.5 rounded bg-cyan-100 text-cyan-700 hover:bg-cyan-200" data-action="clearTagFilter" title="清除标签筛选">#${escapeHtml(state.activeTagFilter)} ✕</button>` : '';
  const empty = view === 'trash' && trashCount()
    ? '<button type="button" class="shrink-0 whitespace-nowrap px-1.5 rounded bg-rose-50 text-rose-700 hover:bg-rose-100 dark:bg-rose-500/15 dark:text-rose-300 dark:hover:bg-rose-500/25" data-action="emptyTrashNow">清空</button>' : '';
  const html = `<span class="truncate">${escapeHtml(spaceName)} · ${escapeHtml(viewName)}</span>${tag}<span class="shrink-0 text-[color:var(--text-muted)]">${count} 项</span>${empty}`;
  // A keystroke that keeps the count leaves the line as it is.
  if (summaryDrawn.box !== box || summaryDrawn.html !== html || box.innerHTML === '') {
    box.innerHTML = html;
    summaryDrawn = { box, html };
  }
}
let summaryDrawn = { box: null, html: '' };

// Items in the trash, counted again only after a change of items.
const countTrash = untilItemsChange((items) => items.filter((i) => i && i.isDeleted).length);
const trashCount = () => countTrash(state.vaultItems);

// Everything that decides which rows are listed; a selection change with the same key only
// redraws the visible rows.
export function listStateKey() {
  return [state.vaultItems, state.vaultItems.length, state.currentViewCategory, state.currentVaultFilter,
    state.vaultSearchKeyword, state.activeTagFilter, state.vaultSortMode];
}
export let lastListKey = null;

// Rows, summary and highlights only; the counts do not depend on the keyword or the selection.
export function renderVaultRows() {
  ensureStaticChrome();
  const box = listContainer();
  if (!box) return;
  listTypeMap = new Map(getAllTypes().map((t) => [t.id, t]));
  listed = getFilteredVaultItems();
  lastListKey = listStateKey();
  renderSummaryLine(listed.length);
  updateMainViewButtons();
  const sortLabel = document.getElementById('vaultSortLabel');
  if (sortLabel) sortLabel.textContent = (VAULT_SORT_MODES.find((m) => m.id === state.vaultSortMode) || VAULT_SORT_MODES[0]).label;
  if (!listed.length) {
    windowRange = [0, 0];
    windowParts = [];
    const spaceName = state.currentVaultFilter === 'all' ? '全部' : spaceDisplayName(state.currentVaultFilter);
    box.innerHTML = emptyStateHtml(spaceName, liveItems().length > 0);
    return;
  }
  renderListWindow(true);
}

// While an unlock's key is derived: the list's fixed chrome (nothing of the vault in it) is drawn
// under the lock screen, and the sort and the row markup run once on made-up items, so the
// first draw of the real list finds that code compiled. Nothing on screen or in the state
// changes otherwise.
export function prepareListDraw(sample = []) {
  ensureStaticChrome();
  if (!Array.isArray(sample) || !sample.length) return;
  sortVaultItems(sample, state.vaultSortMode);
  const typeMap = new Map(getAllTypes().map((t) => [t.id, t]));
  const none = new Set();
  for (let i = 0; i < sample.length && i < 200; i++) joinRow(rowParts(sample[i], typeMap, none));
}

export function renderVaultList() {
  noteItemsChanged();
  resetListCaches();
  renderSidebarCounts();
  renderVaultRows();
}

const MAIN_VIEWS = [
  { id: 'all', label: '所有项目', icon: 'layout-grid', count: 'countAll' },
  { id: 'favorites', label: '星标收藏', icon: 'star', count: 'countFavorites' },
  { id: 'audit', label: '安全巡检', icon: 'shield-alert', count: 'countAudit' },
  { id: 'trash', label: '废纸篓', icon: 'trash-2', count: 'countTrash' },
];

// The sidebar's view buttons, the type-filter header and the list toolbar are drawn once into
// the layout's containers; renders afterwards only touch counts, rows and highlights.
function ensureStaticChrome() {
  const views = document.getElementById('vaultSidebarViews');
  if (views && !views.dataset.built) {
    views.dataset.built = '1';
    views.innerHTML = `<div class="px-2 pt-1 pb-1 text-[10px] font-bold tracking-wider text-[color:var(--text-muted)]">主视图</div>
      ${MAIN_VIEWS.map((v) => `<button type="button" class="vault-view-btn w-full flex items-center gap-2 px-2 py-1.5 rounded-lg text-xs text-[color:var(--text-secondary)] hover:bg-[color:var(--bg-subtle-hover)]" data-action="filterVaultView" data-category="${v.id}">
        <i data-lucide="${v.icon}" class="w-3.5 h-3.5"></i><span class="flex-1 text-left">${v.label}</span><span id="${v.count}" class="text-[10px] tabular-nums text-[color:var(--text-muted)]">0</span></button>`).join('')}
      <button type="button" class="w-full flex items-center gap-2 px-2 py-1.5 rounded-lg text-xs text-[color:var(--text-secondary)] hover:bg-[color:var(--bg-subtle-hover)]" data-action="openFamilySharingPanel">
        <i data-lucide="users" class="w-3.5 h-3.5"></i><span class="flex-1 text-left">家庭共享与紧急访问</span><span id="familyAttentionBadge" class="hidden min-w-[16px] px-1 rounded-full bg-rose-600 text-white text-[10px] leading-4 text-center tabular-nums"></span></button>`;
    renderLucideIcons(views);
    refreshFamilyAttentionMark();
  }
  const types = document.getElementById('vaultTypeFilters');
  if (types && !types.dataset.built) {
    types.dataset.built = '1';
    types.innerHTML = `<div class="flex items-center gap-1 px-2 pt-2 pb-1 text-[10px] font-bold tracking-wider text-[color:var(--text-muted)]">
        <span>凭据类型</span><span id="vaultTypeCountBadge" class="font-normal"></span>
        <button type="button" class="ml-auto px-1.5 py-0.5 rounded text-cyan-700 hover:bg-[color:var(--accent-soft)] font-semibold" data-action="openCustomTypeCreateFromSidebar">＋新建类型</button>
      </div><div id="vaultTypeFilterList" class="space-y-0.5"></div>`;
  }
  const bar = document.getElementById('vaultListToolbar');
  if (bar && !bar.dataset.built) {
    bar.dataset.built = '1';
    bar.innerHTML = `<div class="relative">
        <i data-lucide="search" class="absolute left-2.5 top-1/2 -translate-y-1/2 w-3.5 h-3.5 text-[color:var(--text-muted)]"></i>
        <input id="vaultSearchInput" type="search" autocomplete="off" spellcheck="false" placeholder="搜索标题、账号、网址或标签..."
          class="w-full pl-8 pr-14 py-1.5 rounded-lg border border-[color:var(--border-subtle)] bg-[color:var(--bg-card)] text-xs focus:outline-none focus:ring-2 focus:ring-cyan-500/30" data-input-action="onVaultSearchInput">
        <span id="vaultSearchShortcutBadge" class="absolute right-2 top-1/2 -translate-y-1/2 text-[10px] px-1 rounded border border-[color:var(--border-subtle)] text-[color:var(--text-muted)]">Ctrl+F</span>
        <button type="button" id="vaultSearchClearBtn" class="hidden absolute right-2 top-1/2 -translate-y-1/2 text-[color:var(--text-muted)] hover:text-[color:var(--text-secondary)]" data-action="clearVaultSearchInput" title="清空搜索">✕</button>
      </div>
      <div class="flex items-center gap-1.5 mt-2">
        <button type="button" class="flex-1 px-2 py-1.5 rounded-lg bg-cyan-600 hover:bg-cyan-700 text-white text-xs font-semibold" data-action="openNewItemModal" data-type-id="login">＋ 新建条目</button>
        <button type="button" class="px-2 py-1.5 rounded-lg bg-[color:var(--bg-subtle)] hover:bg-[color:var(--bg-subtle-hover)] text-xs" data-action="openImportModalFromList">导入</button>
        <button type="button" class="px-2 py-1.5 rounded-lg bg-[color:var(--bg-subtle)] hover:bg-[color:var(--bg-subtle-hover)] text-xs" data-action="openExportModalFromList">导出</button>
      </div>
      <div class="flex items-center gap-1.5 mt-2 text-[11px] text-[color:var(--text-secondary)]">
        <div id="vaultListSummary" class="flex-initial min-w-0 flex items-center gap-1.5"></div>
        <button type="button" id="vaultSortButton" class="ml-auto shrink-[10000] min-w-[26px] overflow-hidden flex items-center gap-1 px-1.5 py-0.5 rounded hover:bg-[color:var(--bg-subtle-hover)]" data-action="toggleVaultSort" title="切换排序方式">
          <i data-lucide="arrow-up-down" class="shrink-0 w-3 h-3"></i><span id="vaultSortLabel" class="truncate"></span></button>
        <button type="button" id="vaultShortcutGuideBtn" class="shrink-0 px-1.5 py-0.5 rounded hover:bg-[color:var(--bg-subtle-hover)]" data-action="openShortcutGuideFromList">快捷键</button>
      </div>`;
    renderLucideIcons(bar);
  }
}

function updateMainViewButtons() {
  document.querySelectorAll('[data-action="filterVaultView"][data-category]').forEach((btn) => {
    const on = btn.dataset.category === state.currentViewCategory;
    btn.classList.toggle('is-active', on);
    btn.classList.toggle('bg-[color:var(--accent-soft)]', on);
    btn.classList.toggle('text-cyan-700', on);
    if (btn.getAttribute('aria-current') !== (on ? 'true' : 'false')) btn.setAttribute('aria-current', on ? 'true' : 'false');
  });
}

export function renderVaultTypeFilters() {
  ensureStaticChrome();
  const box = document.getElementById('vaultTypeFilterList');
  const types = getAllTypes();
  setText('vaultTypeCountBadge', `(${types.length})`);
  if (!box) return;
  const spaceFilter = state.currentVaultFilter || 'all';
  const counts = new Map();
  for (const i of state.vaultItems) {
    if (!i || i.isDeleted) continue;
    if (spaceFilter !== 'all' && itemSpaceId(i) !== spaceFilter) continue;
    counts.set(i.type, (counts.get(i.type) || 0) + 1);
  }
  box.innerHTML = types.map((t) => {
    const on = state.currentViewCategory === t.id;
    return `<div class="group flex items-center gap-2 px-2 py-1 rounded-lg cursor-pointer text-xs ${on ? 'bg-[color:var(--accent-soft)] text-cyan-700 font-semibold is-active' : 'text-[color:var(--text-secondary)] hover:bg-[color:var(--bg-subtle-hover)]'}"
        data-action="filterVaultView" data-type-filter="${escapeAttr(t.id)}" data-category="${escapeAttr(t.id)}">
      <span class="w-5 h-5 rounded flex items-center justify-center ${escapeAttr(t.badgeBg || '')}"><i data-lucide="${escapeAttr(t.icon || 'layers')}" class="w-3 h-3"></i></span>
      <span class="flex-1 truncate">${escapeHtml(t.title)}</span>
      ${t.isCustom ? `<button type="button" class="hidden group-hover:inline text-[color:var(--text-muted)] hover:text-rose-600" data-action="deleteCustomItemType" data-type-id="${escapeAttr(t.id)}" title="删除自定义类型">×</button>` : ''}
      <span class="text-[10px] text-[color:var(--text-muted)] tabular-nums">${counts.get(t.id) || 0}</span>
    </div>`;
  }).join('');
  renderLucideIcons(box);
}

// After an item change every view that counts or lists items redraws, the space
// switcher and pills included.
export function refreshAllViews() {
  changed('items');
}
