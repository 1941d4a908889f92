// Vault document: items, identity presets and per-client extras, with times and tombstones.
import { bytesToHex, utf8Encode } from './encoding.js';
import { randomBytes } from './webcrypto.js';
import { parseTimestamp, isCanonicalTimestamp } from './time.js';

export const VAULT_FORMAT = 'quillet-vault';
export const VAULT_VERSION = 1;
export const TOMBSTONE_TTL_MS = 90 * 24 * 60 * 60 * 1000;
export const EPOCH_ISO = '1970-01-01T00:00:00.000Z';
export const MAX_PASSWORD_HISTORY = 3;
export const SAFE_ID_RE = /^[A-Za-z0-9_.:-]{1,96}$/;

const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
const isSafeId = (v) => typeof v === 'string' && SAFE_ID_RE.test(v);

export function nowIso() {
  return new Date().toISOString();
}

export function newId(prefix = 'item') {
  return `${prefix}_${Date.now().toString(36)}_${bytesToHex(randomBytes(6))}`;
}

const parseTime = parseTimestamp;

export function timestampOf(record) {
  const t = isObject(record) ? parseTime(record.updatedAt) : NaN;
  return Number.isFinite(t) ? t : 0;
}

function isoOr(v, fallback = EPOCH_ISO) {
  if (isCanonicalTimestamp(v)) return v;
  const t = parseTime(v);
  return Number.isFinite(t) ? new Date(t).toISOString() : fallback;
}

// Canonical JSON: sorted keys, no spaces; decides equality and ties between devices.
export function stableStringify(value) {
  if (value === undefined) return 'null';
  return canon(value) ?? 'null';
}

const quotedKeys = new Map();
function quoteKey(k) {
  let q = quotedKeys.get(k);
  if (q === undefined) {
    q = JSON.stringify(k);
    if (quotedKeys.size < 10000) quotedKeys.set(k, q);
  }
  return q;
}

// The fast way to the same text: the engine's JSON.stringify with the sorted list of every key
// in the value as its property list, which writes each object's keys in that order (array-index
// keys such as "42" included, which plain enumeration would put first). It is taken for plain
// JSON data only: a bigint, a toJSON method, an object with another prototype, or a "__proto__"
// key (which the property list would read through the prototype) send the value the slow way.
const OBJECT_PROTO = Object.prototype;
const hasOwn = (o, k) => Object.prototype.hasOwnProperty.call(o, k);

function collectKeys(v, keys) {
  if (v === null || typeof v !== 'object') return typeof v !== 'bigint';
  if (typeof v.toJSON === 'function') return false;
  if (Array.isArray(v)) {
    for (let i = 0; i < v.length; i++) if (!collectKeys(v[i], keys)) return false;
    return true;
  }
  const proto = Object.getPrototypeOf(v);
  if (proto !== OBJECT_PROTO && proto !== null) return false;
  for (const k in v) {
    if (!hasOwn(v, k)) continue;
    if (k === '__proto__') return false;
    keys.add(k);
    if (!collectKeys(v[k], keys)) return false;
  }
  return true;
}

function fastCanon(v) {
  const keys = new Set();
  if (!collectKeys(v, keys)) return null;
  return JSON.stringify(v, [...keys].sort());
}

function canon(v) {
  if (v !== null && typeof v === 'object') {
    const fast = fastCanon(v);
    if (fast !== null) return fast;
  }
  // The slow way, part by part (each part still tries the fast way).
  return slowCanon(v);
}

function slowCanon(v) {
  switch (typeof v) {
    case 'string':
      return JSON.stringify(v);
    case 'number':
    case 'boolean':
      return JSON.stringify(v);
    case 'undefined':
    case 'function':
    case 'symbol':
      return undefined;
    case 'bigint':
      return String(v);
    default:
      break;
  }
  if (v === null) return 'null';
  if (typeof v.toJSON === 'function') return canon(v.toJSON());
  if (Array.isArray(v)) {
    let out = '[';
    for (let i = 0; i < v.length; i++) {
      if (i) out += ',';
      const c = canon(v[i]);
      out += c === undefined ? 'null' : c;
    }
    return out + ']';
  }
  const keys = Object.keys(v).sort();
  let out = '{';
  let first = true;
  for (let i = 0; i < keys.length; i++) {
    const c = canon(v[keys[i]]);
    if (c === undefined) continue;
    out += (first ? '' : ',') + quoteKey(keys[i]) + ':' + c;
    first = false;
  }
  return out + '}';
}

