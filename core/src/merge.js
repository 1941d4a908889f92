// Merging two copies of a vault document: deterministic and symmetric, so that two devices that
// merge each other's copy settle on the same content.
import { stableStringify, timestampOf, makeTombstone, isTombstone, nowIso, normalizePasswordHistory, SAFE_ID_RE, TOMBSTONE_TTL_MS, VAULT_FORMAT, VAULT_VERSION, MAX_PASSWORD_HISTORY } from './document.js';
import { bytesToHex, utf8Encode } from './encoding.js';
import { subtle } from './webcrypto.js';
import { parseTimestamp } from './time.js';

const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
const has = (obj, key) => Object.prototype.hasOwnProperty.call(obj, key);
// Keys come from documents: "__proto__" must stay an ordinary key.
const put = (obj, key, value) => Object.defineProperty(obj, key, { value, enumerable: true, writable: true, configurable: true });

// True only when the two values certainly have the same canonical text: plain JSON data equal
// key by key (in any key order; absent and undefined alike). Anything unusual answers false,
// which only means "compare the texts". `skip` names one top-level key left out (the page's
// check whether an item still holds its saved data ignores its display time).
export function surelySame(a, b, skip) {
  if (a === b) return true;
  if (typeof a !== 'object' || typeof b !== 'object' || a === null || b === null) return false;
  if (typeof a.toJSON === 'function' || typeof b.toJSON === 'function') return false;
  const arr = Array.isArray(a);
  if (arr !== Array.isArray(b)) return false;
  if (arr) {
    if (a.length !== b.length) return false;
    for (let i = 0; i < a.length; i++) if (!surelySame(a[i], b[i])) return false;
    return true;
  }
  // for-in over own keys, not Object.keys: a save compares every item of the vault this way,
  // and a list of keys per object was most of the garbage a save left behind.
  let defined = 0;
  for (const k in a) {
    if (!has(a, k)) continue;
    const v = a[k];
    if (v === undefined || k === skip) continue;
    defined++;
    if (!has(b, k) || !surelySame(v, b[k])) return false;
  }
  for (const k in b) if (has(b, k) && b[k] !== undefined && k !== skip) defined--;
  return defined === 0;
}

// The one tie-break of every merge here, so that both sides of a sync keep the same version:
// the later time wins, and at equal times the greater canonical text. The texts are asked for
// only on a tie (each costs a stringify). True when `b` wins over `a`.
function newerOrGreater(bTime, aTime, bText, aText) {
  if (bTime !== aTime) return bTime > aTime;
  return bText() > aText();
}

// True when candidate `b` should replace the kept entry `a`: the later time, then a tombstone,
// then the greater canonical text. Times are read once per record and texts only for ties.
// The texts are compared without the password history first: a merge adds the password it
// drops to the winner's history, and that addition must not turn a tie the other way when
// the result meets the losing copy again.
function beats(b, a) {
  if (b.time === a.time) {
    const db = isTombstone(b.rec);
    const da = isTombstone(a.rec);
    if (db !== da) return db;
    // Most ties in a sync are the same record on both sides: equal texts keep the kept one, and
    // telling equality needs no text at all.
    if (surelySame(b.rec, a.rec)) return false;
    b.core ??= stableStringify(withoutHistory(b.rec));
    a.core ??= stableStringify(withoutHistory(a.rec));
    if (b.core !== a.core) return b.core > a.core;
  }
  return newerOrGreater(b.time, a.time, () => (b.text ??= stableStringify(b.rec)), () => (a.text ??= stableStringify(a.rec)));
}

function withoutHistory(rec) {
  if (!isObject(rec) || !has(rec, 'passwordHistory')) return rec;
  const { passwordHistory: _h, ...rest } = rec;
  return rest;
}

const passwordOf = (rec) => (typeof rec.password === 'string' ? rec.password : '');
const historyTime = (e) => {
  const t = parseTimestamp(e.changedAt);
  return Number.isFinite(t) ? t : 0;
};

