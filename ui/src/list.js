// The vault list: filter/search/tag/sort pipeline, sidebar counts and type filters, rows with
// hover copy, item actions (star, duplicate, trash, restore, destroy, empty trash) and the
// quick-copy extraction every other area uses.
import { expose } from './expose.js';
import { registerActions } from './actions.js';
import { state } from './state.js';
import { escapeHtml, escapeAttr, renderLucideIcons } from './dom.js';
import { showToast, showAppConfirm } from './modals.js';
import { persistVaultItemsToExeDir } from './persistence.js';
import { copyToClipboard } from './clipboard.js';

export const VAULT_SORT_MODES = [
  { id: 'fav_recent', label: '星标优先 · 最近修改' },
  { id: 'title_asc', label: '名称 A → Z' },
  { id: 'type_group', label: '凭据类型聚合' },
];
const SORT_STORAGE_KEY = 'tarnwick_vault_sort_mode';
const VIEW_NAMES = { all: '所有项目', favorites: '星标收藏', audit: '安全巡检隐患', trash: '废纸篓回收站' };
const AUTO_TAGS = {
  '生产': (item) => itemSpaceId(item) === 'ops',
  '数据库': (item) => item.type === 'database',
  '个人': (item) => itemSpaceId(item) === 'personal',
  '金融': (item) => item.type === 'credit-card' || item.type === 'crypto-wallet' || itemSpaceId(item) === 'finance',
};
// Rows have a fixed height so long lists can render only the visible window.
export const LIST_ROW_HEIGHT = 60;
const WINDOW_THRESHOLD = 40;
const WINDOW_OVERSCAN = 12;

// ---- shared helpers (also used by the detail pane and the editor) ----

function g(name) {
  const v = globalThis[name];
  return typeof v === 'function' ? v : null;
}

export function toast(message) {
  (g('showToast') || showToast)(message);
}

// Calls a page feature that another area provides; until it exists the user hears so.
export function callFeature(name, ...args) {
  const fn = g(name);
  if (!fn) {
    toast('⚠️ 该功能暂未开放，敬请期待');
    return undefined;
  }
  return fn(...args);
}

export function saveVault() {
  const fn = g('persistVaultItemsToExeDir') || persistVaultItemsToExeDir;
  return Promise.resolve().then(() => fn()).catch(() => {});
}

export function nowDisplayTime(d = new Date()) {
  const p = (n) => String(n).padStart(2, '0');
  return `${d.getFullYear()}-${p(d.getMonth() + 1)}-${p(d.getDate())} ${p(d.getHours())}:${p(d.getMinutes())}`;
}

export function getAllTypes() {
  const fn = g('getAllDesktopItemTypes');
  try { return (fn && fn()) || []; } catch { return []; }
}

export function findType(typeId) {
  return getAllTypes().find((t) => t.id === typeId) || null;
}

export function itemSpaceId(item) {
  const fn = g('normalizeVaultCategoryId');
  if (fn) return fn(item && item.vault, item && item.space) || '';
  const raw = String((item && (String(item.vault || '').trim() || item.space)) || '').trim();
  if (!raw || raw === 'all' || raw === 'default') return '';
  return raw === 'company' ? 'work' : raw;
}

const SPACE_FALLBACK_NAMES = { personal: '私人', work: '公司', company: '公司', family: '家人', ops: '研发运维', finance: '金融资产' };
export function spaceDisplayName(id) {
  const fn = g('getSpaceDisplayName');
  if (fn) return fn(id);
  if (!id) return '未归类';
  const s = (state.customVaults || []).find((v) => v && v.id === id);
  if (s) return String(s.name || '').replace(/保险库|保管库|私密库|高管库/g, '').trim() || s.name;
  return SPACE_FALLBACK_NAMES[id] || id;
}

export function findSpace(id) {
  return (state.customVaults || []).find((v) => v && v.id === id) || null;
}

export function liveItems() {
  return state.vaultItems.filter((i) => i && !i.isDeleted);
}

export function findItem(id) {
  return state.vaultItems.find((i) => i && i.id === id) || null;
}

function fieldText(v) {
  return v == null ? '' : String(v).trim();
}