// A record is a tombstone only when its `tombstone` is exactly true; every other value is a live
// record (normalisation drops such a key), so all clients agree on what is deleted.
export function isTombstone(record) {
  return isObject(record) && record.tombstone === true;
}

export function makeTombstone(id) {
  return { id, tombstone: true, updatedAt: nowIso() };
}

export function visible(list) {
  return (Array.isArray(list) ? list : []).filter((r) => isObject(r) && !isTombstone(r));
}

export function normalizePasswordHistory(list, maxCount) {
  let limit = Math.floor(Number(maxCount));
  if (typeof maxCount !== 'number' || !(limit > 0)) limit = MAX_PASSWORD_HISTORY;
  const out = [];
  const seen = new Set();
  for (const entry of Array.isArray(list) ? list : []) {
    if (out.length >= limit) break;
    let password = '';
    let changedAt = '';
    let notes = '';
    if (typeof entry === 'string') password = entry;
    else if (isObject(entry)) {
      if (typeof entry.password === 'string') password = entry.password;
      if (typeof entry.changedAt === 'string') changedAt = entry.changedAt;
      if (typeof entry.notes === 'string') notes = entry.notes;
    } else continue;
    if (!password || seen.has(password)) continue;
    seen.add(password);
    const rec = { password, changedAt };
    if (notes) rec.notes = notes;
    out.push(rec);
  }
  return out;
}

export function recordPasswordHistory(history, oldPassword, newPassword, changedAt, maxCount) {
  if (!oldPassword || oldPassword === newPassword) return normalizePasswordHistory(history, maxCount);
  const entry = { password: String(oldPassword), changedAt: changedAt || nowIso() };
  return normalizePasswordHistory([entry, ...(Array.isArray(history) ? history : [])], maxCount);
}

const FLAT_FIELDS = [
  ['username', ['username', 'email', 'account']],
  ['password', ['password']],
  ['url', ['url', 'website']],
  ['totpKey', ['totp', 'totpKey', 'otp']],
  ['notes', ['notes']],
];

function flatValue(raw, name, fieldNames) {
  if (typeof raw[name] === 'string') return raw[name];
  if (isObject(raw.fields)) {
    for (const f of fieldNames) {
      const v = raw.fields[f];
      if (typeof v === 'string' && v !== '') return v;
    }
  }
  const v = raw[name];
  return v === undefined || v === null ? '' : String(v);
}

function safeIdOf(v) {
  if (typeof v === 'number' && Number.isFinite(v)) v = String(v);
  return isSafeId(v) ? v : null;
}

// Records this module put in normal form. Normalising is idempotent, so such a record comes back
// as it is instead of as a copy: a save or a merge of an unchanged vault walks 10 000 records
// without copying them, and a record keeps its identity from one document to the next (records
// are never edited in place; an edit makes a new one).
const normalItems = new WeakSet();
const normal = (item) => {
  normalItems.add(item);
  return item;
};

// True when the normal form of `raw` would be a copy equal to it key for key and in the same
// key order: every key normalising sets is already there with the value it would get.
function inNormalForm(raw) {
  if (!isSafeId(raw.id) || 'tombstone' in raw || typeof raw.title !== 'string' || !isSafeId(raw.category)) return false;
  for (const [name] of FLAT_FIELDS) if (typeof raw[name] !== 'string') return false;
  if (Array.isArray(raw.passwordHistory) && !historyInNormalForm(raw.passwordHistory)) return false;
  const at = raw.updatedAt;
  return isCanonicalTimestamp(at);
}

function historyInNormalForm(list) {
  if (list.length > MAX_PASSWORD_HISTORY) return false;
  for (let i = 0; i < list.length; i++) {
    const e = list[i];
    if (!isObject(e) || typeof e.password !== 'string' || !e.password || typeof e.changedAt !== 'string') return false;
    const keys = Object.keys(e);
    const withNotes = keys.length === 3 && keys[2] === 'notes' && typeof e.notes === 'string' && e.notes !== '';
    if (keys[0] !== 'password' || keys[1] !== 'changedAt' || (keys.length !== 2 && !withNotes)) return false;
    for (let j = 0; j < i; j++) if (list[j].password === e.password) return false;
  }
  return true;
}