// The winner of the live copies of one item, with the passwords of the losing copies (and their
// own histories) kept in its password history, so that a concurrent change never loses a
// password without trace. The history is ordered newest first (then by its canonical text, so
// every device builds the same list from the same copies, in any order) and kept to the usual
// three entries. The winner comes back unchanged when there is nothing to add, so merging a
// copy with itself, or with the copy it already absorbed, changes nothing.
function keepDroppedPasswords(win, losers, sameButHistory = false) {
  if (!isObject(win) || isTombstone(win)) return win;
  const current = passwordOf(win);
  const mine = normalizePasswordHistory(win.passwordHistory, Number.MAX_SAFE_INTEGER);
  // Per password, the newest time the winner already keeps it at.
  const kept = new Map();
  for (const e of normalizePasswordHistory(win.passwordHistory, MAX_PASSWORD_HISTORY)) kept.set(e.password, Math.max(kept.get(e.password) ?? -Infinity, historyTime(e)));
  const extra = [];
  let adds = false;
  for (const lose of losers) {
    if (!isObject(lose) || isTombstone(lose) || surelySame(lose, win)) continue;
    const theirs = normalizePasswordHistory(lose.passwordHistory, Number.MAX_SAFE_INTEGER);
    const dropped = passwordOf(lose);
    if (dropped) theirs.unshift({ password: dropped, changedAt: new Date(timestampOf(lose)).toISOString() });
    for (const e of theirs) {
      if (e.password === current) continue;
      extra.push(e);
      if (!(kept.get(e.password) >= historyTime(e))) adds = true;
    }
  }
  // Copies that differ in nothing but their history (same time, same everything else) get the
  // history of all of them in its one order, whichever of them won the tie, so that any two
  // devices holding any of these copies build the same record.
  if (!adds && !sameButHistory) return win;
  const all = [...mine, ...extra]
    .filter((e) => e.password !== current)
    .map((e) => ({ e, t: historyTime(e), s: stableStringify(e) }));
  all.sort((p, q) => q.t - p.t || (p.s < q.s ? 1 : p.s > q.s ? -1 : 0));
  const history = normalizePasswordHistory(all.map((x) => x.e), MAX_PASSWORD_HISTORY);
  if (Array.isArray(win.passwordHistory) && stableStringify(history) === stableStringify(win.passwordHistory)) return win;
  return { ...win, passwordHistory: history };
}

// `options.keepPasswords` (items): the winner of two live copies keeps the losing copy's
// password in its history.
export function mergeRecords(local, remote, now = Date.now(), options = {}) {
  const keepPasswords = options && options.keepPasswords === true;
  const kept = new Map();
  for (const list of [local, remote]) {
    for (const rec of Array.isArray(list) ? list : []) {
      if (!isObject(rec) || rec.id === undefined || rec.id === null) continue;
      const key = String(rec.id);
      const entry = { rec, time: timestampOf(rec), text: null, core: null, losers: null };
      const prev = kept.get(key);
      if (!prev) {
        kept.set(key, entry);
      } else if (beats(entry, prev)) {
        entry.losers = prev.losers || [];
        entry.losers.push(prev.rec);
        prev.losers = null;
        kept.set(key, entry);
      } else {
        (prev.losers ??= []).push(rec);
      }
    }
  }
  if (keepPasswords) {
    for (const entry of kept.values()) {
      if (!entry.losers) continue;
      const core = () => (entry.core ??= stableStringify(withoutHistory(entry.rec)));
      const twin = !isTombstone(entry.rec) && entry.losers.some((r) => !surelySame(r, entry.rec) && !isTombstone(r)
        && timestampOf(r) === entry.time && stableStringify(withoutHistory(r)) === core());
      entry.rec = keepDroppedPasswords(entry.rec, entry.losers, twin);
    }
  }
  const out = [];
  for (const { rec, time } of kept.values()) {
    if (isTombstone(rec) && now - time > TOMBSTONE_TTL_MS) continue;
    out.push(rec);
  }
  return out;
}

const DUPLICATE_FIELDS = ['category', 'title', 'username', 'password', 'url', 'totpKey', 'notes'];

// Two items that agree in every flat field are one entry: the smallest id keeps it.
function collapseDuplicates(items) {
  const keys = items.map((it) => {
    if (isTombstone(it)) return null;
    const values = DUPLICATE_FIELDS.map((f) => it[f]);
    // Texts (the normal case) are written as the canonical form writes them; anything else the long way.
    return values.every((v) => typeof v === 'string') ? JSON.stringify(values) : stableStringify(values);
  });
  const keeper = new Map();
  items.forEach((it, i) => {
    if (keys[i] === null) return;
    const id = String(it.id);
    const prev = keeper.get(keys[i]);
    if (prev === undefined || id < prev) keeper.set(keys[i], id);
  });
  return items.map((it, i) => (keys[i] === null || keeper.get(keys[i]) === String(it.id) ? it : makeTombstone(it.id)));
}

const parseMs = parseTimestamp;

