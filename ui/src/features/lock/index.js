// The lock screen (set-up, unlock, cloud unlock), locking by hand, on idle and on minimise,
// the auto-lock dialog and the change of master password: the feature's wiring and public face.
import { expose } from '../../app/expose.js';
import { registerVaultHooks } from '../../vault/hooks.js';
import { validateDesktopMasterPassword, newPassphrase } from './rules.js';
import { promptSetDesktopMasterPassword } from './change-password.js';
import { registerActions } from '../../app/actions.js';
import { onLock } from '../../app/notify.js';
import { state } from '../../app/state.js';
import { showToast } from '../../app/toast.js';
import { byId } from '../../app/dom.js';
import { copyToClipboard } from '../clipboard/index.js';
import {
  openAutoLockSettingsModal, closeAutoLockSettingsModal, saveAutoLockSettings, refreshAutoLockLabels,
  formatAutoLockDuration, pickAutoLockMinutes,
} from './auto-lock.js';
import { lockDesktopVaultNow, checkDesktopIdleLock, IDLE_CHECK_MS } from './locking.js';
import { resetDesktopIdleTimer, onActivity, onMouseMove } from './activity.js';
import {
  showDesktopGate, hideDesktopGate, refreshDesktopGateTexts, unlockDesktopVaultSubmit,
  onDesktopVaultUnlocked, isDesktopGateShown, setInputMasked, updateGateStrength,
} from './gate.js';
export { hideDesktopGate, showDesktopGate, refreshDesktopGateTexts } from './gate.js';
export { refreshAutoLockLabels } from './auto-lock.js';
export { formatAutoLockDuration, openAutoLockSettingsModal } from './auto-lock.js';
export { lockDesktopVaultNow } from './locking.js';

// --- Wiring ---------------------------------------------------------------------------------

export function init() {
  onLock(() => closeAutoLockSettingsModal());
  registerVaultHooks({ refreshGateTexts: refreshDesktopGateTexts, showGate: showDesktopGate });
  expose({
    validateDesktopMasterPassword, showDesktopGate, hideDesktopGate, refreshDesktopGateTexts, unlockDesktopVaultSubmit,
    onDesktopVaultUnlocked, lockDesktopVaultNow, resetDesktopIdleTimer, checkDesktopIdleLock,
    openAutoLockSettingsModal, closeAutoLockSettingsModal, saveAutoLockSettings, refreshAutoLockLabels,
    formatAutoLockDuration, promptSetDesktopMasterPassword, isDesktopGateShown,
  });
  registerActions({
    unlockDesktopVaultSubmit: () => unlockDesktopVaultSubmit(),
    lockVaultNow: () => lockDesktopVaultNow(),
    changeMasterPassword: () => promptSetDesktopMasterPassword(),
    toggleGateMask: () => {
      const input = byId('desktopGateInput');
      const masked = input.type !== 'password';
      setInputMasked(masked);
      // The confirmation follows the visible field, so hiding it keeps what was shown confirmed.
      if (state.desktopGateMode === 'setup') byId('desktopGateConfirmInput').value = input.value;
      refreshDesktopGateTexts();
    },
    gateInput: (el) => {
      if (state.desktopGateMode === 'setup' && el.type === 'text') byId('desktopGateConfirmInput').value = el.value;
      updateGateStrength();
    },
    copyGatePassphrase: async () => {
      const v = byId('desktopGateInput').value.trim();
      if (!v) {
        showToast('⚠️ 当前口令为空，请先生成或输入主口令');
        return;
      }
      // A secret copy, silent: the wipe and countdown apply, the message below is the only one.
      if (await copyToClipboard(v, true, null, true)) showToast('📋 主口令已复制到剪贴板！请妥善保存后按 Enter 确认');
    },
    regenerateGatePassphrase: () => {
      const phrase = newPassphrase();
      setInputMasked(false);
      byId('desktopGateInput').value = phrase;
      byId('desktopGateConfirmInput').value = phrase;
      refreshDesktopGateTexts();
      showToast('🎲 已重新生成 64 位高复杂度主口令，可复制或直接编辑');
    },
    clearGatePassphrase: () => {
      setInputMasked(false);
      const input = byId('desktopGateInput');
      input.value = '';
      byId('desktopGateConfirmInput').value = '';
      refreshDesktopGateTexts();
      input.focus();
    },
    gateForceSetup: () => showDesktopGate({ forceSetup: true }),
    openAutoLockSettingsModal: () => openAutoLockSettingsModal(),
    closeAutoLockSettingsModal: () => closeAutoLockSettingsModal(),
    saveAutoLockSettings: () => saveAutoLockSettings(),
    pickAutoLockMinutes: (el) => pickAutoLockMinutes(Number(el.dataset.minutes)),
  });
  const gateKeys = (e) => {
    if (e.key === 'Escape' && !e.isComposing) {
      const dialog = byId('autoLockSettingsModal');
      if (dialog && !dialog.classList.contains('hidden')) {
        e.preventDefault();
        closeAutoLockSettingsModal();
      }
      return;
    }
    if (e.key !== 'Enter' || e.isComposing) return;
    if (e.target?.id === 'desktopGateInput' || e.target?.id === 'desktopGateConfirmInput') {
      e.preventDefault();
      unlockDesktopVaultSubmit();
    }
  };
  document.addEventListener('keydown', gateKeys);
  for (const ev of ['mousedown', 'keydown', 'wheel', 'touchstart']) {
    window.addEventListener(ev, onActivity, { capture: true, passive: true });
  }
  window.addEventListener('mousemove', onMouseMove, { capture: true, passive: true });
  setInterval(checkDesktopIdleLock, IDLE_CHECK_MS);
}
