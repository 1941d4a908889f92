// @ts-check
// The list pipeline: space, view, tag and search filters and the sort. The audit view lists the
// items with open findings; the caller runs the audit and hands their ids in.
import { customFieldList, getAllTypes, itemSpaceId } from './items.js';
import { state } from '../app/state.js';
import { escapeHtml } from '../app/dom.js';

/** The ids of the items an audit report has open findings for. */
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
  // One text built part by part and lower-cased once, with no lists per item (a search builds
  // this for every item of the vault). The separator is neither a letter nor ignored by case
  // mapping, so lower-casing the whole gives what lower-casing each part would.
  let all = joinPart(joinPart(null, item.title), item.notes);
  if (Array.isArray(item.tags)) for (const t of item.tags) all = joinPart(all, t);
  const f = item.fields || {};
  for (const k in f) all = joinPart(all, f[k]);
  for (const c of customFieldList(item)) all = joinPart(all, `${c.label ?? ''} ${c.value ?? ''}`);
  text = all === null ? '' : all.toLowerCase();
  searchTextCache.set(item, text);
  return text;
}

/** @param {string | null} all @param {unknown} part */
function joinPart(all, part) {
  if (part == null) return all;
  return all === null ? String(part) : `${all}\u0000${String(part)}`;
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

// Results by keyword for the current base and filters: a keyword typed on from a shorter one
// filters that one's result instead of the whole vault, and erasing finds its result kept.
/** @type {any[] | null} */
let resultsKey = null;
/** @type {Map<string, any[]>} */
let resultsByKeyword = new Map();
const KEPT_RESULTS = 32;

/** @param {Set<string> | null} [auditIds] items with open findings, for the audit view */
export function filterVaultItems(auditIds = null) {
  const view = state.currentViewCategory || 'all';
  const spaceFilter = state.currentVaultFilter || 'all';
  const kw = String(state.vaultSearchKeyword || '').trim().toLowerCase();
  const tag = state.activeTagFilter || '';
  const base = sortedVaultItems();
  const key = [base, view, spaceFilter, tag, auditIds];
  if (!sameKey(resultsKey, key)) {
    resultsKey = key;
    resultsByKeyword = new Map();
  }
  const kept = resultsByKeyword.get(kw);
  if (kept) return kept.slice();
  let from = base;
  let fromKw = null;
  for (const [k, list] of resultsByKeyword) {
    if (kw.startsWith(k) && (fromKw === null || k.length > fromKw.length)) {
      from = list;
      fromKw = k;
    }
  }
  const out = filterList(from, { view, spaceFilter, kw, tag, auditIds });
  if (resultsByKeyword.size >= KEPT_RESULTS) resultsByKeyword.delete(resultsByKeyword.keys().next().value);
  resultsByKeyword.set(kw, out);
  return out.slice();
}

/**
 * @param {any[]} list
 * @param {{ view: string, spaceFilter: string, kw: string, tag: string, auditIds: Set<string> | null }} f
 */
function filterList(list, { view, spaceFilter, kw, tag, auditIds }) {
  return list.filter((item) => {
    if (!item) return false;
    if (view === 'trash' ? !item.isDeleted : item.isDeleted) return false;
    if (spaceFilter !== 'all' && itemSpaceId(item) !== spaceFilter) return false;
    if (view === 'favorites') { if (!item.isFavorite) return false; }
    else if (view === 'audit') { if (!auditIds || !auditIds.has(item.id)) return false; }
    else if (view !== 'all' && view !== 'trash' && item.type !== view) return false;
    if (tag) {
      const own = Array.isArray(item.tags) && item.tags.includes(tag);
      if (!own && !(AUTO_TAGS[tag] && AUTO_TAGS[tag](item))) return false;
    }
    if (kw && !matchesKeyword(item, kw)) return false;
    return true;
  });
}

export const sameKey = (a, b) => !!a && !!b && a.length === b.length && a.every((v, i) => v === b[i]);

// Tags every item carries by its space or type, offered beside the user's own.
export const AUTO_TAGS = {
  '生产': (item) => itemSpaceId(item) === 'ops',
  '数据库': (item) => item.type === 'database',
  '个人': (item) => itemSpaceId(item) === 'personal',
  '金融': (item) => item.type === 'credit-card' || item.type === 'crypto-wallet' || itemSpaceId(item) === 'finance',
};

// A change of items or filters starts the search texts and the sorted base afresh.
export function resetListCaches() {
  searchTextCache = new WeakMap();
  sortedBase = null;
  resultsKey = null;
  resultsByKeyword = new Map();
}

// The text with each occurrence of the search words marked (the list and the identity centre).
export function highlightSearchHit(text, keyword = state.vaultSearchKeyword) {
  const safe = escapeHtml(text);
  const kw = String(keyword || '').trim();
  if (!kw) return safe;
  // Every special character is escaped, so the pattern is always valid.
  const pattern = escapeHtml(kw).replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
  return safe.replace(new RegExp(pattern, 'gi'), (m) => `<mark class="bg-amber-200 text-inherit rounded px-0.5">${m}</mark>`);
}