export function mergeSpacesExtra(x, y) {
  const sides = [isObject(x) ? x : {}, isObject(y) ? y : {}];
  const deleted = {};
  const deletedMs = new Map();
  for (const side of sides) {
    if (!isObject(side.deleted)) continue;
    for (const [id, when] of Object.entries(side.deleted)) {
      if (!SAFE_ID_RE.test(id)) continue;
      const ms = parseMs(when);
      const t = Number.isFinite(ms) ? ms : 0;
      if (!deletedMs.has(id) || t > deletedMs.get(id)) deletedMs.set(id, t);
    }
  }
  const chosen = new Map();
  for (const side of sides) {
    const sideTime = timestampOf(side);
    for (const space of Array.isArray(side.list) ? side.list : []) {
      if (!isObject(space) || typeof space.id !== 'string') continue;
      const own = typeof space.updatedAt === 'string' ? parseMs(space.updatedAt) : NaN;
      const time = Number.isFinite(own) ? own : sideTime;
      // Compared as it will be written: a space without its own time gets its side's, written in
      // even when it is 0 (left out, the space would take the merged namespace's later time on
      // the next merge and win where it should not). Compared bare, it could beat the same
      // space carrying that time in another spelling ("…Z" against "+08:00") and lose to it on
      // the next merge, so merging would not settle in one round.
      const written = Number.isFinite(own) ? space : { ...space, updatedAt: new Date(time).toISOString() };
      const prev = chosen.get(space.id);
      if (!prev || newerOrGreater(time, prev.time, () => stableStringify(written), () => stableStringify(prev.space))) {
        chosen.set(space.id, { space: written, time });
      }
    }
  }
  const list = [];
  for (const [id, { space, time }] of chosen) {
    if (deletedMs.has(id)) {
      if (deletedMs.get(id) >= time) continue;
      deletedMs.delete(id); // edited after it was deleted elsewhere
    }
    list.push({ ...space });
  }
  for (const [id, t] of deletedMs) put(deleted, id, new Date(t).toISOString());
  const merged = { updatedAt: new Date(Math.max(timestampOf(sides[0]), timestampOf(sides[1]))).toISOString(), list };
  if (Object.keys(deleted).length) merged.deleted = deleted;
  return merged;
}

export function mergeExtras(localExtras, remoteExtras) {
  const local = isObject(localExtras) ? localExtras : {};
  const remote = isObject(remoteExtras) ? remoteExtras : {};
  const out = {};
  // A spaces list from one side still goes through the space merge, so that merging the result
  // with itself changes nothing (otherwise every sync after it would see a change and upload again).
  for (const [ns, value] of Object.entries(remote)) {
    put(out, ns, ns === 'spaces' && !has(local, ns) ? mergeSpacesExtra(undefined, value) : value);
  }
  for (const [ns, mine] of Object.entries(local)) {
    if (!has(remote, ns)) {
      put(out, ns, ns === 'spaces' ? mergeSpacesExtra(mine, undefined) : mine);
      continue;
    }
    const theirs = remote[ns];
    if (ns === 'spaces') {
      put(out, ns, mergeSpacesExtra(mine, theirs));
      continue;
    }
    const theirsWin = newerOrGreater(timestampOf(theirs), timestampOf(mine), () => stableStringify(theirs), () => stableStringify(mine));
    put(out, ns, theirsWin ? theirs : mine);
  }
  return out;
}

export function mergeVaultDocuments(localDoc, remoteDoc, now = Date.now()) {
  const a = isObject(localDoc) ? localDoc : {};
  const b = isObject(remoteDoc) ? remoteDoc : {};
  return {
    format: VAULT_FORMAT,
    version: VAULT_VERSION,
    updatedAt: nowIso(),
    items: collapseDuplicates(mergeRecords(a.items, b.items, now, { keepPasswords: true })),
    identityPresets: mergeRecords(a.identityPresets, b.identityPresets, now),
    extras: mergeExtras(a.extras, b.extras),
  };
}

function byId(list) {
  const keyed = (Array.isArray(list) ? list : []).map((r) => ({ r, id: isObject(r) ? String(r.id) : '', c: null }));
  const canon = (k) => (k.c ??= stableStringify(k.r));
  keyed.sort((p, q) => (p.id < q.id ? -1 : p.id > q.id ? 1 : canon(p) < canon(q) ? -1 : canon(p) > canon(q) ? 1 : 0));
  return keyed.map((k) => k.r);
}