// ---- quick-copy extraction ----

const ACCOUNT_KEYS = ['username', 'email', 'phone', 'account', 'user', 'admin_user', 'login', 'account_no',
  'card_number', 'api_key', 'ssid', 'host', 'address', 'member_id', 'license_key', 'id_number', 'passport_no',
  'cardholder', 'account_holder'];
const SECRET_KEYS = ['password', 'api_secret', 'api_key', 'wifi_password', 'passphrase', 'admin_password',
  'private_key', 'mnemonic', 'pin', 'cvv', 'conn_str'];
const SECRET_FIELD_KEYS = ['password', 'api_secret', 'api_key', 'wifi_password', 'passphrase', 'admin_password', 'pin'];
const URL_KEYS = ['url', 'admin_url', 'endpoint', 'login_url', 'website'];
const USERNAME_KEYS = ['username', 'email', 'phone', 'account', 'user', 'login', 'id', 'cardholder', 'account_holder'];

function firstField(item, keys) {
  const f = (item && item.fields) || {};
  for (const k of keys) {
    const v = fieldText(f[k]);
    if (v) return v;
  }
  return '';
}

export function extractPrimaryPassword(item) {
  if (!item) return '';
  const own = fieldText(item.password);
  if (own) return own;
  return firstField(item, SECRET_KEYS);
}

export function extractPrimarySecretFieldKey(item) {
  const f = (item && item.fields) || {};
  for (const k of SECRET_FIELD_KEYS) if (Object.prototype.hasOwnProperty.call(f, k)) return k;
  return 'password';
}

export function extractPrimaryUsername(item) {
  return firstField(item, USERNAME_KEYS);
}

const HTTP_RE = /^https?:\/\//i;
const BARE_HOST_RE = /^[A-Za-z0-9.-]*[A-Za-z0-9-]\.[A-Za-z]{2,}(\/.*)?$/;

function normaliseAddress(raw) {
  const v = fieldText(raw);
  if (!v) return '';
  if (HTTP_RE.test(v)) return v;
  if (BARE_HOST_RE.test(v)) return `https://${v}`;
  return '';
}

function customFieldList(item) {
  const cf = item && item.customFields;
  if (Array.isArray(cf)) return cf.filter((c) => c && typeof c === 'object');
  if (cf && typeof cf === 'object') {
    return Object.entries(cf).map(([label, value]) => ({ label, value, isSecret: /码|密钥|key|secret|pin|pass/i.test(label) }));
  }
  return [];
}
export { customFieldList };

export function extractPrimaryUrl(item) {
  if (!item) return '';
  const f = item.fields || {};
  let found = firstField(item, URL_KEYS);
  if (!found) {
    for (const [k, raw] of Object.entries(f)) {
      const v = fieldText(raw);
      if (!v) continue;
      if (HTTP_RE.test(v) || (/url|网址|链接|网站|地址/i.test(k) && v.includes('.'))) { found = v; break; }
    }
  }
  if (!found) {
    const c = customFieldList(item).find((c) => HTTP_RE.test(fieldText(c.value)));
    if (c) found = fieldText(c.value);
  }
  return normaliseAddress(found);
}

function localTotpSecret(item) {
  const f = (item && item.fields) || {};
  const raw = [f.totp, f.totpKey, item && item.totpKey, item && item.totp].map(fieldText).find(Boolean) || '';
  let v = raw;
  if (/^otpauth:\/\//i.test(v)) {
    try { v = new URL(v).searchParams.get('secret') || ''; } catch { v = ''; }
  }
  return v.replace(/\s+/g, '').toUpperCase();
}

export function itemTotpSecret(item) {
  const fn = g('extractTotpSecret');
  try { return fn ? (fn(item) || '') : localTotpSecret(item); } catch { return ''; }
}

export function getItemQuickCopyMeta(item) {
  const f = (item && item.fields) || {};
  let account;
  let secret;
  if (item && item.type === 'api-credential' && fieldText(f.api_key) && fieldText(f.api_secret)) {
    account = fieldText(f.api_key);
    secret = fieldText(f.api_secret);
  } else {
    account = firstField(item, ACCOUNT_KEYS);
    secret = extractPrimaryPassword(item);
    if (secret && secret === account) account = '';
  }
  return {
    account,
    secret,
    totp: itemTotpSecret(item),
    url: extractPrimaryUrl(item),
    notes: fieldText(item && item.notes),
  };
}

