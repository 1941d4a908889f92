// Encrypted persistence: the desktop items ↔ vault document conversion, the save queue
// (one write at a time, in call order) and the start-up read of the stored vault file.
import { expose } from './expose.js';
import { state, DEFAULT_CUSTOM_VAULTS } from './state.js';
import { isDesktopHost, invokeHost } from './host.js';
import { DEFAULT_VAULT_ITEMS } from '@generated/build-constants.js';
import { formatLocalDateTime, parseLocalDateTime } from './dom.js';
import { isKnownItemType, getItemTypeDef, getAllDesktopItemTypes } from './types.js';
import { showToast } from './modals.js';
import { getDesktopMirrorDirForSave, loadDesktopClientSessionFromExeDir, loadDesktopClientSessionFromWebStorage } from './session.js';
import {
  normalizeDesktopIdentityPresets, identityPresetsToRecords, identityPresetsFromRecords, autoAbsorbDesktopIdentities,
} from './identity-presets.js';

const EPOCH_ISO = '1970-01-01T00:00:00.000Z';
const ENVELOPE_KEY = 'tarnwick_vault_envelope';
const DELETED_SPACES_KEY = 'tarnwick_deleted_builtin_spaces';
const OPS_TYPES = ['database', 'server', 'ssh-key', 'api-credential', 'switch', 'firewall'];

// Flat field of the shared item form ← desktop field keys, in order of preference.
const FLAT_FIELDS = [
  ['username', ['username', 'email', 'user']],
  ['password', ['password']],
  ['url', ['url', 'website']],
  ['totpKey', ['totp', 'totpKey']],
];

const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
const core = () => globalThis.QuilletCore || {};
const nowIso = () => new Date().toISOString();

function lsGet(key) {
  try { return localStorage.getItem(key); } catch { return null; }
}
function lsSet(key, value) {
  try { localStorage.setItem(key, value); } catch { /* ignored */ }
}
function lsRemove(key) {
  try { localStorage.removeItem(key); } catch { /* ignored */ }
}

// --- Spaces (the spaces module refines these when present) ----------------------------

function normalizeSpaceId(item) {
  if (typeof globalThis.normalizeVaultCategoryId === 'function') {
    return globalThis.normalizeVaultCategoryId(item?.vault, item?.space);
  }
  const raw = [item?.vault, item?.space].find((v) => typeof v === 'string' && v.trim());
  const id = raw ? raw.trim() : '';
  if (!id || id === 'all' || id === 'default') return '';
  return id === 'company' ? 'work' : id;
}

function ensureSpaces(list, deleted) {
  if (typeof globalThis.ensureDefaultSpacesPresent === 'function') return globalThis.ensureDefaultSpacesPresent(list, deleted);
  const byId = new Map();
  const others = [];
  for (const s of Array.isArray(list) ? list : []) {
    if (!isObject(s) || !s.id) continue;
    const id = normalizeSpaceId({ vault: String(s.id) });
    const name = String(s.name ?? '').trim();
    if (!id || !name || name === '全部' || byId.has(id)) continue;
    byId.set(id, { ...s, id, name, isDefault: false });
    if (!DEFAULT_CUSTOM_VAULTS.some((p) => p.id === id)) others.push(id);
  }
  const out = [];
  for (const p of DEFAULT_CUSTOM_VAULTS) {
    if (byId.has(p.id)) out.push(byId.get(p.id));
    else if (!(deleted || []).includes(p.id)) out.push({ ...p });
  }
  for (const id of others) out.push(byId.get(id));
  return out;
}