// Plain JSON data: values whose canonical text is written one way only, so that two of them
// that are not surelySame certainly have different texts.
function plainJson(v) {
  if (v === null) return true;
  switch (typeof v) {
    case 'string':
    case 'boolean':
      return true;
    case 'number':
      return Number.isFinite(v);
    case 'object':
      break;
    default:
      return false;
  }
  if (Array.isArray(v)) {
    for (let i = 0; i < v.length; i++) if (!(i in v) || v[i] === undefined || !plainJson(v[i])) return false;
    return true;
  }
  const proto = Object.getPrototypeOf(v);
  if ((proto !== Object.prototype && proto !== null) || typeof v.toJSON === 'function') return false;
  for (const k of Object.keys(v)) {
    if (k === '__proto__') return false;
    const x = v[k];
    if (x !== undefined && !plainJson(x)) return false;
  }
  return true;
}

// The answers of the quick comparison: equal fingerprints for certain, different ones for
// certain, or "hash them to know".
const SAME = 1;
const DIFFERENT = 2;
const UNKNOWN = 3;

function compareRecordLists(a, b) {
  const x = Array.isArray(a) ? a : [];
  const y = Array.isArray(b) ? b : [];
  // The fingerprint lists every entry, so lists of different lengths never hash alike.
  if (x.length !== y.length) return DIFFERENT;
  const theirs = new Map();
  for (const r of y) {
    if (!isObject(r) || theirs.has(String(r.id))) return UNKNOWN;
    theirs.set(String(r.id), r);
  }
  let verdict = SAME;
  const seen = new Set();
  for (const r of x) {
    if (!isObject(r)) return UNKNOWN;
    const id = String(r.id);
    const other = theirs.get(id);
    // A repeated id here, or one the other side lacks: the sorted lists no longer pair up by id.
    if (other === undefined || seen.has(id)) return UNKNOWN;
    seen.add(id);
    if (surelySame(r, other)) continue;
    // Same ids on both sides, so the records pair up in the sorted lists: a pair of plain
    // records that differ makes the texts differ.
    if (plainJson(r) && plainJson(other)) verdict = DIFFERENT;
    else if (verdict === SAME) verdict = UNKNOWN;
  }
  return verdict;
}

// SAME or DIFFERENT when the two documents' fingerprints (records by id and extras) are
// certainly equal or certainly not, found without writing or hashing their texts; UNKNOWN
// means "compare the fingerprints".
function compareContent(a, b) {
  const x = isObject(a) ? a : {};
  const y = isObject(b) ? b : {};
  const xe = isObject(x.extras) ? x.extras : {};
  const ye = isObject(y.extras) ? y.extras : {};
  const parts = [
    compareRecordLists(x.items, y.items),
    compareRecordLists(x.identityPresets, y.identityPresets),
    surelySame(xe, ye) ? SAME : plainJson(xe) && plainJson(ye) ? DIFFERENT : UNKNOWN,
  ];
  if (parts.includes(DIFFERENT)) return DIFFERENT;
  return parts.every((p) => p === SAME) ? SAME : UNKNOWN;
}

// True only when the two documents certainly have the same fingerprint (the same records by id
// and the same extras), found without writing or hashing their texts; false means "compare the
// fingerprints".
export function surelySameContent(a, b) {
  return compareContent(a, b) === SAME;
}

// Whether the two documents' fingerprints are equal, hashing them only where the quick
// comparison cannot tell. `fpA`/`fpB` give a fingerprint already known (or a function
// returning a promise of it), so a side is hashed at most once.
export async function sameContent(a, b, fpA, fpB) {
  const quick = compareContent(a, b);
  if (quick !== UNKNOWN) return quick === SAME;
  const fa = typeof fpA === 'function' ? await fpA() : fpA ?? (await fingerprint(a));
  const fb = typeof fpB === 'function' ? await fpB() : fpB ?? (await fingerprint(b));
  return fa === fb;
}

export async function fingerprint(doc) {
  const d = isObject(doc) ? doc : {};
  const text = stableStringify({ items: byId(d.items), identityPresets: byId(d.identityPresets), extras: isObject(d.extras) ? d.extras : {} });
  return bytesToHex(new Uint8Array(await subtle().digest('SHA-256', utf8Encode(text))));
}

export function restrictExtras(doc, ownerDoc) {
  const d = isObject(doc) ? doc : {};
  const mine = isObject(d.extras) ? d.extras : {};
  const owner = isObject(ownerDoc) && isObject(ownerDoc.extras) ? ownerDoc.extras : {};
  const extras = {};
  for (const ns of Object.keys(mine)) if (has(owner, ns)) put(extras, ns, mine[ns]);
  return { items: d.items, identityPresets: d.identityPresets, extras };
}