const QUICK_PARTS = {
  account: { empty: '⚠️ 该条目暂未填写可复制的账号/标识字段' },
  password: { empty: '⚠️ 该条目暂未填写可复制的密码/密钥字段' },
  totp: { empty: '⚠️ 该条目暂未配置 2FA 动态口令密钥' },
  url: { empty: '⚠️ 该条目暂未填写网址' },
  notes: { empty: '⚠️ 该条目暂无备注内容' },
};

export async function copyItemQuickPart(itemId, part, button = null, event = null) {
  if (event && typeof event.stopPropagation === 'function') event.stopPropagation();
  const item = findItem(itemId);
  if (!item || !QUICK_PARTS[part]) return;
  const meta = getItemQuickCopyMeta(item);
  const value = { account: meta.account, password: meta.secret, totp: meta.totp, url: meta.url, notes: meta.notes }[part];
  if (!value) { toast(QUICK_PARTS[part].empty); return; }
  const title = item.title || '';
  if (part === 'account') {
    await copyToClipboard(value, false, button, true);
    toast(`📋 已复制「${title}」的账号`);
  } else if (part === 'password') {
    await copyToClipboard(value, true, button, false);
  } else if (part === 'totp') {
    const compute = g('computeTotpCode');
    const result = compute ? await Promise.resolve(compute(value)).catch(() => null) : null;
    if (!result || !result.code) { toast('⚠️ 2FA 密钥格式无效，无法生成动态码'); return; }
    await copyToClipboard(result.code, false, button, true);
    toast(`🛡️ 2FA 动态验证码 [${result.code}] 已复制（剩余 ${result.remaining}s）`);
  } else if (part === 'url') {
    await copyToClipboard(value, false, button, true);
    toast('🔗 网址已复制到剪贴板');
  } else {
    await copyToClipboard(value, false, button, true);
    toast('📝 安全备注已复制到剪贴板');
  }
}

// ---- audit hooks ----

function runAudit(items) {
  const fn = g('runDesktopWatchtowerAudit');
  if (!fn) return null;
  try { return fn(items); } catch { return null; }
}

export function openFindingIdsOf(report) {
  const ids = new Set();
  if (report && Array.isArray(report.findings)) for (const f of report.findings) if (f) ids.add(f.itemId);
  return ids;
}

// ---- pipeline ----

// The searchable text of an item, lower-cased once: its parts joined by a character that typing
// cannot produce, so a keyword never matches across two parts. Cleared by every full list
// render, which follows any change of items.
let searchTextCache = new WeakMap();
function searchTextOf(item) {
  let text = searchTextCache.get(item);
  if (text !== undefined) return text;
  const parts = [item.title, item.notes];
  if (Array.isArray(item.tags)) parts.push(...item.tags);
  const f = item.fields || {};
  for (const k in f) parts.push(f[k]);
  for (const c of customFieldList(item)) parts.push(`${c.label ?? ''} ${c.value ?? ''}`);
  text = parts.filter((v) => v != null).map((v) => String(v).toLowerCase()).join('\u0000');
  searchTextCache.set(item, text);
  return text;
}

function matchesKeyword(item, kw) {
  return searchTextOf(item).includes(kw);
}

const collator = new Intl.Collator('zh-CN', { numeric: true, sensitivity: 'base' });
const byUpdatedDesc = (a, b) => {
  const x = String(a.updatedAt || '');
  const y = String(b.updatedAt || '');
  return x < y ? 1 : x > y ? -1 : 0;
};
const byTitle = (a, b) => collator.compare(String(a.title || ''), String(b.title || ''));

