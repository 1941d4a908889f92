// Identity presets (frequent e-mails, phones, user names): the lists' invariants, merging,
// their document records and tombstones, and absorption from saved items.
import { expose } from '../app/expose.js';
import { state } from '../app/state.js';
import { showToast } from '../app/toast.js';
import { getSpaceDisplayName } from './spaces.js';
import { core, isObject } from '../app/util.js';
import { readStored, writeStored } from '../app/storage.js';

export const DESKTOP_IDENTITY_EPOCH_ISO = '1970-01-01T00:00:00.000Z';
export const IDENTITY_LISTS = ['emails', 'phones', 'usernames'];
const RECORD_TYPE = { emails: 'email', phones: 'phone', usernames: 'username' };
const LIST_OF_TYPE = { email: 'emails', phone: 'phones', username: 'usernames' };
const ID_PREFIX = { emails: 'id_em', phones: 'id_ph', usernames: 'id_un' };
export const AUTO_ABSORB_KEY = 'tarnwick_auto_absorb_identity';
export const HARVEST_FLAG_KEY = 'tarnwick_identity_harvested_v1';

function utf8Hex(text) {
  let hex = '';
  for (const b of new TextEncoder().encode(text)) hex += b.toString(16).padStart(2, '0');
  return hex;
}


function isoOrEpoch(v) {
  if (typeof v !== 'string' && typeof v !== 'number') return DESKTOP_IDENTITY_EPOCH_ISO;
  if (typeof v === 'string' && !v.trim()) return DESKTOP_IDENTITY_EPOCH_ISO;
  // The vault core's reading, so every engine stamps the same instant.
  const t = core().parseTimestamp(v);
  return Number.isFinite(t) ? new Date(t).toISOString() : DESKTOP_IDENTITY_EPOCH_ISO;
}

function normalizeList(list, name, now) {
  const out = [];
  const seen = new Set();
  (Array.isArray(list) ? list : []).forEach((raw, i) => {
    const obj = isObject(raw) ? raw : { value: raw };
    if (!isObject(raw) && typeof raw !== 'string') return;
    const value = String(obj.value ?? '').trim();
    if (!value) return;
    const low = value.toLowerCase();
    if (seen.has(low)) return;
    seen.add(low);
    out.push({
      id: typeof obj.id === 'string' && obj.id ? obj.id : `${ID_PREFIX[name]}_${now}_${i}`,
      value,
      label: String(obj.label ?? '').trim().slice(0, 80),
      isDefault: !!obj.isDefault,
      updatedAt: isoOrEpoch(obj.updatedAt),
    });
  });
  settleDefault(out);
  return out;
}

// Exactly one default in a non-empty list: the latest-stamped of several (earliest on a tie).
function settleDefault(list) {
  if (!list.length) return;
  const defaults = list.filter((e) => e.isDefault);
  if (!defaults.length) {
    list[0].isDefault = true;
    return;
  }
  let keep = defaults[0];
  for (const e of defaults) if (core().parseTimestamp(e.updatedAt) > core().parseTimestamp(keep.updatedAt)) keep = e;
  for (const e of list) e.isDefault = e === keep;
}

export function normalizeDesktopIdentityPresets(raw) {
  const now = Date.now();
  const src = isObject(raw) ? raw : {};
  return {
    emails: normalizeList(src.emails, 'emails', now),
    phones: normalizeList(src.phones, 'phones', now),
    usernames: normalizeList(src.usernames, 'usernames', now),
  };
}

export function mergeDesktopIdentityPresets(base, incoming) {
  const a = normalizeDesktopIdentityPresets(base);
  const b = normalizeDesktopIdentityPresets(incoming);
  const out = {};
  const now = Date.now();
  for (const name of IDENTITY_LISTS) {
    const list = a[name].map((e) => ({ ...e }));
    const index = new Map(list.map((e) => [e.value.toLowerCase(), e]));
    b[name].forEach((inc, i) => {
      const cur = index.get(inc.value.toLowerCase());
      if (cur) {
        if (core().parseTimestamp(inc.updatedAt) > core().parseTimestamp(cur.updatedAt)) {
          cur.label = inc.label || '';
          cur.isDefault = cur.isDefault || inc.isDefault;
          cur.updatedAt = inc.updatedAt;
        } else {
          if (!cur.label && inc.label) cur.label = inc.label;
          if (!cur.updatedAt || cur.updatedAt === DESKTOP_IDENTITY_EPOCH_ISO) cur.updatedAt = inc.updatedAt;
        }
      } else {
        const e = { id: inc.id || `${ID_PREFIX[name]}_${now}_${i}`, value: inc.value, label: inc.label || '', isDefault: false, updatedAt: inc.updatedAt };
        list.push(e);
        index.set(e.value.toLowerCase(), e);
      }
    });
    out[name] = list;
  }
  return normalizeDesktopIdentityPresets(out);
}

export function getDesktopIdentityPresetsTotal() {
  const p = state.identityPresets || {};
  return IDENTITY_LISTS.reduce((n, k) => n + (Array.isArray(p[k]) ? p[k].length : 0), 0);
}

// --- Document records -----------------------------------------------------------------

export function desktopPresetRecordId(type, value) {
  return `idp_${type}_${utf8Hex(String(value).toLowerCase()).slice(0, 80)}`;
}

