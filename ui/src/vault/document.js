// @ts-check
// The vault document ↔ page state: what one save writes and what an unlock or a merge applies.
import { state } from '../app/state.js';
import { core, isObject } from '../app/util.js';
import { readDeletedBuiltinSpaces, writeDeletedBuiltinSpaces, ensureDefaultSpacesPresent } from './spaces.js';
import { getAllDesktopItemTypes } from './item-types.js';
import { changed } from '../app/notify.js';
import { afterNextFrame } from '../app/dom.js';
import {
  identityPresetsToRecords, identityPresetsFromRecords, normalizeDesktopIdentityPresets,
  autoAbsorbDesktopIdentities,
} from './identity-presets.js';
import {
  nowIso, itemHash, convertWithHash, vaultRecordToDesktopItem, snapshotItem, sameItemData, sameItemAsRecord, EPOCH_ISO,
  desktopItemToVaultRecord,
} from './records.js';

// --- Document ↔ state -----------------------------------------------------------------

// Per space id, the content last stamped and its time; the same for the account's profile.
/** @type {Map<string, { hash: string, iso: string }>} */
let spaceStamps = new Map();
let profileStamp = { hash: '', iso: '' };

// An item's stamp: { iso, doc, snap }: the document time last given to it, the record it was
// loaded from or last written as, and, for an item written here, a copy of its data then. On
// every save an item whose data still equals its snapshot keeps its record and time. A stamp of
// a record read from a document keeps no copy (snap: null): the item that record converts to is
// its snapshot, compared field by field against the record without building it, so an open vault
// holds each item once beside its record instead of twice.
// Such a stamp also names the type index its record was converted with (`types`).
function stillAsStamped(item, stamp) {
  if (stamp.snap) return sameItemData(item, stamp.snap);
  return !!stamp.doc && sameItemAsRecord(item, stamp.doc, stamp.types || null);
}

function withoutSpaceTimes(spaces) {
  return spaces.map((/** @type {any} */ space) => {
    const { updatedAt: _t, ...rest } = space;
    return rest;
  });
}

// What the time of the spaces sections follows: the spaces without their own times, the custom
// types and the removed built-in spaces.
function spacesStampHash(spaces, types, deletedIds) {
  return JSON.stringify({ v: withoutSpaceTimes(spaces), t: types, d: deletedIds });
}

