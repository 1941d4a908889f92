// Page-wide state. Every feature module reads and writes these through `state`; the same
// names are reachable on the page's global scope (plugins and tests use them).
export const state = {
  currentAppMode: 'vault',
  desktopStorageInitialized: false,
  vaultItems: [],
  customItemTypes: [],
  customVaults: [],
  currentVaultFilter: 'all',
  currentViewCategory: 'all',
  selectedItemId: null,
  vaultSearchKeyword: '',
  vaultSortMode: 'fav_recent',
  activeTagFilter: '',
  desktopVaultUnlocked: false,
  desktopMasterPass: '',
};

// Makes `state.<name>` readable and writable as a global variable of the same name.
export function exposeState(names = Object.keys(state)) {
  for (const name of names) {
    if (Object.prototype.hasOwnProperty.call(globalThis, name)) continue;
    Object.defineProperty(globalThis, name, {
      configurable: true,
      get: () => state[name],
      set: (v) => { state[name] = v; },
    });
  }
}
