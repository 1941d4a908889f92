// @ts-check
// What the vault layer asks of the features above it. Dependencies point downwards, so the
// vault does not import features: each feature hands its part over from its init(), and
// app/main.js runs every init() before boot reads the vault. A part nobody handed over throws,
// so a lost registration shows up at its first use instead of doing nothing.

const missing = (name) => () => {
  throw new Error(`vault hook ${name} has no handler`);
};

const hooks = {
  /** The session saved beside this install (host mode). @type {(instanceId: string) => Promise<void>} */
  loadHostSession: missing('loadHostSession'),
  /** The session kept in Web Storage (browser preview). @type {() => void} */
  loadWebSession: missing('loadWebSession'),
  /** The folder the host also writes each save to, or null. @type {() => string | null} */
  mirrorDirForSave: missing('mirrorDirForSave'),
  /** Before a save writes the mirror copy: the folder to write it to, or null to leave the copy
   * as it is this time (it changed since this device last read it and is merged first).
   * @type {(dir: string) => Promise<string | null>} */
  mirrorForWrite: async (dir) => dir,
  /** The mirror copy has been written with this text. @type {(dir: string, payload: string) => void} */
  mirrorWritten: () => {},
  /** A save has been written: automatic cloud sync may follow. @type {() => void} */
  saved: missing('saved'),
  /** No vault here: looks for the account's backup to offer on the lock screen. @type {() => Promise<unknown>} */
  probeRemoteBackup: missing('probeRemoteBackup'),
  /** The lock screen's texts for the mode the start-up read decided. @type {() => void} */
  refreshGateTexts: missing('refreshGateTexts'),
  /** Shows the lock screen. @type {() => void} */
  showGate: missing('showGate'),
};

/** @typedef {typeof hooks} VaultHooks */

/** @type {Readonly<VaultHooks>} */
export const vaultHooks = hooks;

/** @param {Partial<VaultHooks>} parts */
export function registerVaultHooks(parts) {
  for (const [name, fn] of Object.entries(parts)) {
    if (!Object.hasOwn(hooks, name)) throw new Error(`unknown vault hook: ${name}`);
    if (typeof fn !== 'function') throw new TypeError(`vault hook ${name} needs a function`);
    hooks[name] = fn;
  }
}
