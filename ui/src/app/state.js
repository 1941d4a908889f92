// @ts-check
// Page-wide state. Every feature module reads and writes these through `state`; the same
// names are reachable on the page's global scope (plugins and tests use them).
import { testSurfaceWanted } from './surface.js';
import { readStored } from './storage.js';

// The four preset spaces; `customVaults` starts with copies of them.
export const DEFAULT_CUSTOM_VAULTS = Object.freeze([
  { id: 'personal', name: '私人', sub: '个人社交、邮箱、网购与私密账号', color: 'purple', icon: 'user', isDefault: false },
  { id: 'work', name: '公司', sub: '企业办公、工作邮箱与内部协作系统', color: 'blue', icon: 'briefcase', isDefault: false },
  { id: 'family', name: '家人', sub: '家庭宽带、父母长辈与共享会员账号', color: 'rose', icon: 'heart', isDefault: false },
  { id: 'ops', name: '研发运维', sub: '服务器、数据库、SSH 密钥与云平台', color: 'emerald', icon: 'server', isDefault: false },
].map((s) => Object.freeze(s)));

function readSortMode() {
  return readStored('tarnwick_vault_sort_mode') || 'fav_recent';
}

export const state = {
  currentAppMode: 'vault',
  desktopStorageInitialized: false,
  vaultItems: [],
  customItemTypes: [],
  customVaults: DEFAULT_CUSTOM_VAULTS.map((s) => ({ ...s })),
  currentVaultFilter: 'all',
  currentViewCategory: 'all',
  selectedItemId: null,
  vaultSearchKeyword: '',
  vaultSortMode: readSortMode(),
  activeTagFilter: '',
  desktopVaultUnlocked: false,
  desktopMasterPass: '',

  // Lock screen and encrypted persistence.
  desktopGateMode: 'setup',
  desktopGateBusy: false,
  desktopGateAfterCloudAuth: false,
  desktopPendingEnvelope: null,
  desktopLegacyPlain: null,
  desktopUnrecognizedRaw: null,
  desktopTombstones: [],
  desktopPresetTombstones: [],
  desktopItemStamps: {},
  desktopVaultsStamp: { hash: '', iso: '' },
  desktopSpacesDeleted: {},
  desktopForeignExtras: {},
  deletedBuiltinSpaceIds: [],
  desktopPersistChain: Promise.resolve(),
  lastVaultUserActivityAt: Date.now(),
  lastVaultMouseMoveAt: 0,
  desktopLocalStorageInfo: null,
  desktopDataDir: '',
  desktopExeDir: '',
  desktopVaultFilePath: '',
  desktopVaultReadError: '',

  // Identity presets (kept only while unlocked).
  identityPresets: { emails: [], phones: [], usernames: [] },

  // Client preferences and the cloud session of this program copy.
  desktopClientPrefs: null,
  desktopCloudSession: null,
  exeInstanceId: '',
  rememberMe: true,
  expiresAt: 0,
  desktopSyncPendingAfterLogin: false,
  // One server sync at a time; the header shows it.
  desktopCloudSyncRunning: false,
};

// Makes `state.<name>` readable and writable as a global variable of the same name, on a page
// marked for tests only (see app/surface.js): the shipped page publishes no vault state.
export function exposeState(names = Object.keys(state)) {
  if (!testSurfaceWanted()) return;
  for (const name of names) {
    if (Object.prototype.hasOwnProperty.call(globalThis, name)) continue;
    Object.defineProperty(globalThis, name, {
      configurable: true,
      get: () => state[name],
      set: (v) => { state[name] = v; },
    });
  }
}