export function sortVaultItems(list, mode = state.vaultSortMode) {
  const out = list.slice();
  if (mode === 'title_asc') {
    out.sort((a, b) => byTitle(a, b) || byUpdatedDesc(a, b));
  } else if (mode === 'type_group') {
    const pos = new Map(getAllTypes().map((t, i) => [t.id, i]));
    const p = (i) => (pos.has(i.type) ? pos.get(i.type) : 999);
    out.sort((a, b) => (p(a) - p(b)) || ((b.isFavorite ? 1 : 0) - (a.isFavorite ? 1 : 0)) || byTitle(a, b));
  } else {
    out.sort((a, b) => ((b.isFavorite ? 1 : 0) - (a.isFavorite ? 1 : 0)) || byUpdatedDesc(a, b));
  }
  return out;
}

// Filtering a stably sorted list keeps its order, so the whole vault is sorted once per change
// of items or sort mode and each keystroke only filters.
let sortedBase = null;
let sortedBaseKey = null;
function sortedVaultItems() {
  const key = [state.vaultItems, state.vaultItems.length, state.vaultSortMode];
  if (!sortedBase || !sameKey(sortedBaseKey, key)) {
    sortedBase = sortVaultItems(state.vaultItems);
    sortedBaseKey = key;
  }
  return sortedBase;
}

export function getFilteredVaultItems() {
  const view = state.currentViewCategory || 'all';
  const spaceFilter = state.currentVaultFilter || 'all';
  const kw = String(state.vaultSearchKeyword || '').trim().toLowerCase();
  const tag = state.activeTagFilter || '';
  let auditIds = null;
  if (view === 'audit') auditIds = openFindingIdsOf(runAudit(state.vaultItems));
  return sortedVaultItems().filter((item) => {
    if (!item) return false;
    if (view === 'trash' ? !item.isDeleted : item.isDeleted) return false;
    if (spaceFilter !== 'all' && itemSpaceId(item) !== spaceFilter) return false;
    if (view === 'favorites') { if (!item.isFavorite) return false; }
    else if (view === 'audit') { if (!auditIds.has(item.id)) return false; }
    else if (view !== 'all' && view !== 'trash' && item.type !== view) return false;
    if (tag) {
      const own = Array.isArray(item.tags) && item.tags.includes(tag);
      if (!own && !(AUTO_TAGS[tag] && AUTO_TAGS[tag](item))) return false;
    }
    if (kw && !matchesKeyword(item, kw)) return false;
    return true;
  });
}

// ---- rendering ----

export function highlightSearchHit(text, keyword = state.vaultSearchKeyword) {
  const safe = escapeHtml(text);
  const kw = String(keyword || '').trim();
  if (!kw) return safe;
  try {
    const pattern = escapeHtml(kw).replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
    return safe.replace(new RegExp(pattern, 'gi'), (m) => `<mark class="bg-amber-200 text-inherit rounded px-0.5">${m}</mark>`);
  } catch {
    return safe;
  }
}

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
  blue: 'bg-blue-500/15 text-blue-700', purple: 'bg-purple-500/15 text-purple-700',
  emerald: 'bg-emerald-500/15 text-emerald-700', amber: 'bg-amber-500/15 text-amber-700',
  rose: 'bg-rose-500/15 text-rose-700', indigo: 'bg-indigo-500/15 text-indigo-700',
};
export function spaceBadgeClass(color) {
  return SPACE_BADGE_COLORS[color] || SPACE_BADGE_COLORS.purple;
}

