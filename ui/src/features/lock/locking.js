// Locking: by hand, on idle and on minimise; what a lock clears. Each feature drops its own
// part when told through the notifier (onLock in its init()); this file knows none of them.
import { state } from '../../app/state.js';
import { changed, announceLock } from '../../app/notify.js';
import { showDesktopGate } from './gate.js';
import { showToast } from '../../app/toast.js';
import { normalizeAutoLockMinutes, getDesktopClientPrefs } from '../session/index.js';
import { forgetNextSaveKey } from '../../vault/save-queue.js';

export const IDLE_CHECK_MS = 5000;

// --- Locking ---------------------------------------------------------------------------

// A lock leaves no dialog or panel open or filled in, whichever path it was opened by: each
// one's markup carries data-closes-on-lock.
const TEXT_INPUTS = 'textarea, input:not([type]), input[type="text"], input[type="password"], input[type="search"], '
  + 'input[type="email"], input[type="url"], input[type="tel"], input[type="file"]';

function sweepDialogs() {
  for (const el of document.querySelectorAll('[data-closes-on-lock]')) {
    el.classList.add('hidden');
    for (const input of el.querySelectorAll(TEXT_INPUTS)) /** @type {HTMLInputElement} */ (input).value = '';
  }
}

export function lockDesktopVaultNow(options = {}) {
  const wasUnlocked = !!state.desktopVaultUnlocked;
  announceLock(wasUnlocked, () => {
    sweepDialogs();
    if (!wasUnlocked) return;
    state.desktopVaultUnlocked = false;
    state.desktopMasterPass = '';
    forgetNextSaveKey();
    state.desktopGateMode = 'unlock';
    state.vaultItems = [];
    state.identityPresets = { emails: [], phones: [], usernames: [] };
    state.desktopTombstones = [];
    state.desktopPresetTombstones = [];
    state.desktopItemStamps = {};
    state.desktopSpacesDeleted = {};
    state.desktopForeignExtras = {};
    state.selectedItemId = null;
    changed('items', 'spaces', 'identities', 'selection');
  });
  if (state.currentAppMode === 'vault' || state.currentAppMode === 'identities') showDesktopGate();
  else if (!options.silent) showToast('🔒 保险库已锁定');
}


// --- Idle lock -------------------------------------------------------------------------

export function checkDesktopIdleLock() {
  if (!state.desktopVaultUnlocked) return false;
  const minutes = normalizeAutoLockMinutes(getDesktopClientPrefs().autoLockMinutes);
  if (!(minutes > 0)) return false;
  if (Date.now() - state.lastVaultUserActivityAt < minutes * 60000) return false;
  lockDesktopVaultNow({ silent: true });
  showToast('🔒 闲置已达设定时间，密码保险库已自动锁定');
  return true;
}