export function identityPresetsToRecords(presets) {
  const p = isObject(presets) ? presets : {};
  const out = [];
  for (const name of IDENTITY_LISTS) {
    const type = RECORD_TYPE[name];
    for (const e of Array.isArray(p[name]) ? p[name] : []) {
      if (!isObject(e) || !String(e.value ?? '').trim()) continue;
      out.push({
        id: desktopPresetRecordId(type, e.value), type, value: e.value, label: e.label || '',
        isDefault: !!e.isDefault, updatedAt: isoOrEpoch(e.updatedAt),
      });
    }
  }
  return out;
}

export function identityPresetsFromRecords(records) {
  const lists = { emails: [], phones: [], usernames: [] };
  for (const r of Array.isArray(records) ? records : []) {
    if (!isObject(r) || core().isTombstone(r)) continue;
    const name = LIST_OF_TYPE[r.type];
    if (!name || typeof r.value !== 'string' || !r.value.trim()) continue;
    lists[name].push({ id: r.id, value: r.value, label: r.label, isDefault: r.isDefault, updatedAt: isoOrEpoch(r.updatedAt) });
  }
  return normalizeDesktopIdentityPresets(lists);
}

export function recordDesktopPresetTombstone(listName, oldValue, at) {
  const type = RECORD_TYPE[listName];
  const value = String(oldValue ?? '').trim();
  if (!type || !value) return null;
  const id = desktopPresetRecordId(type, value);
  const stone = { id, tombstone: true, updatedAt: isoOrEpoch(at ?? new Date().toISOString()) };
  state.desktopPresetTombstones = [...(state.desktopPresetTombstones || []).filter((t) => t.id !== id), stone];
  return stone;
}

// --- Absorption -----------------------------------------------------------------------

export function isDesktopAutoAbsorbIdentityEnabled() {
  return readStored(AUTO_ABSORB_KEY) !== '0';
}

export function isDesktopIdentityHarvested() {
  return readStored(HARVEST_FLAG_KEY) === '1';
}

export function markDesktopIdentityHarvested() {
  writeStored(HARVEST_FLAG_KEY, '1');
}

function spaceLabelOf(item) {
  const id = item?.vault || item?.space || '';
  return getSpaceDisplayName(id);
}

// A scan of many items at once (an import, a sync, the harvest, an unlock) collects only the
// values most used across them: per kind the BULK_PER_KIND values found in the most items (on a
// tie the one seen first), of which those not yet in the lists are added. A 3 000-row import of
// distinct accounts thus adds at most a handful of entries, and scanning the same items again
// adds nothing. One item (a save in the editor) is collected whole: that is the user's own entry.
export const BULK_PER_KIND = 5;

function mostUsedOf(items, extract) {
  const counts = { emails: new Map(), phones: new Map(), usernames: new Map() };
  for (const item of items) {
    let found;
    try {
      found = extract(item, spaceLabelOf(item));
    } catch {
      continue;
    }
    for (const e of Array.isArray(found) ? found : []) {
      const byValue = counts[e.category];
      if (!byValue) continue;
      const key = e.value.toLowerCase();
      const cur = byValue.get(key);
      if (cur) cur.n += 1;
      else byValue.set(key, { n: 1, order: byValue.size, value: e.value, label: e.label, type: e.type });
    }
  }
  const picked = [];
  for (const name of IDENTITY_LISTS) {
    const top = [...counts[name].values()].sort((a, b) => b.n - a.n || a.order - b.order).slice(0, BULK_PER_KIND);
    // Each value as a one-field item carrying its label, so the vault core classifies and adds it
    // exactly as it would from the item it came from.
    for (const t of top) picked.push({ username: t.value, title: t.label, __label: t.label });
  }
  return picked;
}

export function autoAbsorbDesktopIdentities(itemOrItems, options = {}) {
  const none = { added: 0, changed: false };
  if (!options.force && !isDesktopAutoAbsorbIdentityEnabled()) return none;
  const absorb = globalThis.QuilletCore?.absorbIdentities;
  if (typeof absorb !== 'function') return none;
  let items = Array.isArray(itemOrItems) ? itemOrItems : (itemOrItems ? [itemOrItems] : []);
  if (!items.length) return none;
  let label = spaceLabelOf;
  const extract = globalThis.QuilletCore?.extractIdentitiesFromItem;
  if (items.length > 1 && typeof extract === 'function') {
    items = mostUsedOf(items, extract);
    label = (it) => it.__label || '';
  }
  let r;
  try {
    r = absorb(state.identityPresets, items, label);
  } catch {
    // Collecting identities is a convenience: odd field data must never stop the save it rides on.
    return none;
  }
  const n = Number(r?.addedCount ?? r?.added ?? 0);
  if (!(n > 0)) return none;
  state.identityPresets = normalizeDesktopIdentityPresets(r.presets);
  if (!options.silent) showToast(`🪄 已从密码凭据自动提取归类 ${n} 项常用身份`);
  return { added: n, changed: true };
}

export function initPresets() {
  expose({
    DESKTOP_IDENTITY_EPOCH_ISO, normalizeDesktopIdentityPresets, mergeDesktopIdentityPresets,
    getDesktopIdentityPresetsTotal, recordDesktopPresetTombstone, isDesktopAutoAbsorbIdentityEnabled,
    autoAbsorbDesktopIdentities, identityPresetsToRecords,
    identityPresetsFromRecords, isDesktopIdentityHarvested, markDesktopIdentityHarvested,
  });
}