export function buildDesktopVaultDocument() {
  const now = nowIso();
  const stamps = {};
  const records = [];
  const used = [];
  for (const item of state.vaultItems) {
    if (!isObject(item) || !item.id) continue;
    const old = state.desktopItemStamps[item.id];
    let stamp;
    if (old && stillAsStamped(item, old)) {
      stamp = old.doc ? old : { iso: old.iso, doc: convertWithHash(itemHash(item), item, old.iso), snap: old.snap };
    } else {
      stamp = { iso: now, doc: convertWithHash(itemHash(item), item, now), snap: snapshotItem(item) };
    }
    stamps[item.id] = stamp;
    records.push(stamp.doc);
    used.push(stamp);
  }
  state.desktopItemStamps = stamps;

  state.desktopTombstones = state.desktopTombstones.filter((t) => !Object.prototype.hasOwnProperty.call(stamps, t.id));
  const presetRecords = identityPresetsToRecords(state.identityPresets);
  const livePresets = new Set(presetRecords.map((r) => r.id));
  state.desktopPresetTombstones = state.desktopPresetTombstones.filter((t) => !livePresets.has(t.id));

  const spaces = state.customVaults;
  // The spaces as the desktop section keeps them: without the time each space carries in the
  // shared spaces section. A list applied from a merge holds those times, a list edited here may
  // not; written with them the section would differ after every merge, so that every sync took
  // the other copy of it ("remote update merged") and the next one took it back.
  const plainSpaces = withoutSpaceTimes(spaces);
  const deletedIds = [...(state.deletedBuiltinSpaceIds || [])];
  const spacesHash = spacesStampHash(spaces, state.customItemTypes, deletedIds);
  if (state.desktopVaultsStamp.hash !== spacesHash || !state.desktopVaultsStamp.iso) {
    state.desktopVaultsStamp = { hash: spacesHash, iso: now };
  }
  const spacesIso = state.desktopVaultsStamp.iso;

  // Sections other clients keep in the extras go back as they came.
  /** @type {Record<string, any>} */
  const extras = { ...(state.desktopForeignExtras || {}) };
  const s = state.desktopCloudSession;
  if (s && (s.nickname || s.email || s.phone || s.bio)) {
    const profile = { nickname: s.nickname || '', email: s.email || '', phone: s.phone || '', bio: s.bio || '', avatarColor: s.avatarColor || 'emerald' };
    // The profile's time moves only when it changes; a new time on every save would make every
    // sync upload again.
    const hash = JSON.stringify(profile);
    if (profileStamp.hash !== hash) profileStamp = { hash, iso: now };
    extras.userProfile = { updatedAt: profileStamp.iso, ...profile };
  }
  // Each space carries the time of its own last change, as merged copies do, so that a space
  // edited here wins over the older copy elsewhere and an unchanged list merges to itself.
  const nextSpaceStamps = new Map();
  const timedSpaces = spaces.map((/** @type {any} */ space) => {
    const { updatedAt, ...rest } = space;
    const hash = JSON.stringify(rest);
    const old = spaceStamps.get(space.id);
    const iso = old ? (old.hash === hash ? old.iso : now) : (typeof updatedAt === 'string' && updatedAt ? updatedAt : spacesIso);
    nextSpaceStamps.set(space.id, { hash, iso });
    return { ...rest, updatedAt: iso };
  });
  spaceStamps = nextSpaceStamps;
  const spacesDeleted = state.desktopSpacesDeleted || {};
  extras.spaces = { updatedAt: spacesIso, list: timedSpaces };
  if (Object.keys(spacesDeleted).length) extras.spaces.deleted = spacesDeleted;
  extras.desktop = { updatedAt: spacesIso, customVaults: plainSpaces, customItemTypes: state.customItemTypes, deletedSpaceIds: deletedIds };
  // Item records are never edited in place (an edit converts a new one), so only the extras,
  // which point into the live state, need a copy to keep later edits out of a queued save.
  const snapshot = {
    items: [...records, ...state.desktopTombstones],
    presets: [...presetRecords, ...state.desktopPresetTombstones],
    extras: JSON.parse(JSON.stringify(extras)),
  };
  const doc = core().createVaultDocument(snapshot.items, snapshot.presets, snapshot.extras);
  // The stamps keep the normalised records: the next save hands the core records it has already
  // normalised, which it takes as they are, and a merge that keeps them shows which items stayed.
  for (let i = 0; i < used.length; i++) {
    const rec = doc.items[i];
    if (rec && rec !== used[i].doc && rec.id === used[i].doc.id) used[i].doc = rec;
  }
  return doc;
}

// The bytes of `JSON.stringify(doc)` in UTF-8. Nothing of a document's text is kept between
// saves: a copy per record cost the open vault more memory than its records themselves. The text
// is made in one piece: written record by record, the many small strings left more heap behind
// in WebKit than the one large one, which goes back whole.
/** @param {Record<string, any>} doc */
export function vaultDocumentBytes(doc) {
  return core().utf8Encode(JSON.stringify(doc));
}

