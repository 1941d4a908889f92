// @ts-check
// Calls from one feature to a feature that lies above it. Features are ordered (see
// ARCHITECTURE.md, "Page layers") and import only features below them; where a lower feature
// must still reach a higher one (open its dialog, redraw its part), the higher feature hands the
// function over here from its init() and the lower one calls `links.<name>()`. app/main.js runs
// every init() before anything else, and a link nobody handed over throws at its first use, so
// a lost registration shows up instead of doing nothing.

const missing = (name) => () => {
  throw new Error(`page link ${name} has no handler`);
};

const table = {
  // detail
  /** @type {() => void} */ renderDetailPane: missing('renderDetailPane'),
  // identities
  /** @type {() => void} */ refreshIdentityCountBadge: missing('refreshIdentityCountBadge'),
  // account
  /** @type {(...a: any[]) => any} */ openAuthModal: missing('openAuthModal'),
  /** @type {() => void} */ closeAccountModal: missing('closeAccountModal'),
  /** @type {(...a: any[]) => any} */ rememberDesktopSavedAccount: missing('rememberDesktopSavedAccount'),
  /** @type {() => void} */ refreshDesktopAccountButton: missing('refreshDesktopAccountButton'),
  // profile
  /** @type {(...a: any[]) => any} */ fetchDesktopRemoteProfile: missing('fetchDesktopRemoteProfile'),
  /** @type {() => void} */ closeDesktopUserProfileModal: missing('closeDesktopUserProfileModal'),
  /** @type {(...a: any[]) => any} */ openDesktopUserProfileModal: missing('openDesktopUserProfileModal'),
  // settings
  /** @type {(step: string) => void} */ markDesktopOnboarding: missing('markDesktopOnboarding'),
  /** @type {() => void} */ openCompanyModal: missing('openCompanyModal'),
  // spaces
  /** @type {(open?: boolean) => void} */ toggleVaultDropdown: missing('toggleVaultDropdown'),
  // editor
  /** @type {() => void} */ closeNewItemModal: missing('closeNewItemModal'),
  // context menu
  /** @type {() => void} */ closeAllVaultFloatingMenus: missing('closeAllVaultFloatingMenus'),
  /** @type {(...a: any[]) => any} */ toggleShortcutGuidePopover: missing('toggleShortcutGuidePopover'),
  // list
  /** @type {() => any[]} */ getFilteredVaultItems: missing('getFilteredVaultItems'),
  /** @type {(id: string, ...a: any[]) => any} */ selectVaultItem: missing('selectVaultItem'),
  /** @type {(view: string, ...a: any[]) => any} */ filterVaultView: missing('filterVaultView'),
  // sync
  /** @type {() => void} */ refreshDesktopAccountIndicators: missing('refreshDesktopAccountIndicators'),
  /** @type {() => void} */ refreshDesktopSyncHeader: missing('refreshDesktopSyncHeader'),
  /** @type {(...a: any[]) => any} */ renderSyncDialog: missing('renderSyncDialog'),
  /** A mirror copy written elsewhere while locked is merged now. @type {() => void} */ mirrorAfterUnlock: missing('mirrorAfterUnlock'),
  // cloud sync
  /** @type {(...a: any[]) => any} */ desktopCloudSync: missing('desktopCloudSync'),
  /** @type {(...a: any[]) => any} */ refreshDesktopRemoteMeta: missing('refreshDesktopRemoteMeta'),
  /** @type {(...a: any[]) => any} */ renderDesktopRemoteSummary: missing('renderDesktopRemoteSummary'),
  // clipboard
  /** @type {(...a: any[]) => any} */ copyItemQuickPart: missing('copyItemQuickPart'),
};

/** @typedef {typeof table} PageLinks */

/** @type {Readonly<PageLinks>} */
export const links = table;

/** @param {Partial<PageLinks>} parts */
export function provideLinks(parts) {
  for (const [name, fn] of Object.entries(parts)) {
    if (!Object.hasOwn(table, name)) throw new Error(`unknown page link: ${name}`);
    if (typeof fn !== 'function') throw new TypeError(`page link ${name} needs a function`);
    table[name] = fn;
  }
}
