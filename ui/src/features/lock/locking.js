// Locking: by hand, on idle and on minimise; what a lock clears.
import { closeAllVaultFloatingMenus, cancelRelayCopy } from '../context-menu/index.js';
import { state } from '../../app/state.js';
import { forgetWatchtowerBreachCounts } from '../watchtower/index.js';
import { callNotBuilt } from '../../app/not-built.js';
import { changed } from '../../app/notify.js';
import { showDesktopGate } from './gate.js';
import { showToast } from '../modals/index.js';
import { refreshDesktopAccountIndicators } from '../sync/index.js';
import { normalizeAutoLockMinutes, getDesktopClientPrefs } from '../session/index.js';

export const IDLE_CHECK_MS = 5000;
const MOUSE_MOVE_MIN_MS = 2000;

// --- Locking ---------------------------------------------------------------------------

export function lockDesktopVaultNow(options = {}) {
  try { closeAllVaultFloatingMenus(); } catch { /* ignored */ }
  try { cancelRelayCopy(true); } catch { /* ignored */ }
  if (state.desktopVaultUnlocked) {
    state.desktopVaultUnlocked = false;
    state.desktopMasterPass = '';
    state.desktopGateMode = 'unlock';
    state.vaultItems = [];
    try { forgetWatchtowerBreachCounts(); } catch { /* ignored */ }
    try { callNotBuilt('clearDesktopFamilyKeys'); } catch { /* ignored */ }
    state.identityPresets = { emails: [], phones: [], usernames: [] };
    state.desktopTombstones = [];
    state.desktopPresetTombstones = [];
    state.desktopItemStamps = {};
    state.desktopSpacesDeleted = {};
    state.desktopForeignExtras = {};
    try { callNotBuilt('cancelDesktopCloudSync'); } catch { /* ignored */ }
    state.selectedItemId = null;
    changed('items', 'spaces', 'identities', 'selection');
  }
  if (state.currentAppMode === 'vault' || state.currentAppMode === 'identities') showDesktopGate();
  else if (!options.silent) showToast('🔒 保险库已锁定');
  refreshDesktopAccountIndicators();
}


// --- Idle lock -------------------------------------------------------------------------

export function resetDesktopIdleTimer() {
  state.lastVaultUserActivityAt = Date.now();
}

export function onActivity() {
  state.lastVaultUserActivityAt = Date.now();
}

export function onMouseMove() {
  const now = Date.now();
  if (now - state.lastVaultMouseMoveAt < MOUSE_MOVE_MIN_MS) return;
  state.lastVaultMouseMoveAt = now;
  state.lastVaultUserActivityAt = now;
}

export function checkDesktopIdleLock() {
  if (!state.desktopVaultUnlocked) return false;
  const minutes = normalizeAutoLockMinutes(getDesktopClientPrefs().autoLockMinutes);
  if (!(minutes > 0)) return false;
  if (Date.now() - state.lastVaultUserActivityAt < minutes * 60000) return false;
  lockDesktopVaultNow({ silent: true });
  showToast('🔒 闲置已达设定时间，密码保险库已自动锁定');
  return true;
}
