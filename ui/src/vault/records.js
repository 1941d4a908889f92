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
const hasOwn = (o, k) => Object.prototype.hasOwnProperty.call(o, k);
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


// A deep copy of an item's data, kept beside its stamp to tell later whether the item changed
// (edits change items in place). Strings are shared, so it costs the objects only, far less
// than the item's JSON text, and comparing it needs no text at all.
export function snapshotItem(v) {
  if (Array.isArray(v)) return v.map(snapshotItem);
  if (v === null || typeof v !== 'object') return v;
  /** @type {Record<string, any>} */
  const out = {};
  for (const k in v) {
    if (!hasOwn(v, k)) continue;
    // A "__proto__" key from a document must stay an ordinary key.
    if (k === '__proto__') Object.defineProperty(out, k, { value: snapshotItem(v[k]), enumerable: true, writable: true, configurable: true });
    else out[k] = snapshotItem(v[k]);
  }
  return out;
}

// True when the item still holds the data of its snapshot; its display time does not count.
// The vault core's comparison (the merge uses the same): equal as JSON data, key order free.
export function sameItemData(item, snap) {
  return isObject(snap) && core().surelySame(item, snap, 'updatedAt');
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

// Keys the conversion sets itself; the others are copied as they come.
const SET_KEYS = new Set(['type', 'fields', 'vault', 'notes', 'updatedAt']);
// Bit of each flat field, to mark the ones that moved into `fields` without a set per record.
const FLAT_BITS = new Map(FLAT_FIELDS.map(([flat], i) => [flat, 1 << i]));

// The field keys of each item type, gathered once per type for one read of many records (its
// type index), since types can change between reads.
/** @type {WeakMap<Map<string, any>, Map<string, Set<string>>>} */
const typeFieldKeys = new WeakMap();
function fieldKeysOf(def) {
  return new Set((def && Array.isArray(def.fields) ? def.fields : []).map((f) => f.key));
}
function indexedFieldKeys(typeIndex, type) {
  let byType = typeFieldKeys.get(typeIndex);
  if (!byType) typeFieldKeys.set(typeIndex, (byType = new Map()));
  let keys = byType.get(type);
  if (!keys) byType.set(type, (keys = fieldKeysOf(typeIndex.get(type))));
  return keys;
}

// One pass over the record's keys builds the item in the record's key order, leaving out the
// flat fields that move into `fields`: no key is added and deleted again, so 10 000 items read
// at unlock share a few shapes instead of each becoming a slower dictionary object. Nested
// values are copied: the record stays untouched as the stamp's source, and the item's own lists
// and field map can be edited in place.
export function vaultRecordToDesktopItem(record, typeIndex = null) {
  const type = (typeIndex ? typeIndex.has(record.type) : isKnownItemType(record.type)) ? record.type : typeFromCategory(record.category);
  const fields = isObject(record.fields) ? snapshotItem(record.fields) : {};
  const defKeys = typeIndex ? indexedFieldKeys(typeIndex, type) : fieldKeysOf(getItemTypeDef(type));
  let moved = 0;
  for (let i = 0; i < FLAT_FIELDS.length; i++) {
    const keys = FLAT_FIELDS[i][1];
    const value = record[FLAT_FIELDS[i][0]];
    if (typeof value !== 'string') continue;
    const k = feedingKey(fields, keys);
    if (k) fields[k] = value;
    else if (value !== '' && defKeys.has(keys[0])) fields[keys[0]] = value;
    else continue;
    moved |= 1 << i;
  }
  /** @type {Record<string, any>} */
  const item = {};
  for (const k in record) {
    if (!hasOwn(record, k)) continue;
    if (moved && (moved & (FLAT_BITS.get(k) || 0))) continue;
    let v = SET_KEYS.has(k) ? undefined : record[k];
    if (v && typeof v === 'object') v = snapshotItem(v);
    // A "__proto__" key from a document must stay an ordinary key.
    if (k === '__proto__') Object.defineProperty(item, k, { value: v, enumerable: true, writable: true, configurable: true });
    else item[k] = v;
  }
  item.type = type;
  item.fields = fields;
  item.vault = normalizeVaultCategoryId(record.vault, record.space);
  item.notes = typeof record.notes === 'string' ? record.notes : '';
  const t = typeof record.updatedAt === 'string' ? core().parseTimestamp(record.updatedAt) : NaN;
  item.updatedAt = Number.isFinite(t) ? displayTimeOf(t) : formatLocalDateTime();
  return item;
}

const MOVED_KEYS = ['', '', '', ''];
const MOVED_VALUES = ['', '', '', ''];

// True when the item still holds the data `vaultRecordToDesktopItem(record, typeIndex)` would
// give it, its display time aside: the same test as against a snapshot of that conversion,
// without building one, so an item read from a document needs no copy kept beside its record.
export function sameItemAsRecord(item, record, typeIndex = null) {
  if (!isObject(item) || !isObject(record)) return false;
  const type = (typeIndex ? typeIndex.has(record.type) : isKnownItemType(record.type)) ? record.type : typeFromCategory(record.category);
  if (item.type !== type) return false;
  if (item.vault !== normalizeVaultCategoryId(record.vault, record.space)) return false;
  if (item.notes !== (typeof record.notes === 'string' ? record.notes : '')) return false;
  const src = isObject(record.fields) ? record.fields : null;
  const same = core().surelySame;
  const f = item.fields;
  if (!isObject(f)) return false;
  // The field each flat value moves into (the key groups of the flat fields do not overlap, so
  // each is found in the record's own fields as the conversion finds it).
  const defKeys = typeIndex ? indexedFieldKeys(typeIndex, type) : fieldKeysOf(getItemTypeDef(type));
  // Reused lists, not a map per item: a save runs this for every item read.
  const movedKeys = MOVED_KEYS;
  const movedValues = MOVED_VALUES;
  let movedCount = 0;
  let moved = 0;
  for (let i = 0; i < FLAT_FIELDS.length; i++) {
    const keys = FLAT_FIELDS[i][1];
    const value = record[FLAT_FIELDS[i][0]];
    if (typeof value !== 'string') continue;
    let k = feedingKey(src, keys);
    if (!k && value !== '' && defKeys.has(keys[0])) k = keys[0];
    if (!k) continue;
    movedKeys[movedCount] = k;
    movedValues[movedCount++] = value;
    moved |= 1 << i;
  }
  const movedAt = (k) => {
    for (let j = 0; j < movedCount; j++) if (movedKeys[j] === k) return j;
    return -1;
  };
  // Own keys by for-in: a save runs this for every item, and a list of keys per object was
  // garbage left behind by each.
  let n = 0;
  for (const k in f) {
    if (!hasOwn(f, k)) continue;
    const v = f[k];
    if (v === undefined) continue;
    n++;
    const j = movedAt(k);
    const want = j >= 0 ? movedValues[j] : src && hasOwn(src, k) ? src[k] : undefined;
    if (want === undefined || !same(v, want)) return false;
  }
  let want = movedCount;
  if (src) for (const k in src) if (hasOwn(src, k) && src[k] !== undefined && movedAt(k) < 0) want++;
  if (n !== want) return false;
  // The other keys come from the record as they are.
  n = 0;
  for (const k in item) {
    if (!hasOwn(item, k)) continue;
    const v = item[k];
    if (k === 'updatedAt' || v === undefined) continue;
    n++;
    if (k === 'type' || k === 'fields' || k === 'vault' || k === 'notes') continue;
    if (moved & (FLAT_BITS.get(k) || 0)) return false;
    if (SET_KEYS.has(k) || !hasOwn(record, k) || record[k] === undefined || !same(v, record[k])) return false;
  }
  want = 4;
  for (const k in record) {
    if (!hasOwn(record, k)) continue;
    if (SET_KEYS.has(k) || (moved & (FLAT_BITS.get(k) || 0))) continue;
    if (record[k] !== undefined) want++;
  }
  return n === want;
}

// Items read together share many display minutes (imports, merges, bulk edits) and a local time
// costs a time zone look-up, so one read keeps the minutes it has formatted, until its task
// ends. Local offsets are whole minutes since well before 1980, so every instant of one UTC
// minute shows the same local minute.
const SAFE_MINUTES_FROM = Date.UTC(1980, 0, 1);
/** @type {Map<number, string>} */
let displayMinutes = new Map();
function displayTimeOf(t) {
  if (t < SAFE_MINUTES_FROM) return formatLocalDateTime(new Date(t));
  const minute = Math.floor(t / 60000);
  let text = displayMinutes.get(minute);
  if (text === undefined) {
    text = formatLocalDateTime(new Date(t));
    if (!displayMinutes.size) setTimeout(() => { displayMinutes = new Map(); }, 0);
    displayMinutes.set(minute, text);
  }
  return text;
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