export function applyDesktopVaultDocument(doc, options = {}) {
  const d = core().readVaultDocument ? core().readVaultDocument(doc, { owned: options.owned === true }) : doc;
  const extras = isObject(d.extras) ? d.extras : {};
  const desk = isObject(extras.desktop) ? extras.desktop : {};
  const { userProfile, spaces: _spaces, desktop: _desktop, ...foreign } = extras;
  state.desktopForeignExtras = JSON.parse(JSON.stringify(foreign));
  const sess = state.desktopCloudSession;
  if (isObject(extras.userProfile) && sess) {
    for (const k of ['nickname', 'email', 'phone', 'bio']) {
      if (!sess[k] && typeof extras.userProfile[k] === 'string') sess[k] = extras.userProfile[k];
    }
    if ((!sess.avatarColor || sess.avatarColor === 'emerald') && typeof extras.userProfile.avatarColor === 'string') {
      sess.avatarColor = extras.userProfile.avatarColor;
    }
  }
  const typesBefore = JSON.stringify(state.customItemTypes);
  state.customItemTypes = Array.isArray(desk.customItemTypes) ? desk.customItemTypes.filter(isObject) : [];
  state.deletedBuiltinSpaceIds = Array.isArray(desk.deletedSpaceIds) ? desk.deletedSpaceIds.map(String) : readDeletedBuiltinSpaces();
  writeDeletedBuiltinSpaces(state.deletedBuiltinSpaceIds);

  let spaceList;
  let spacesIso = '';
  if (isObject(extras.spaces) && Array.isArray(extras.spaces.list)) {
    spaceList = extras.spaces.list;
    spacesIso = typeof extras.spaces.updatedAt === 'string' ? extras.spaces.updatedAt : '';
  } else {
    spaceList = Array.isArray(desk.customVaults) ? desk.customVaults : [];
    spacesIso = typeof desk.updatedAt === 'string' ? desk.updatedAt : '';
  }
  let spaces = ensureDefaultSpacesPresent(spaceList, state.deletedBuiltinSpaceIds);
  state.desktopSpacesDeleted = isObject(extras.spaces?.deleted) ? { ...extras.spaces.deleted } : {};

  const records = core().visible(d.items);
  const typeIndex = new Map(getAllDesktopItemTypes().map((t) => [t.id, t]));
  // A record that is still the one an item was stamped with (a merge that kept it) keeps that
  // item and stamp as they are: a sync that brings one change converts one item, not 10 000.
  // Only while the custom types are as they were, since they decide how a record converts.
  const prevStamps = state.desktopItemStamps || {};
  const prevItems = new Map();
  if (JSON.stringify(state.customItemTypes) === typesBefore) {
    for (const it of state.vaultItems) if (isObject(it) && it.id) prevItems.set(it.id, it);
  }
  const stamps = {};
  state.vaultItems = records.map((rec) => {
    const old = prevStamps[rec.id];
    const kept = old && old.doc === rec ? prevItems.get(rec.id) : undefined;
    if (kept) {
      stamps[rec.id] = old;
      return kept;
    }
    const item = vaultRecordToDesktopItem(rec, typeIndex);
    const stamp = { iso: rec.updatedAt, doc: rec, snap: null, types: typeIndex };
    stamps[item.id] = stamp;
    return item;
  });
  if (core().recoverOrphanSpaces) {
    const r = core().recoverOrphanSpaces(spaces, state.vaultItems, state.deletedBuiltinSpaceIds);
    if (r && Array.isArray(r.added) && r.added.length) spaces = ensureDefaultSpacesPresent([...spaces, ...r.added], state.deletedBuiltinSpaceIds);
  }
  state.customVaults = spaces;
  spaceStamps = new Map(spaces.map((space) => {
    const { updatedAt, ...rest } = space;
    return [space.id, { hash: JSON.stringify(rest), iso: typeof updatedAt === 'string' && updatedAt ? updatedAt : (spacesIso || EPOCH_ISO) }];
  }));
  if (isObject(extras.userProfile)) {
    const u = extras.userProfile;
    const profile = { nickname: u.nickname || '', email: u.email || '', phone: u.phone || '', bio: u.bio || '', avatarColor: u.avatarColor || 'emerald' };
    profileStamp = { hash: JSON.stringify(profile), iso: typeof u.updatedAt === 'string' ? u.updatedAt : EPOCH_ISO };
  }
  if (state.currentVaultFilter !== 'all' && !spaces.some((s) => s.id === state.currentVaultFilter)) state.currentVaultFilter = 'all';

  state.desktopTombstones = d.items.filter((r) => core().isTombstone(r));
  state.desktopItemStamps = stamps;
  state.desktopVaultsStamp = {
    hash: spacesStampHash(spaces, state.customItemTypes, [...state.deletedBuiltinSpaceIds]),
    iso: spacesIso || EPOCH_ISO,
  };
  const presetRecords = Array.isArray(d.identityPresets) ? d.identityPresets : [];
  state.desktopPresetTombstones = presetRecords.filter((r) => core().isTombstone(r));
  state.identityPresets = identityPresetsFromRecords(presetRecords);
  if (options.deferAbsorb) queueAbsorb();
  else absorbAccountAndItems({ silent: true });
  if (state.selectedItemId && !state.vaultItems.some((it) => it.id === state.selectedItemId)) state.selectedItemId = null;
}