// `owned`: the caller hands `raw` over (a value it has just parsed and keeps no other way to),
// so a record already in normal form is taken as it is instead of copied.
export function normalizeItem(raw, owned = false) {
  if (!isObject(raw)) return undefined;
  if (normalItems.has(raw)) return raw;
  if (owned && Object.getPrototypeOf(raw) === Object.prototype && inNormalForm(raw)) return normal(raw);
  const id = safeIdOf(raw.id) ?? newId('item');
  if (raw.tombstone === true) return normal({ id, tombstone: true, updatedAt: isoOr(raw.updatedAt) });
  const item = { ...raw, id };
  // Only `true` marks a tombstone; any other value of the key means nothing and would read as
  // deleted to a client that tests it loosely.
  if ('tombstone' in item) delete item.tombstone;
  item.title = typeof raw.title === 'string' ? raw.title : raw.title == null ? '' : String(raw.title);
  for (const [name, fieldNames] of FLAT_FIELDS) item[name] = flatValue(raw, name, fieldNames);
  if (isSafeId(raw.category)) item.category = raw.category;
  else if (isSafeId(raw.type) && raw.type !== 'login') item.category = raw.type;
  else item.category = 'web';
  if (Array.isArray(raw.passwordHistory)) item.passwordHistory = normalizePasswordHistory(raw.passwordHistory, MAX_PASSWORD_HISTORY);
  item.updatedAt = isoOr(raw.updatedAt);
  return normal(item);
}

export function normalizeList(list, owned = false) {
  const out = [];
  const seen = new Set();
  for (const raw of Array.isArray(list) ? list : []) {
    let item = normalizeItem(raw, owned);
    if (!item) continue;
    if (seen.has(item.id)) item = normal({ ...item, id: newId('item') });
    seen.add(item.id);
    out.push(item);
  }
  return out;
}

export function normalizePresets(list) {
  const out = [];
  const seen = new Set();
  for (const raw of Array.isArray(list) ? list : []) {
    if (!isObject(raw)) continue;
    let id = safeIdOf(raw.id) ?? newId('idp');
    if (seen.has(id)) id = newId('idp');
    seen.add(id);
    const updatedAt = Number.isFinite(parseTime(raw.updatedAt)) ? raw.updatedAt : EPOCH_ISO;
    if (raw.tombstone === true) out.push({ id, tombstone: true, updatedAt });
    else {
      const rec = { ...raw, id, updatedAt };
      delete rec.tombstone;
      out.push(rec);
    }
  }
  return out;
}

// Same value, same id on every client: derived from the lower-cased value.
export function identityPresetId(type, value) {
  return `idp_${type}_${bytesToHex(utf8Encode(String(value).toLowerCase())).slice(0, 80)}`;
}

export function createVaultDocument(items, identityPresets, extras) {
  return {
    format: VAULT_FORMAT,
    version: VAULT_VERSION,
    updatedAt: nowIso(),
    items: normalizeList(items),
    identityPresets: normalizePresets(identityPresets),
    extras: isObject(extras) ? extras : {},
  };
}

// `options.owned`: `plain` is the caller's to give away (freshly parsed, held nowhere else), so
// its records already in normal form become the document's records without a copy.
export function readVaultDocument(plain, options = {}) {
  const owned = options?.owned === true;
  if (Array.isArray(plain)) {
    return { format: VAULT_FORMAT, version: VAULT_VERSION, updatedAt: nowIso(), items: normalizeList(plain, owned), identityPresets: [], extras: {} };
  }
  if (!isObject(plain)) throw new Error('保险箱内容格式无法识别');
  if (!Array.isArray(plain.items)) throw new Error('保险箱内容缺少 items');
  return {
    format: VAULT_FORMAT,
    version: VAULT_VERSION,
    updatedAt: Number.isFinite(parseTime(plain.updatedAt)) ? plain.updatedAt : nowIso(),
    items: normalizeList(plain.items, owned),
    identityPresets: normalizePresets(plain.identityPresets),
    extras: isObject(plain.extras) ? plain.extras : {},
  };
}