function rowSpaceBadge(item) {
  const id = itemSpaceId(item);
  if (!id) return '';
  const space = findSpace(id);
  if (!space) {
    return `<span class="shrink-0 text-[10px] px-1.5 rounded bg-slate-200 text-[color:var(--text-secondary)]">${escapeHtml(spaceDisplayName(id))}</span>`;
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

function renderRow(item, typeMap, alertIds) {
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
  return `<div class="vault-row group relative flex items-center gap-2.5 px-3 border-b border-[color:var(--border-subtle)] cursor-pointer ${selected ? 'bg-[color:var(--accent-soft)] border-l-2 border-l-cyan-500' : 'hover:bg-[color:var(--bg-subtle-hover)]'}"
      style="height:${LIST_ROW_HEIGHT}px" data-item-id="${id}" data-action="selectVaultItem" data-context-action="openVaultItemContextMenu" ${selected ? 'aria-selected="true"' : ''}>
    <div class="shrink-0 w-9 h-9 rounded-lg flex items-center justify-center ${escapeAttr(badge)}" title="${escapeAttr(typeTitle)}">${iconHtml(icon, 'w-4 h-4')}</div>
    <div class="flex-1 min-w-0">
      <div class="flex items-center gap-1.5 min-w-0">
        <span class="truncate text-[13px] font-semibold text-[color:var(--text-primary)]">${highlightSearchHit(item.title || '')}</span>
        ${rowSpaceBadge(item)}
        ${meta.totp ? '<span class="shrink-0 text-[9px] font-bold px-1 rounded bg-emerald-500/15 text-emerald-700">2FA</span>' : ''}
      </div>
      <div class="truncate text-[11px] text-[color:var(--text-secondary)]">${highlightSearchHit(rowSubline(item, meta))}</div>
    </div>
    <div class="shrink-0 flex items-center gap-1">
      ${!item.isDeleted && alertIds.has(item.id) ? `<span aria-label="存在安全隐患">${iconHtml('triangle-alert', 'w-3.5 h-3.5 text-rose-500')}</span>` : ''}
      ${item.isFavorite ? `<span aria-label="星标">${iconHtml('star', 'w-3.5 h-3.5 text-amber-400 fill-amber-400')}</span>` : ''}
    </div>${hover}
  </div>`;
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

let listed = [];
let listTypeMap = new Map();
let listAlertIds = new Set();
let windowRange = [0, 0];

function listContainer() {
  return document.getElementById('vaultList');
}

function renderListWindow(force = false) {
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
  windowRange = [start, end];
  const rows = [];
  for (let i = start; i < end; i++) rows.push(renderRow(listed[i], listTypeMap, listAlertIds));
  box.innerHTML = `<div style="height:${start * LIST_ROW_HEIGHT}px"></div>${rows.join('')}<div style="height:${(listed.length - end) * LIST_ROW_HEIGHT}px"></div>`;
  if (!iconsInline) renderLucideIcons(box);
}

// Redraws only the given rows where they are on screen (a selection change touches two).
function redrawRows(ids) {
  const box = listContainer();
  if (!box) return;
  for (const id of new Set(ids)) {
    if (!id) continue;
    const el = box.querySelector(`.vault-row[data-item-id="${CSS.escape(id)}"]`);
    const item = el && listed.find((i) => i.id === id);
    if (item) el.outerHTML = renderRow(item, listTypeMap, listAlertIds);
  }
  if (!iconsInline) renderLucideIcons(box);
}

// Brings a row into the rendered window and scrolls it into view by the least amount.
export function scrollVaultItemIntoView(id) {
  const box = listContainer();
  const idx = listed.findIndex((i) => i.id === id);
  if (!box || idx < 0) return;
  const top = idx * LIST_ROW_HEIGHT;
  if (top < box.scrollTop) box.scrollTop = top;
  else if (top + LIST_ROW_HEIGHT > box.scrollTop + box.clientHeight) box.scrollTop = top + LIST_ROW_HEIGHT - box.clientHeight;
  renderListWindow();
}

function setText(id, text) {
  const el = document.getElementById(id);
  if (el) el.textContent = String(text);
}

function renderSidebarCounts() {
  const spaceFilter = state.currentVaultFilter || 'all';
  const inSpace = state.vaultItems.filter((i) => i && (spaceFilter === 'all' || itemSpaceId(i) === spaceFilter));
  const live = inSpace.filter((i) => !i.isDeleted);
  const report = runAudit(live);
  listAlertIds = openFindingIdsOf(report);
  setText('countAll', live.length);
  setText('countFavorites', live.filter((i) => i.isFavorite).length);
  setText('countAudit', report ? (report.riskItemCount ?? listAlertIds.size) : 0);
  setText('countTrash', inSpace.length - live.length);
  const idCount = g('getDesktopIdentityPresetsTotal');
  if (idCount) { try { setText('identityCountBadge', idCount()); } catch { /* optional */ } }
}

function renderSummaryLine(count) {
  const box = document.getElementById('vaultListSummary');
  if (!box) return;
  const spaceName = state.currentVaultFilter === 'all' ? '全部' : spaceDisplayName(state.currentVaultFilter);
  const view = state.currentViewCategory || 'all';
  const viewName = VIEW_NAMES[view] || (findType(view) ? findType(view).title : '类型筛选');
  const tag = state.activeTagFilter
    ? `<button type="button" class="px-1.5 rounded bg-cyan-100 text-cyan-700 hover:bg-cyan-200" data-action="clearTagFilter" title="清除标签筛选">#${escapeHtml(state.activeTagFilter)} ✕</button>` : '';
  const trashCount = state.vaultItems.filter((i) => i && i.isDeleted).length;
  const empty = view === 'trash' && trashCount
    ? '<button type="button" class="px-1.5 rounded bg-rose-50 text-rose-600 hover:bg-rose-100" data-action="emptyTrashNow">清空</button>' : '';
  box.innerHTML = `<span class="truncate">${escapeHtml(spaceName)} · ${escapeHtml(viewName)}</span>${tag}<span class="shrink-0 text-[color:var(--text-muted)]">${count} 项</span>${empty}`;
}

// Everything that decides which rows are listed; a selection change with the same key only
// redraws the visible rows.
function listStateKey() {
  return [state.vaultItems, state.vaultItems.length, state.currentViewCategory, state.currentVaultFilter,
    state.vaultSearchKeyword, state.activeTagFilter, state.vaultSortMode];
}
let lastListKey = null;
const sameKey = (a, b) => !!a && !!b && a.length === b.length && a.every((v, i) => v === b[i]);

// Rows, summary and highlights only; the counts do not depend on the keyword or the selection.
function renderVaultRows() {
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
    const spaceName = state.currentVaultFilter === 'all' ? '全部' : spaceDisplayName(state.currentVaultFilter);
    box.innerHTML = emptyStateHtml(spaceName, liveItems().length > 0);
    return;
  }
  renderListWindow(true);
}

export function renderVaultList() {
  searchTextCache = new WeakMap();
  sortedBase = null;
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
        <i data-lucide="users" class="w-3.5 h-3.5"></i><span class="flex-1 text-left">家庭共享与紧急访问</span></button>`;
    renderLucideIcons(views);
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
        <div id="vaultListSummary" class="flex-1 min-w-0 flex items-center gap-1.5"></div>
        <button type="button" id="vaultSortButton" class="shrink-0 flex items-center gap-1 px-1.5 py-0.5 rounded hover:bg-[color:var(--bg-subtle-hover)]" data-action="toggleVaultSort" title="切换排序方式">
          <i data-lucide="arrow-up-down" class="w-3 h-3"></i><span id="vaultSortLabel"></span></button>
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
    btn.setAttribute('aria-current', on ? 'true' : 'false');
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

function renderDetail() {
  const fn = g('renderDetailPane');
  if (fn) fn();
}

// After an item change: counts in the space switcher and pills change too.
function refreshAllViews() {
  for (const name of ['updateVaultSwitcherUI', 'renderVaultCategoryPills']) {
    const fn = g(name);
    if (fn) { try { fn(); } catch { /* another area's view must not stop this one */ } }
  }
  renderVaultTypeFilters();
  renderVaultList();
  renderDetail();
}

// ---- selection and filters ----

export function selectVaultItem(id) {
  const previous = state.selectedItemId;
  state.selectedItemId = id || null;
  if (sameKey(lastListKey, listStateKey()) && listed.length) redrawRows([previous, state.selectedItemId]);
  else renderVaultRows();
  renderDetail();
  const fresh = g('getFreshExtensionBridgeStatus');
  if (fresh) Promise.resolve().then(fresh).catch(() => {});
}

export function deselectVaultItem() {
  state.selectedItemId = null;
  renderVaultRows();
  renderDetail();
}

export function filterVaultView(category) {
  if (category === 'identities') {
    const fn = g('setAppMode');
    if (fn) fn('identities');
    return;
  }
  state.currentViewCategory = category || 'all';
  if (category === 'audit') state.selectedItemId = null;
  refreshAllViews();
}

export function onVaultSearchInput(text) {
  state.vaultSearchKeyword = String(text ?? '').trim();
  const input = document.getElementById('vaultSearchInput');
  const hasText = !!(input ? input.value : text);
  document.getElementById('vaultSearchShortcutBadge')?.classList.toggle('hidden', hasText);
  document.getElementById('vaultSearchClearBtn')?.classList.toggle('hidden', !hasText);
  renderVaultRows();
}

export function clearVaultSearchInput() {
  const input = document.getElementById('vaultSearchInput');
  if (input) input.value = '';
  onVaultSearchInput('');
  if (input) input.focus();
}

export function toggleVaultSort() {
  const idx = VAULT_SORT_MODES.findIndex((m) => m.id === state.vaultSortMode);
  const next = VAULT_SORT_MODES[(idx + 1) % VAULT_SORT_MODES.length];
  state.vaultSortMode = next.id;
  try { localStorage.setItem(SORT_STORAGE_KEY, next.id); } catch { /* storage may be unavailable */ }
  renderVaultList();
  toast(`↕️ 排序已切换为：${next.label}`);
}

export function filterByTag(tag) {
  const t = String(tag ?? '');
  state.activeTagFilter = state.activeTagFilter === t ? '' : t;
  renderVaultList();
}

// ---- item actions ----

export function toggleItemFavorite(id) {
  const item = findItem(id);
  if (!item) return;
  item.isFavorite = !item.isFavorite;
  saveVault();
  renderVaultList();
  renderDetail();
}

const deepCopy = (v) => (v == null ? v : JSON.parse(JSON.stringify(v)));

export function duplicateVaultItem(id) {
  const idx = state.vaultItems.findIndex((i) => i && i.id === id);
  if (idx < 0) return null;
  const src = state.vaultItems[idx];
  const r = 100 + Math.floor(Math.random() * 900);
  const title = `${src.title || '凭据'} (副本)`;
  const copy = {
    id: `item-${Date.now()}-${r}`,
    type: src.type || 'login',
    title,
    vault: src.vault || '',
    isFavorite: !!src.isFavorite,
    totpDisabled: !!src.totpDisabled,
    fields: deepCopy(src.fields) || {},
    customFields: deepCopy(src.customFields) || [],
    tags: Array.isArray(src.tags) ? src.tags.slice() : [],
    passwordHistory: [],
    notes: src.notes || '',
    updatedAt: nowDisplayTime(),
  };
  state.vaultItems.splice(idx + 1, 0, copy);
  state.selectedItemId = copy.id;
  saveVault();
  refreshAllViews();
  toast(`📑 已克隆凭据副本「${title}」`);
  return copy;
}

function addTombstone(id) {
  const fn = g('addDesktopTombstone');
  if (fn) { try { fn(id); } catch { /* recorded by the persistence area */ } }
}

export async function deleteVaultItem(id) {
  const item = findItem(id);
  if (!item) return;
  if (!item.isDeleted) {
    item.isDeleted = true;
    item.deletedAt = new Date().toISOString();
    state.selectedItemId = null;
    saveVault();
    refreshAllViews();
    toast('🗑️ 已移入废纸篓，可在左侧「废纸篓」中随时还原');
    return;
  }
  const confirm = g('showAppConfirm') || showAppConfirm;
  const ok = await confirm(`确定要将「${item.title || ''}」从废纸篓中彻底物理销毁吗？`, {
    title: '彻底销毁凭据确认', subtitle: '此操作不可逆，将从本地加密库永久擦除', confirmText: '彻底销毁', isDanger: true,
  });
  if (!ok) return;
  const idx = state.vaultItems.findIndex((i) => i && i.id === id);
  if (idx >= 0) state.vaultItems.splice(idx, 1);
  addTombstone(id);
  state.selectedItemId = null;
  saveVault();
  refreshAllViews();
  toast('🔥 条目已彻底销毁');
}

export function restoreVaultItem(id) {
  const item = findItem(id);
  if (!item) return;
  item.isDeleted = false;
  delete item.deletedAt;
  saveVault();
  refreshAllViews();
  toast('♻️ 条目已从废纸篓成功还原！');
}

export async function emptyTrashNow() {
  const confirm = g('showAppConfirm') || showAppConfirm;
  const ok = await confirm('确定要永久清空废纸篓中的所有凭据吗？清空后无法恢复。', {
    title: '清空废纸篓确认', subtitle: '永久擦除所有已删除条目', confirmText: '立即清空', isDanger: true,
  });
  if (!ok) return;
  const trashed = state.vaultItems.filter((i) => i && i.isDeleted);
  for (const i of trashed) addTombstone(i.id);
  state.vaultItems = state.vaultItems.filter((i) => !(i && i.isDeleted));
  state.selectedItemId = null;
  saveVault();
  refreshAllViews();
  toast('🧹 废纸篓已清空');
}

function readStoredSortMode() {
  try {
    const v = localStorage.getItem(SORT_STORAGE_KEY);
    if (VAULT_SORT_MODES.some((m) => m.id === v)) return v;
  } catch { /* storage may be unavailable */ }
  return VAULT_SORT_MODES[0].id;
}

let scrollFrame = 0;
function onListScroll() {
  const close = g('closeAllVaultFloatingMenus');
  if (close) close();
  if (scrollFrame) return;
  scrollFrame = requestAnimationFrame(() => { scrollFrame = 0; renderListWindow(); });
}

export function init() {
  state.vaultSortMode = readStoredSortMode();
  // The list container scrolls; its scroll event does not bubble, so listen in the capture phase.
  document.addEventListener('scroll', (e) => { if (e.target && e.target.id === 'vaultList') onListScroll(); }, true);
  registerActions({
    selectVaultItem: (el) => selectVaultItem(el.dataset.itemId),
    deselectVaultItem: () => deselectVaultItem(),
    filterVaultView: (el) => filterVaultView(el.dataset.category),
    onVaultSearchInput: (el) => onVaultSearchInput(el.value),
    clearVaultSearchInput: () => clearVaultSearchInput(),
    toggleVaultSort: () => toggleVaultSort(),
    filterByTag: (el) => filterByTag(el.dataset.tag),
    showAllSpaces: () => callFeature('selectVaultFilter', 'all'),
    openFamilySharingPanel: () => callFeature('openDesktopFamilyPanel'),
    openCustomTypeCreateFromSidebar: () => callFeature('openCustomTypeCreatePrompt', false),
    openImportModalFromList: () => callFeature('openImportModal'),
    openExportModalFromList: () => callFeature('openVaultExportModal'),
    openShortcutGuideFromList: (el, e) => callFeature('toggleShortcutGuidePopover', e, el),
    clearTagFilter: () => { state.activeTagFilter = ''; renderVaultList(); },
    toggleItemFavorite: (el) => toggleItemFavorite(el.dataset.itemId),
    duplicateVaultItem: (el) => duplicateVaultItem(el.dataset.itemId),
    deleteVaultItem: (el) => deleteVaultItem(el.dataset.itemId),
    restoreVaultItem: (el) => restoreVaultItem(el.dataset.itemId),
    emptyTrashNow: () => emptyTrashNow(),
    copyItemQuickPart: (el, e) => copyItemQuickPart(el.dataset.itemId, el.dataset.part, el, e),
    launchItemFromRow: (el, e) => callFeature('launchWebsiteWithAutofill', el.dataset.itemId, 'smart', e),
  });
  document.addEventListener('keydown', (e) => {
    if (e.key === 'Escape' && e.target instanceof Element && e.target.id === 'vaultSearchInput') {
      e.preventDefault();
      e.stopImmediatePropagation();
      clearVaultSearchInput();
    }
  }, true);
  expose({
    VAULT_SORT_MODES, renderVaultList, renderVaultTypeFilters, getFilteredVaultItems, selectVaultItem,
    deselectVaultItem, filterVaultView, onVaultSearchInput, clearVaultSearchInput, toggleVaultSort, filterByTag,
    toggleItemFavorite, duplicateVaultItem, deleteVaultItem, restoreVaultItem, emptyTrashNow,
    getItemQuickCopyMeta, copyItemQuickPart, extractPrimaryPassword, extractPrimarySecretFieldKey,
    extractPrimaryUrl, extractPrimaryUsername, scrollVaultItemIntoView, highlightSearchHit,
  });
}