// While an unlock's key is derived off this thread, this one is idle: a made-up document of the
// form this app writes is read the way the unlock reads the real one (text → records in normal
// form → items), so the engine has compiled that code by the time the real document arrives
// instead of running it slowly on its first 10 000 records. Nothing of it is kept in the state:
// the made-up items are returned for the views to warm up on in the same way.
const WARM_UP_RECORDS = 1500;
/** @returns {Record<string, any>[]} */
export function warmUpVaultReading() {
  try {
    const C = core();
    if (!C.readVaultDocument || !C.createVaultDocument) return [];
    const types = getAllDesktopItemTypes();
    const typeIndex = new Map(types.map((t) => [t.id, t]));
    const iso = nowIso();
    const records = [];
    for (let i = 0; i < WARM_UP_RECORDS; i++) {
      const type = types.length ? types[i % types.length].id : 'login';
      records.push(desktopItemToVaultRecord({
        id: `warm-${i}`, type, title: `item ${i}`, vault: i % 2 ? 'personal' : 'work', isFavorite: i % 9 === 0,
        fields: { username: `user${i}@example.com`, password: `pw-${i}`, url: `https://s${i}.example.com` },
        customFields: [], tags: i % 3 ? [] : ['tag'], notes: i % 7 ? '' : 'note', passwordHistory: [], updatedAt: '',
      }, iso));
    }
    const text = JSON.stringify(C.createVaultDocument(records, [], {}));
    const d = C.readVaultDocument(JSON.parse(text), { owned: true });
    return C.visible(d.items).map((rec) => vaultRecordToDesktopItem(rec, typeIndex));
  } catch {
    return [];
  }
}

// At unlock the absorption runs right after the workspace is drawn, so a large vault opens
// without waiting for it; its result rides on the next save, as it would inline.
let absorbQueued = 0;
function queueAbsorb() {
  const ticket = ++absorbQueued;
  afterNextFrame(() => {
    // A later document queued its own.
    if (ticket !== absorbQueued || !state.desktopVaultUnlocked) return;
    const before = getTotal();
    absorbAccountAndItems({ silent: true });
    if (getTotal() !== before) changed('identities');
  });
}

function getTotal() {
  /** @type {Record<string, any[]>} */
  const p = state.identityPresets || {};
  return (p.emails?.length || 0) + (p.phones?.length || 0) + (p.usernames?.length || 0);
}

// Identities of the signed-in account and of the items join the presets (no save here).
export function absorbAccountAndItems(opts = {}) {
  let added = 0;
  const s = state.desktopCloudSession;
  if (s && s.token && core().absorbAuthIdentity) {
    try {
      const r = core().absorbAuthIdentity(state.identityPresets, s, '云端通行证');
      const n = Number(r?.addedCount ?? r?.added ?? 0);
      if (n > 0) {
        state.identityPresets = normalizeDesktopIdentityPresets(r.presets);
        added += n;
      }
    } catch { /* absorption is best effort */ }
  }
  const r = autoAbsorbDesktopIdentities(state.vaultItems, { silent: true, ...opts });
  return added + (r?.added || 0);
}
