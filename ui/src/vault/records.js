// @ts-check
// Record conversion: the page's typed desktop items ↔ the flat item records every client
// shares, and the tombstones of deleted items.
import { normalizeVaultCategoryId } from './spaces.js';
import { isKnownItemType, getItemTypeDef } from './item-types.js';
import { formatLocalDateTime, parseLocalDateTime } from '../app/dom.js';
import { state } from '../app/state.js';
import { isObject } from '../app/util.js';

export const EPOCH_ISO = '1970-01-01T00:00:00.000Z';
export const ENVELOPE_KEY = 'tarnwick_vault_envelope';
export const OPS_TYPES = ['database', 'server', 'ssh-key', 'api-credential', 'switch', 'firewall'];

// Flat field of the shared item form ← desktop field keys, in order of preference.
/** @type {[string, string[]][]} */
const FLAT_FIELDS = [
  ['username', ['username', 'email', 'user']],
  ['password', ['password']],
  ['url', ['url', 'website']],
  ['totpKey', ['totp', 'totpKey']],
];

export const core = () => globalThis.QuilletCore || {};
export const nowIso = () => new Date().toISOString();

export function lsGet(key) {
  try { return localStorage.getItem(key); } catch { return null; }
}
export function lsRemove(key) {
  try { localStorage.removeItem(key); } catch { /* ignored */ }
}

// Items refer to spaces in their normalised form.
export function normalizeSpaceId(item) {
  return normalizeVaultCategoryId(item?.vault, item?.space);
}

// --- Item conversion ------------------------------------------------------------------

function feedingKey(fields, keys) {
  if (!isObject(fields)) return null;
  for (const k of keys) if (typeof fields[k] === 'string' && fields[k] !== '') return k;
  for (const k of keys) if (Object.prototype.hasOwnProperty.call(fields, k)) return k;
  return null;
}

export function typeFromCategory(category) {
  if (!category || category === 'web') return 'login';
  return isKnownItemType(category) ? category : 'login';
}

// Content hash of a desktop item: its JSON text without `updatedAt`.
export function itemHash(item) {
  const { updatedAt, ...rest } = item;
  return JSON.stringify(rest);
}

const hasOwn = (o, k) => Object.prototype.hasOwnProperty.call(o, k);

// A deep copy of an item's data, kept beside its stamp to tell later whether the item changed
// (edits change items in place). Strings are shared, so it costs the objects only, far less
// than the item's JSON text, and comparing it needs no text at all.
export function snapshotItem(v) {
  if (Array.isArray(v)) return v.map(snapshotItem);
  if (v === null || typeof v !== 'object') return v;
  /** @type {Record<string, any>} */
  const out = {};
  for (const k of Object.keys(v)) {
    // A "__proto__" key from a document must stay an ordinary key.
    if (k === '__proto__') Object.defineProperty(out, k, { value: snapshotItem(v[k]), enumerable: true, writable: true, configurable: true });
    else out[k] = snapshotItem(v[k]);
  }
  return out;
}

function sameData(a, b) {
  if (a === b) return true;
  if (typeof a !== 'object' || typeof b !== 'object' || a === null || b === null) return false;
  const arr = Array.isArray(a);
  if (arr !== Array.isArray(b)) return false;
  if (arr) {
    if (a.length !== b.length) return false;
    for (let i = 0; i < a.length; i++) if (!sameData(a[i], b[i])) return false;
    return true;
  }
  return sameKeys(a, b, '');
}

// Equal key by key in any order, an undefined value counting as absent (as in the JSON text).
function sameKeys(a, b, skip) {
  let n = 0;
  for (const k of Object.keys(a)) {
    const v = a[k];
    if (k === skip || v === undefined) continue;
    n++;
    if (!hasOwn(b, k) || !sameData(v, b[k])) return false;
  }
  for (const k of Object.keys(b)) if (k !== skip && b[k] !== undefined) n--;
  return n === 0;
}

// True when the item still holds the data of its snapshot; its display time does not count.
export function sameItemData(item, snap) {
  return isObject(snap) && sameKeys(item, snap, 'updatedAt');
}

export function convertWithHash(hashText, item, iso) {
  const rec = JSON.parse(hashText);
  const type = typeof item.type === 'string' && item.type ? item.type : 'login';
  rec.type = type;
  rec.category = typeof item.category === 'string' && typeFromCategory(item.category) === type
    ? item.category : (type === 'login' ? 'web' : type);
  for (const [flat, keys] of FLAT_FIELDS) {
    const k = feedingKey(item.fields, keys);
    rec[flat] = k ? String(item.fields[k] ?? '') : (typeof item[flat] === 'string' ? item[flat] : '');
  }
  rec.title = typeof item.title === 'string' ? item.title : (item.title == null ? '' : String(item.title));
  rec.vault = normalizeSpaceId(item);
  rec.notes = typeof item.notes === 'string' ? item.notes : '';
  rec.updatedAt = iso;
  return rec;
}

export function desktopItemToVaultRecord(item, iso = nowIso()) {
  return convertWithHash(itemHash(item), item, iso);
}

// Nested values are copied one level deep: the record stays untouched as the stamp's
// source, and the item's own lists and field map can be edited in place.
function copyRecord(record) {
  const item = { ...record };
  for (const k of Object.keys(item)) {
    const v = item[k];
    if (v && typeof v === 'object') item[k] = snapshotItem(v);
  }
  return item;
}

export function vaultRecordToDesktopItem(record, typeIndex = null) {
  const item = copyRecord(record);
  const known = (id) => (typeIndex ? typeIndex.has(id) : isKnownItemType(id));
  item.type = known(record.type) ? record.type : typeFromCategory(record.category);
  item.fields = isObject(item.fields) ? item.fields : {};
  const def = typeIndex ? typeIndex.get(item.type) : getItemTypeDef(item.type);
  const defFields = def ? def.fields : [];
  for (const [flat, keys] of FLAT_FIELDS) {
    if (typeof item[flat] !== 'string') continue;
    const k = feedingKey(item.fields, keys);
    if (k) {
      item.fields[k] = item[flat];
      delete item[flat];
    } else if (item[flat] !== '' && defFields.some((f) => f.key === keys[0])) {
      item.fields[keys[0]] = item[flat];
      delete item[flat];
    }
  }
  item.vault = normalizeSpaceId(item);
  item.notes = typeof item.notes === 'string' ? item.notes : '';
  const t = typeof record.updatedAt === 'string' ? core().parseTimestamp(record.updatedAt) : NaN;
  item.updatedAt = Number.isFinite(t) ? formatLocalDateTime(new Date(t)) : formatLocalDateTime();
  return item;
}

// Desktop display time → ISO, for stamping legacy items at migration.
export function localToIso(text) {
  const d = parseLocalDateTime(text);
  return Number.isFinite(d.getTime()) ? d.toISOString() : nowIso();
}

// --- Tombstones -----------------------------------------------------------------------

export function addDesktopTombstone(itemId) {
  if (!itemId) return;
  const stone = core().makeTombstone ? core().makeTombstone(String(itemId)) : { id: String(itemId), tombstone: true, updatedAt: nowIso() };
  state.desktopTombstones = [...state.desktopTombstones.filter((t) => t.id !== stone.id), stone];
  delete state.desktopItemStamps[itemId];
}
