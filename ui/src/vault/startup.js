// @ts-check
// The start-up read of the stored vault file, and data that earlier versions left behind.
import { DEFAULT_VAULT_ITEMS } from '@generated/build-constants.js';
import { normalizeDesktopIdentityPresets } from './identity-presets.js';
import { isDesktopHost, invokeHost } from '../app/host.js';
import { state, DEFAULT_CUSTOM_VAULTS } from '../app/state.js';
import { readDeletedBuiltinSpaces, ensureDefaultSpacesPresent } from './spaces.js';
import { formatLocalDateTime } from '../app/dom.js';
import { absorbAccountAndItems, buildDesktopVaultDocument, applyDesktopVaultDocument } from './document.js';
import { core, isObject } from '../app/util.js';
import { expose } from '../app/expose.js';
import { vaultHooks } from './hooks.js';
import {
  persistDesktopVaultStrict, persistVaultItemsToExeDir, persistDesktopVaultHeld, writeDesktopEnvelope,
  waitForDesktopSaves,
} from './save-queue.js';
import {
  OPS_TYPES, lsGet, normalizeSpaceId, localToIso, lsRemove, addDesktopTombstone,
  desktopItemToVaultRecord, vaultRecordToDesktopItem, itemHash, convertWithHash, snapshotItem, ENVELOPE_KEY,
} from './records.js';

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
  state.deletedBuiltinSpaceIds = readDeletedBuiltinSpaces();
  state.customVaults = ensureDefaultSpacesPresent(Array.isArray(l.vaults) ? l.vaults : [], state.deletedBuiltinSpaceIds);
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
    stamps[item.id] = { iso, doc: convertWithHash(itemHash(item), item, iso), snap: snapshotItem(item) };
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

// `showGate: false` re-reads without touching the gate (a set-up attempt reading again).
export async function initLocalStorageFromExeDir({ showGate = true } = {}) {
  let text = null;
  state.desktopVaultReadError = '';
  if (isDesktopHost()) {
    // Folder information and the session are conveniences: their failure must not keep the user
    // from a vault. Only a vault file the host could not read blocks set-up.
    try {
      const info = await invokeHost('get_local_storage_info', {});
      state.desktopLocalStorageInfo = info || null;
      state.desktopVaultFilePath = info?.vault_items_path || info?.vault_file_path || './data/vault_items.json';
      state.desktopDataDir = info?.data_dir || './data';
      state.desktopExeDir = info?.exe_dir || '.';
      const field = /** @type {HTMLInputElement | null} */ (document.getElementById('syncLocalVaultPath'));
      if (field) field.value = state.desktopVaultFilePath;
      await vaultHooks.loadHostSession(info?.exe_instance_id || '');
    } catch (e) {
      console.warn('读取本地存储信息失败', e?.message || e);
    }
    try {
      text = await invokeHost('load_local_vault_json', {});
    } catch (e) {
      console.warn('读取本地保险库失败', e?.message || e);
      // Kept so that set-up refuses to replace a file the host could not read.
      state.desktopVaultReadError = String(e?.message || e || '');
      text = null;
    }
  } else {
    vaultHooks.loadWebSession();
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
  state.deletedBuiltinSpaceIds = readDeletedBuiltinSpaces();
  // No vault here but a signed-in account: the lock screen offers its backup when there is one.
  if (state.desktopGateMode === 'setup') await vaultHooks.probeRemoteBackup();
  state.desktopStorageInitialized = true;
  vaultHooks.refreshGateTexts();
  if (showGate && state.currentAppMode === 'vault' && !state.desktopVaultUnlocked) vaultHooks.showGate();
}

export function init() {
  expose({
    persistDesktopVaultStrict, persistVaultItemsToExeDir, persistDesktopVaultHeld, buildDesktopVaultDocument,
    applyDesktopVaultDocument, addDesktopTombstone, writeDesktopEnvelope, initLocalStorageFromExeDir,
    purgeLegacyPlaintext, desktopItemToVaultRecord, vaultRecordToDesktopItem, isDemoVaultItemList,
    waitForDesktopSaves, DEFAULT_VAULT_ITEMS,
  });
}
