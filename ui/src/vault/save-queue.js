// @ts-check
// The encrypted save: one write at a time, in call order, each with the snapshot of its call.
import { isDesktopHost, invokeHost } from '../app/host.js';
import { state } from '../app/state.js';
import { ENVELOPE_KEY } from './records.js';
import { core } from '../app/util.js';
import { vaultHooks } from './hooks.js';
import { normalizeDesktopIdentityPresets } from './identity-presets.js';
import { buildDesktopVaultDocument, vaultDocumentBytes } from './document.js';
import { showToast } from '../app/toast.js';
import { noteItemsChanged } from '../app/notify.js';

// --- Save queue -----------------------------------------------------------------------

let waitingJob = null; // queued, not yet started: a newer save may fold into it
let holdCloudSync = 0;

export async function writeDesktopEnvelope(envelope) {
  const payload = JSON.stringify(envelope);
  let path;
  if (isDesktopHost()) {
    const wanted = vaultHooks.mirrorDirForSave();
    // The mirror copy is written only over a copy this device has read: one changed elsewhere
    // is merged first (and written by the save that follows).
    const mirror = wanted ? await vaultHooks.mirrorForWrite(wanted) : null;
    // The envelope crosses the bridge once, under the one name the host reads: a second copy
    // under a snake_case name doubled the text to serialise, transfer and parse on every save.
    path = await invokeHost('save_local_vault_json', {
      dataJson: payload, customPath: state.desktopDataDir || null,
      mirrorPath: mirror, mirror_path: mirror,
    });
    if (mirror) {
      try { vaultHooks.mirrorWritten(mirror, payload); } catch { /* bookkeeping only */ }
    }
    if (typeof path === 'string' && path) {
      state.desktopVaultFilePath = path;
      const field = /** @type {HTMLInputElement | null} */ (document.getElementById('syncLocalVaultPath'));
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

// The key of the next save, derived ahead while nothing waits for it: a save then costs no key
// derivation of its own (the slowest part of it by far). One key seals one envelope (each save
// still gets a salt of its own); it is bound to the master password it was derived from and
// dropped by a lock. Held here only, never on the page's state.
/** @type {{ pass: string, key: Promise<any> } | null} */
let nextKey = null;

// Starts deriving the next save's key under the current master password (unlocked only).
export function prepareNextSaveKey() {
  const pass = state.desktopMasterPass;
  if (!state.desktopVaultUnlocked || !pass || !core().prepareEnvelopeKey) return;
  if (nextKey && nextKey.pass === pass) return;
  const key = core().prepareEnvelopeKey(pass);
  key.catch(() => {});
  nextKey = { pass, key };
}

// Forgets a key derived ahead (a lock).
export function forgetNextSaveKey() {
  nextKey = null;
}

async function takeSaveKey(pass) {
  const next = nextKey;
  nextKey = null;
  if (!next || next.pass !== pass) return null;
  try {
    return await next.key;
  } catch {
    return null;
  }
}

function runJob(job) {
  if (waitingJob === job) waitingJob = null;
  return (async () => {
    const prepared = await takeSaveKey(job.pass);
    // Without a key ready, the document's bytes are written while the key is derived.
    const envelope = await core().encryptJsonBytes(() => vaultDocumentBytes(job.doc), job.pass, prepared);
    job.doc = null;
    const path = await writeDesktopEnvelope(envelope);
    // The next save's key, under the password of the vault as it is now.
    if (state.desktopMasterPass === job.pass) prepareNextSaveKey();
    if (!job.holdSync) {
      try { vaultHooks.saved(); } catch { /* a failed schedule must not fail the save */ }
    }
    return path;
  })();
}

export function persistDesktopVaultStrict(options = {}) {
  noteItemsChanged();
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

// The written path; null when there is nothing to save with (locked); false when the save failed
// and its message is on screen, so the caller must not report success over it.
export async function persistVaultItemsToExeDir() {
  if (!state.desktopVaultUnlocked || !state.desktopMasterPass) return null;
  return persistDesktopVaultReported();
}

// The written path, or false when the save failed (locked included) and its message is on screen.
export async function persistDesktopVaultReported() {
  try {
    return await persistDesktopVaultStrict();
  } catch (e) {
    showToast(`⚠️ 保险库保存失败：${e?.message || e}`);
    return false;
  }
}

export function waitForDesktopSaves() {
  return (state.desktopPersistChain || Promise.resolve()).catch(() => {});
}

export function holdDesktopCloudSync(fn) {
  holdCloudSync += 1;
  const done = () => { holdCloudSync -= 1; };
  return Promise.resolve().then(fn).finally(done);
}

// Saves the identity presets (kept in the same vault file as the items).
export function persistDesktopIdentityPresets() {
  state.identityPresets = normalizeDesktopIdentityPresets(state.identityPresets);
  return persistVaultItemsToExeDir();
}
