// @ts-check
// The page's public surface: every name it puts on the global scope, each with who needs it.
// Features hand their names to expose() (app/expose.js) in their init(); a name PUBLIC_NAMES lists
// is published, any other is kept inside the page's modules.
//
// The tests drive the page through a test-only hook: a page whose <html> carries
// data-quillet-test-surface also publishes every other name handed to expose(), and the vault
// state as accessors. The page-test server (ui/test/serve.mjs) marks the page it serves; in the
// real app the host marks it only when the end-to-end harness starts it (--automation with
// QUILLET_TEST_SURFACE=1, see host/src/shell/asset_scheme.h). HARNESS_NAMES and HARNESS_STATE say
// what the end-to-end tests and benchmarks rely on there.
//
// Never on the shipped page: the master password, the decrypted items, the cloud session and any
// other vault state, nor a function that hands them out (the vault document, the filtered list,
// the session). Names the page sets up itself (QuilletCore, lucide, the tool registry of the
// plugin runtime, QuilletFamilyUI, __quilletBootDone) are not features' names and are not handed
// to expose().

/** Functions and constants of the shipped page, by name: who relies on each. */
export const PUBLIC_NAMES = Object.freeze({
  __qlHostSaveToVault: 'tools',
  __QUILLET_PLUGINS_REG__: 'tools, end-to-end tests (real app), benchmarks (real app)',
  copyToClipboard: 'tools',
  escapeHtml: 'tools',
  QuilletRegisterPlugin: 'tools',
  setTheme: 'tools, end-to-end tests (real app)',
  showToast: 'tools',
});

/** Functions published only on a marked page, by name: which tests drive the real app by them. */
export const HARNESS_NAMES = Object.freeze({
  addDesktopAttachments: 'end-to-end tests (real app)',
  addDesktopTombstone: 'end-to-end tests (real app)',
  afterDesktopSyncFamily: 'end-to-end tests (real app)',
  applyDesktopVaultDocument: 'benchmarks (real app)',
  applyDetectedCloudDrive: 'end-to-end tests (real app)',
  buildDesktopVaultDocument: 'end-to-end tests (real app), benchmarks (real app)',
  closePluginMarketplaceModal: 'benchmarks (real app)',
  closeSyncSettingsModal: 'end-to-end tests (real app)',
  desktopCloudSync: 'end-to-end tests (real app), benchmarks (real app)',
  exportEmergencyKitHtml: 'end-to-end tests (real app)',
  exportVaultData: 'end-to-end tests (real app)',
  getDesktopClientPrefs: 'end-to-end tests (real app), end-to-end test helpers',
  getDesktopCloudSession: 'end-to-end tests (real app), end-to-end test helpers',
  getEffectiveSyncMode: 'end-to-end tests (real app)',
  getFilteredVaultItems: 'end-to-end test helpers, benchmarks (real app)',
  hideDesktopGate: 'benchmarks (real app)',
  importPluginFiles: 'end-to-end tests (real app)',
  installAllPluginsOnline: 'benchmarks (real app)',
  installPluginOnline: 'end-to-end tests (real app)',
  switchMainTool: 'end-to-end tests (real app)',
  isDesktopCloudSyncScheduled: 'end-to-end tests (real app)',
  isOfficialCloudBase: 'end-to-end test helpers',
  isQuickAccessOpen: 'end-to-end tests (real app)',
  launchWebsiteWithAutofill: 'end-to-end tests (real app)',
  loadDesktopClientSessionFromExeDir: 'end-to-end tests (real app)',
  liveSyncState: 'end-to-end tests (real app)',
  lockDesktopVaultNow: 'benchmarks (real app)',
  openAuthModal: 'end-to-end test helpers',
  openEditItemModal: 'end-to-end tests (real app)',
  openImportModal: 'benchmarks (real app)',
  openInstalledPlugin: 'end-to-end tests (real app)',
  openNewItemModal: 'end-to-end tests (real app)',
  openPluginMarketplaceModal: 'benchmarks (real app)',
  openSyncSettingsModal: 'end-to-end tests (real app), end-to-end test helpers',
  parseLocalDateTime: 'end-to-end tests (real app)',
  persistDesktopVaultStrict: 'end-to-end tests (real app), extension tests (real app), benchmarks (real app)',
  persistVaultItemsToExeDir: 'end-to-end tests (real app)',
  processImportText: 'benchmarks (real app)',
  promptSetDesktopMasterPassword: 'end-to-end tests (real app)',
  quickOpenedByGlobalHotkey: 'end-to-end tests (real app)',
  quickShortcutActive: 'end-to-end tests (real app)',
  refreshDesktopMirrorStatus: 'end-to-end tests (real app)',
  refreshDesktopRemoteMeta: 'end-to-end tests (real app)',
  refreshDesktopShareList: 'end-to-end tests (real app)',
  renderDesktopOnboarding: 'benchmarks (real app)',
  renderDetailPane: 'benchmarks (real app)',
  renderVaultList: 'benchmarks (real app)',
  renderVaultTypeFilters: 'benchmarks (real app)',
  renderVaultWorkspace: 'end-to-end tests (real app), extension tests (real app)',
  resetDesktopIdleTimer: 'end-to-end tests (real app), end-to-end test helpers',
  revokeDesktopShare: 'end-to-end tests (real app)',
  saveDesktopAttachment: 'end-to-end tests (real app)',
  saveDesktopCloudSession: 'end-to-end test helpers',
  saveNewItemSubmit: 'end-to-end tests (real app)',
  saveRememberedSelfHostBase: 'end-to-end test helpers',
  saveSelfHostConfig: 'end-to-end test helpers',
  selectVaultItem: 'end-to-end tests (real app), end-to-end test helpers, extension tests (real app)',
  setAppMode: 'benchmarks (real app)',
  setEffectiveSyncMode: 'end-to-end test helpers',
  showDesktopGate: 'end-to-end tests (real app)',
  syncLocalToMirrorFolder: 'end-to-end tests (real app)',
  syncMirrorFolderToLocal: 'end-to-end tests (real app)',
  toggleDesktopAutoCloudSync: 'end-to-end tests (real app), benchmarks (real app)',
  uninstallPlugin: 'end-to-end tests (real app)',
  unlockDesktopVaultSubmit: 'end-to-end tests (real app), benchmarks (real app)',
  updateVaultSwitcherUI: 'benchmarks (real app)',
  waitForDesktopSaves: 'end-to-end tests (real app), benchmarks (real app)',
});

/** Vault state fields published only on a marked page (as accessors), by name: who relies on each. */
export const HARNESS_STATE = Object.freeze({
  customVaults: 'end-to-end test helpers',
  desktopCloudSyncRunning: 'end-to-end tests (real app)',
  desktopDataDir: 'end-to-end tests (real app), benchmarks (real app)',
  desktopGateBusy: 'end-to-end tests (real app), end-to-end test helpers, extension tests (real app), benchmarks (real app)',
  desktopPendingEnvelope: 'benchmarks (real app)',
  desktopStorageInitialized: 'end-to-end tests (real app), end-to-end test helpers, extension tests (real app), benchmarks (real app)',
  desktopVaultUnlocked: 'end-to-end tests (real app), end-to-end test helpers, extension tests (real app), benchmarks (real app)',
  vaultItems: 'end-to-end tests (real app), end-to-end test helpers, extension tests (real app), benchmarks (real app)',
});

/** Whether the page was marked for tests (read once, before any init()). */
export function testSurfaceWanted() {
  return typeof document !== 'undefined' && document.documentElement.hasAttribute('data-quillet-test-surface');
}
