// Locking: by hand, on idle and on minimise; what a lock clears.
import { closeAllVaultFloatingMenus, cancelRelayCopy } from '../context-menu/index.js';
import { state } from '../../app/state.js';
import { forgetWatchtowerBreachCounts } from '../watchtower/index.js';
import { callNotBuilt } from '../../app/not-built.js';
import { changed } from '../../app/notify.js';
import { cancelDesktopCloudSync } from '../cloud-sync/index.js';
import { showDesktopGate } from './gate.js';
import { showToast } from '../modals/index.js';
import { refreshDesktopAccountIndicators } from '../sync/index.js';
import { normalizeAutoLockMinutes, getDesktopClientPrefs } from '../session/index.js';
import { discardEditorForLock } from '../editor/index.js';
import { wipeGeneratorForLock } from '../generator/index.js';
import { discardImportReview } from '../import/index.js';
import { dismissAppDialogs } from '../modals/index.js';
import { closeQuickAccessForLock } from '../quick-search/index.js';
import { closeIdentityPresetEditModal } from '../identities/index.js';
import { closeSyncSettingsModal } from '../sync/index.js';
import { closeVaultExportModal } from '../export/index.js';
import { closeVaultManageModal } from '../spaces/index.js';
import { closeCompanyModal } from '../settings/index.js';
import { closeHelpDocsModal } from '../help/index.js';
import { closeAutoLockSettingsModal } from './auto-lock.js';
import { closeSecureShareModal } from '../share/index.js';
import { clearDesktopFamilyKeys } from '../family/index.js';

export const IDLE_CHECK_MS = 5000;
const MOUSE_MOVE_MIN_MS = 2000;

// --- Locking ---------------------------------------------------------------------------

// Every dialog and panel of the page; a lock closes them all and empties what was typed.
const LOCK_DIALOGS = [
  'item-editor-modal', 'generatorModal', 'importModal', 'appNoticeModal', 'appConfirmModal', 'appPromptModal',
  'quickAccessModal', 'identityPresetEditModal', 'syncSettingsModal', 'vaultExportModal', 'vault-manage-modal',
  'autoLockSettingsModal', 'companyModal', 'helpDocsModal', 'secureShareModal', 'secureShareQrZoom',
  'accountAuthModal', 'desktopUserProfileModal', 'desktopAccountMenu',
];
const TEXT_INPUTS = 'textarea, input:not([type]), input[type="text"], input[type="password"], input[type="search"], '
  + 'input[type="email"], input[type="url"], input[type="tel"], input[type="file"]';

function closeDialogsForLock() {
  // Each feature drops its own state first (pending answers, review rows, history) ...
  const closers = [
    discardEditorForLock, wipeGeneratorForLock, discardImportReview, dismissAppDialogs, closeQuickAccessForLock,
    closeIdentityPresetEditModal, closeSyncSettingsModal, closeVaultExportModal, closeVaultManageModal,
    closeAutoLockSettingsModal, closeCompanyModal, closeHelpDocsModal, closeSecureShareModal,
  ];
  for (const close of closers) {
    try { close(); } catch (e) { console.warn('closing a dialog on lock failed', e); }
  }
  // ... then nothing stays open or filled in, whichever path a dialog was opened by.
  for (const id of LOCK_DIALOGS) {
    const el = document.getElementById(id);
    if (!el) continue;
    el.classList.add('hidden');
    for (const input of el.querySelectorAll(TEXT_INPUTS)) input.value = '';
  }
}

export function lockDesktopVaultNow(options = {}) {
  closeDialogsForLock();
  closeAllVaultFloatingMenus();
  cancelRelayCopy(true);
  if (state.desktopVaultUnlocked) {
    state.desktopVaultUnlocked = false;
    state.desktopMasterPass = '';
    state.desktopGateMode = 'unlock';
    state.vaultItems = [];
    forgetWatchtowerBreachCounts();
    clearDesktopFamilyKeys();
    state.identityPresets = { emails: [], phones: [], usernames: [] };
    state.desktopTombstones = [];
    state.desktopPresetTombstones = [];
    state.desktopItemStamps = {};
    state.desktopSpacesDeleted = {};
    state.desktopForeignExtras = {};
    cancelDesktopCloudSync();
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