function readDeletedSpacesFallback() {
  try {
    const v = JSON.parse(lsGet(DELETED_SPACES_KEY) || '[]');
    return Array.isArray(v) ? v.map(String) : [];
  } catch {
    return [];
  }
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
function itemHash(item) {
  const { updatedAt, ...rest } = item;
  return JSON.stringify(rest);
}

function convertWithHash(hashText, item, iso) {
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
  for (const [k, v] of Object.entries(item)) {
    if (Array.isArray(v)) item[k] = v.map((x) => (x && typeof x === 'object' ? JSON.parse(JSON.stringify(x)) : x));
    else if (v && typeof v === 'object') item[k] = JSON.parse(JSON.stringify(v));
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
  const t = typeof record.updatedAt === 'string' ? new Date(record.updatedAt) : null;
  item.updatedAt = t && Number.isFinite(t.getTime()) ? formatLocalDateTime(t) : formatLocalDateTime();
  return item;
}

// Desktop display time → ISO, for stamping legacy items at migration.
function localToIso(text) {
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

// --- Document ↔ state -----------------------------------------------------------------

export function buildDesktopVaultDocument() {
  const now = nowIso();
  const stamps = {};
  const records = [];
  for (const item of state.vaultItems) {
    if (!isObject(item) || !item.id) continue;
    const hash = itemHash(item);
    const old = state.desktopItemStamps[item.id];
    let stamp;
    if (old && old.hash === hash) {
      stamp = old.doc ? old : { hash, iso: old.iso, doc: convertWithHash(hash, item, old.iso) };
    } else {
      stamp = { hash, iso: now, doc: convertWithHash(hash, item, now) };
    }
    stamps[item.id] = stamp;
    records.push(stamp.doc);
  }
  state.desktopItemStamps = stamps;

  const live = new Set(Object.keys(stamps));
  state.desktopTombstones = state.desktopTombstones.filter((t) => !live.has(t.id));
  const presetRecords = identityPresetsToRecords(state.identityPresets);
  const livePresets = new Set(presetRecords.map((r) => r.id));
  state.desktopPresetTombstones = state.desktopPresetTombstones.filter((t) => !livePresets.has(t.id));

  const spaces = state.customVaults;
  const deletedIds = [...(state.deletedBuiltinSpaceIds || [])];
  const spacesHash = JSON.stringify({ v: spaces, t: state.customItemTypes, d: deletedIds });
  if (state.desktopVaultsStamp.hash !== spacesHash || !state.desktopVaultsStamp.iso) {
    state.desktopVaultsStamp = { hash: spacesHash, iso: now };
  }
  const spacesIso = state.desktopVaultsStamp.iso;

  // Sections other clients keep in the extras go back as they came.
  const extras = { ...(state.desktopForeignExtras || {}) };
  const s = state.desktopCloudSession;
  if (s && (s.nickname || s.email || s.phone || s.bio)) {
    extras.userProfile = {
      updatedAt: now, nickname: s.nickname || '', email: s.email || '', phone: s.phone || '', bio: s.bio || '',
      avatarColor: s.avatarColor || 'emerald',
    };
  }
  extras.spaces = { updatedAt: spacesIso, list: spaces, deleted: state.desktopSpacesDeleted || {} };
  extras.desktop = { updatedAt: spacesIso, customVaults: spaces, customItemTypes: state.customItemTypes, deletedSpaceIds: deletedIds };
  // Item records are never edited in place (an edit converts a new one), so only the extras,
  // which point into the live state, need a copy to keep later edits out of a queued save.
  const snapshot = {
    items: [...records, ...state.desktopTombstones],
    presets: [...presetRecords, ...state.desktopPresetTombstones],
    extras: JSON.parse(JSON.stringify(extras)),
  };
  return core().createVaultDocument(snapshot.items, snapshot.presets, snapshot.extras);
}

export function applyDesktopVaultDocument(doc, options = {}) {
  const d = core().readVaultDocument ? core().readVaultDocument(doc) : doc;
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
  state.customItemTypes = Array.isArray(desk.customItemTypes) ? desk.customItemTypes.filter(isObject) : [];
  state.deletedBuiltinSpaceIds = Array.isArray(desk.deletedSpaceIds) ? desk.deletedSpaceIds.map(String) : readDeletedSpacesFallback();
  lsSet(DELETED_SPACES_KEY, JSON.stringify(state.deletedBuiltinSpaceIds));

  let spaceList;
  let spacesIso = '';
  if (isObject(extras.spaces) && Array.isArray(extras.spaces.list)) {
    spaceList = extras.spaces.list;
    spacesIso = typeof extras.spaces.updatedAt === 'string' ? extras.spaces.updatedAt : '';
  } else {
    spaceList = Array.isArray(desk.customVaults) ? desk.customVaults : [];
    spacesIso = typeof desk.updatedAt === 'string' ? desk.updatedAt : '';
  }
  let spaces = ensureSpaces(spaceList, state.deletedBuiltinSpaceIds);
  state.desktopSpacesDeleted = isObject(extras.spaces?.deleted) ? { ...extras.spaces.deleted } : {};

  const records = (core().visible ? core().visible(d.items) : d.items.filter((r) => !r.tombstone));
  const typeIndex = new Map(getAllDesktopItemTypes().map((t) => [t.id, t]));
  state.vaultItems = records.map((rec) => vaultRecordToDesktopItem(rec, typeIndex));
  if (core().recoverOrphanSpaces) {
    const r = core().recoverOrphanSpaces(spaces, state.vaultItems, state.deletedBuiltinSpaceIds);
    if (r && Array.isArray(r.added) && r.added.length) spaces = ensureSpaces([...spaces, ...r.added], state.deletedBuiltinSpaceIds);
  }
  state.customVaults = spaces;
  if (state.currentVaultFilter !== 'all' && !spaces.some((s) => s.id === state.currentVaultFilter)) state.currentVaultFilter = 'all';

  state.desktopTombstones = d.items.filter((r) => r && r.tombstone);
  const stamps = {};
  records.forEach((rec, i) => {
    const item = state.vaultItems[i];
    stamps[item.id] = { hash: itemHash(item), iso: rec.updatedAt, doc: rec };
  });
  state.desktopItemStamps = stamps;
  state.desktopVaultsStamp = {
    hash: JSON.stringify({ v: spaces, t: state.customItemTypes, d: [...state.deletedBuiltinSpaceIds] }),
    iso: spacesIso || EPOCH_ISO,
  };
  const presetRecords = Array.isArray(d.identityPresets) ? d.identityPresets : [];
  state.desktopPresetTombstones = presetRecords.filter((r) => r && r.tombstone);
  state.identityPresets = identityPresetsFromRecords(presetRecords);
  if (options.deferAbsorb) queueAbsorb();
  else absorbAccountAndItems({ silent: true });
  if (state.selectedItemId && !state.vaultItems.some((it) => it.id === state.selectedItemId)) state.selectedItemId = null;
}

// At unlock the absorption runs right after the workspace is drawn, so a large vault opens
// without waiting for it; its result rides on the next save, as it would inline.
let absorbTimer = null;
function queueAbsorb() {
  clearTimeout(absorbTimer);
  absorbTimer = setTimeout(() => {
    if (!state.desktopVaultUnlocked) return;
    const before = getTotal();
    absorbAccountAndItems({ silent: true });
    if (getTotal() !== before) globalThis.refreshDesktopIdentityViews?.();
  }, 0);
}
function getTotal() {
  const p = state.identityPresets || {};
  return (p.emails?.length || 0) + (p.phones?.length || 0) + (p.usernames?.length || 0);
}

// Identities of the signed-in account and of the items join the presets (no save here).
function absorbAccountAndItems(opts = {}) {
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

// --- Save queue -----------------------------------------------------------------------

let waitingJob = null; // queued, not yet started: a newer save may fold into it
let holdCloudSync = 0;

export async function writeDesktopEnvelope(envelope) {
  const payload = JSON.stringify(envelope);
  let path;
  if (isDesktopHost()) {
    const mirror = getDesktopMirrorDirForSave();
    path = await invokeHost('save_local_vault_json', {
      dataJson: payload, data_json: payload, customPath: state.desktopDataDir || null,
      mirrorPath: mirror, mirror_path: mirror,
    });
    if (typeof path === 'string' && path) {
      state.desktopVaultFilePath = path;
      const field = document.getElementById('syncLocalVaultPath');
      if (field) field.value = path;
    }
  } else {
    try {
      localStorage.setItem(ENVELOPE_KEY, payload);
    } catch (e) {
      throw new Error(`浏览器存储写入失败：${e?.message || e}`);
    }
    path = `localStorage:${ENVELOPE_KEY}`;
  }
  state.desktopPendingEnvelope = envelope;
  return path;
}

function runJob(job) {
  if (waitingJob === job) waitingJob = null;
  return (async () => {
    const envelope = await core().encryptJson(job.doc, job.pass);
    const path = await writeDesktopEnvelope(envelope);
    if (!job.holdSync) {
      try { globalThis.scheduleDesktopCloudSync?.(); } catch { /* sync is optional */ }
    }
    return path;
  })();
}

export function persistDesktopVaultStrict(options = {}) {
  if (!state.desktopVaultUnlocked || !state.desktopMasterPass) return Promise.reject(new Error('保险库未解锁'));
  let doc;
  try {
    doc = buildDesktopVaultDocument();
  } catch (e) {
    return Promise.reject(e);
  }
  const pass = state.desktopMasterPass;
  const holdSync = !!options.holdSync || holdCloudSync > 0;
  // A save still waiting for its turn takes this newer snapshot: the file ends with the
  // latest state and every caller resolves only after a write that contains its state.
  if (waitingJob) {
    waitingJob.doc = doc;
    waitingJob.pass = pass;
    waitingJob.holdSync = waitingJob.holdSync && holdSync;
    return waitingJob.promise;
  }
  const job = { doc, pass, holdSync, promise: null };
  waitingJob = job;
  const prev = state.desktopPersistChain || Promise.resolve();
  job.promise = prev.catch(() => {}).then(() => runJob(job));
  state.desktopPersistChain = job.promise;
  return job.promise;
}

// Saves with automatic cloud sync held back (set-up, master password change, sync results).
export function persistDesktopVaultHeld() {
  return persistDesktopVaultStrict({ holdSync: true });
}

export async function persistVaultItemsToExeDir() {
  if (!state.desktopVaultUnlocked || !state.desktopMasterPass) return null;
  try {
    return await persistDesktopVaultStrict();
  } catch (e) {
    showToast(`⚠️ 保险库保存失败：${e?.message || e}`);
    return null;
  }
}

export function waitForDesktopSaves() {
  return (state.desktopPersistChain || Promise.resolve()).catch(() => {});
}

// --- Legacy data ----------------------------------------------------------------------

const demoKey = (it) => `${it.id}\u0000${it.title}\u0000${JSON.stringify(it.fields)}`;

export function isDemoVaultItemList(items) {
  if (!Array.isArray(items) || !items.length) return false;
  const demo = new Set(DEFAULT_VAULT_ITEMS.map(demoKey));
  return items.every((it) => isObject(it) && demo.has(demoKey(it)));
}

// The plaintext item list of older versions, with the sample set dropped and the
// operations types tagged when no item carries the `ops` space yet.
export function legacyItemsFrom(list) {
  let items = (Array.isArray(list) ? list : []).filter(isObject);
  if (isDemoVaultItemList(items)) return [];
  if (items.length && !items.some((it) => it.vault === 'ops' || it.space === 'ops')) {
    items = items.map((it) => (OPS_TYPES.includes(it.type) ? { ...it, vault: 'ops' } : it));
  }
  return items;
}

async function collectLegacyData(parsed) {
  let items = null;
  if (Array.isArray(parsed)) items = parsed;
  else {
    try {
      const backup = JSON.parse(lsGet('tarnwick_vault_items_backup') || 'null');
      if (Array.isArray(backup)) items = backup;
    } catch { /* unreadable backup counts as none */ }
  }
  items = legacyItemsFrom(items);
  let vaults = null;
  try {
    const v = JSON.parse(lsGet('tarnwick_custom_vaults') || 'null');
    if (Array.isArray(v) && v.length) vaults = v;
  } catch { /* none */ }
  let presets = null;
  if (isDesktopHost()) {
    try {
      const text = await invokeHost('load_identity_presets_json', { targetDir: state.desktopDataDir || null });
      if (typeof text === 'string' && text.trim().startsWith('{')) presets = JSON.parse(text);
    } catch { /* none */ }
  }
  if (!presets) {
    try {
      const p = JSON.parse(lsGet('tarnwick_identity_presets') || 'null');
      if (isObject(p)) presets = p;
    } catch { /* none */ }
  }
  if (!items.length && !vaults && !presets) return null;
  return { items, vaults, presets };
}

// Builds the state of a new vault from the legacy data (set-up).
export function applyLegacyDataToState(legacy) {
  const l = legacy || {};
  state.deletedBuiltinSpaceIds = readDeletedSpacesFallback();
  state.customVaults = ensureSpaces(Array.isArray(l.vaults) ? l.vaults : [], state.deletedBuiltinSpaceIds);
  state.identityPresets = normalizeDesktopIdentityPresets(l.presets);
  state.customItemTypes = [];
  state.desktopForeignExtras = {};
  state.desktopTombstones = [];
  state.desktopPresetTombstones = [];
  state.desktopSpacesDeleted = {};
  state.desktopVaultsStamp = { hash: '', iso: '' };
  const stamps = {};
  state.vaultItems = (l.items || []).map((raw) => {
    const item = JSON.parse(JSON.stringify(raw));
    item.type = typeof item.type === 'string' && item.type ? item.type : 'login';
    item.fields = isObject(item.fields) ? item.fields : {};
    item.vault = normalizeSpaceId(item);
    if (typeof item.updatedAt !== 'string' || !item.updatedAt) item.updatedAt = formatLocalDateTime();
    return item;
  });
  for (const item of state.vaultItems) {
    const iso = localToIso(item.updatedAt);
    const hash = itemHash(item);
    stamps[item.id] = { hash, iso, doc: convertWithHash(hash, item, iso) };
  }
  state.desktopItemStamps = stamps;
  absorbAccountAndItems({ silent: true });
}

export async function purgeLegacyPlaintext() {
  for (const k of ['tarnwick_vault_items_backup', 'tarnwick_master_lock_pass', 'tarnwick_identity_presets', 'tarnwick_custom_vaults']) lsRemove(k);
  if (!isDesktopHost()) return;
  const dir = state.desktopDataDir || null;
  const empty = JSON.stringify({ emails: [], phones: [], usernames: [] });
  try {
    await invokeHost('save_identity_presets_json', { targetDir: dir, presetsJson: empty, presets_json: empty });
  } catch { /* ignored */ }
  const vaults = JSON.stringify(DEFAULT_CUSTOM_VAULTS, null, 2);
  try {
    await invokeHost('save_vault_configs', { targetDir: dir, vaultsJson: vaults, vaults_json: vaults });
  } catch { /* ignored */ }
}

// --- Start-up read --------------------------------------------------------------------

export async function initLocalStorageFromExeDir() {
  let text = null;
  state.desktopVaultReadError = '';
  if (isDesktopHost()) {
    try {
      const info = await invokeHost('get_local_storage_info', {});
      state.desktopLocalStorageInfo = info || null;
      state.desktopVaultFilePath = info?.vault_items_path || info?.vault_file_path || './data/vault_items.json';
      state.desktopDataDir = info?.data_dir || './data';
      state.desktopExeDir = info?.exe_dir || '.';
      const field = document.getElementById('syncLocalVaultPath');
      if (field) field.value = state.desktopVaultFilePath;
      await loadDesktopClientSessionFromExeDir(info?.exe_instance_id || '');
      text = await invokeHost('load_local_vault_json', {});
    } catch (e) {
      console.warn('读取本地保险库失败', e?.message || e);
      // Kept so that set-up refuses to replace a file the host could not read.
      state.desktopVaultReadError = String(e?.message || e || '');
      text = null;
    }
  } else {
    loadDesktopClientSessionFromWebStorage();
    text = lsGet(ENVELOPE_KEY);
  }
  let parsed = null;
  if (typeof text === 'string') {
    try { parsed = JSON.parse(text); } catch { parsed = null; }
  } else if (text && typeof text === 'object') {
    parsed = text;
  }
  if (core().isEnvelope && core().isEnvelope(parsed)) {
    state.desktopPendingEnvelope = parsed;
    state.desktopLegacyPlain = null;
    state.desktopUnrecognizedRaw = null;
    state.desktopGateMode = 'unlock';
  } else {
    state.desktopPendingEnvelope = null;
    state.desktopUnrecognizedRaw = typeof text === 'string' && text.trim() && !Array.isArray(parsed) ? text : null;
    state.desktopLegacyPlain = await collectLegacyData(parsed);
    state.desktopGateMode = 'setup';
  }
  state.deletedBuiltinSpaceIds = readDeletedSpacesFallback();
  state.desktopStorageInitialized = true;
  globalThis.refreshDesktopGateTexts?.();
  if (state.currentAppMode === 'vault' && !state.desktopVaultUnlocked) globalThis.showDesktopGate?.();
}

export function holdDesktopCloudSync(fn) {
  holdCloudSync += 1;
  const done = () => { holdCloudSync -= 1; };
  return Promise.resolve().then(fn).finally(done);
}

export function init() {
  expose({
    persistDesktopVaultStrict, persistVaultItemsToExeDir, persistDesktopVaultHeld, buildDesktopVaultDocument,
    applyDesktopVaultDocument, addDesktopTombstone, writeDesktopEnvelope, initLocalStorageFromExeDir,
    purgeLegacyPlaintext, desktopItemToVaultRecord, vaultRecordToDesktopItem, isDemoVaultItemList,
    waitForDesktopSaves, DEFAULT_VAULT_ITEMS,
  });
}
