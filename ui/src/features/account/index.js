// The sync account: the header button and its menu, the authentication dialog (login,
// registration, remembered accounts, switching) and logout. The session record itself lives
// in the client-session feature; the profile dialog is its own feature.
import { expose } from '../../app/expose.js';
import { provideLinks } from '../../app/links.js';
import { links } from '../../app/links.js';
import { registerActions, plainActions } from '../../app/actions.js';
import { state } from '../../app/state.js';
import { byId } from '../../app/dom.js';
import { setAppMode } from '../../app/view.js';
import {
  getDesktopCloudSession, normalizeCloudBase, isOfficialCloudBase, switchDesktopCloudTargetBase, setEffectiveSyncMode,
  saveRememberedSelfHostBase, getOfficialCloudBase, getDesktopClientPrefs,
} from '../session/index.js';
import { closeSyncSettingsModal, getInspectedSyncMode } from '../sync/index.js';
import { lockDesktopVaultNow, openAutoLockSettingsModal } from '../lock/index.js';
import { showToast } from '../../app/toast.js';
import {
  desktopCloudAuth, handlePostAccountAuthOrSwitch, confirmDesktopCloudLogout, desktopCloudLogout,
  setAccountViewsCloser,
} from './auth.js';
import {
  openAuthModal, closeAccountModal, isAccountModalOpen, handleLoginSubmit, handleRegisterSubmit, loginAsGuest,
  switchAuthTab, fillRegisterPassword, updateRegisterStrength, chooseSavedAccount, removeSavedAccount,
  forgotAccountPassword, summaryActions, syncNowFromAccount, accountPasswordStrength,
} from './dialog.js';
import {
  refreshDesktopAccountButton, openDesktopAccountMenu, closeDesktopAccountMenu, positionDesktopAccountMenu,
  isAccountMenuOpen,
} from './menu.js';
import { rememberDesktopSavedAccount, getDesktopAccountDisplayName, addAccountIdentityPresets, desktopAccountKey } from './accounts.js';
export { cloudRequest, isAuthExpired, dataOf, messageOf, sessionBase } from './cloud.js';
export { AVATAR_COLORS, avatarClass, avatarLetter, validColor } from './accounts.js';

export {
  openAuthModal, closeAccountModal, handleLoginSubmit, handleRegisterSubmit, loginAsGuest, desktopCloudAuth,
  handlePostAccountAuthOrSwitch, confirmDesktopCloudLogout, desktopCloudLogout, rememberDesktopSavedAccount,
  positionDesktopAccountMenu, refreshDesktopAccountButton, getDesktopAccountDisplayName, addAccountIdentityPresets,
};

// Logged out the header button opens the login; logged in it opens and closes the menu.
export function toggleDesktopAccountMenu() {
  if (!getDesktopCloudSession().token) {
    closeDesktopAccountMenu();
    openAuthModal('login');
    return;
  }
  if (isAccountMenuOpen()) closeDesktopAccountMenu();
  else openDesktopAccountMenu();
}

// "Log in / register" in the sync dialog's server panel: the login goes to the server shown there.
export function goToLoginFromSyncPanel() {
  const previewed = getInspectedSyncMode();
  if (previewed === 'self_hosted') {
    const typed = normalizeCloudBase(byId('selfHostBaseInput')?.value);
    const base = (typed && !isOfficialCloudBase(typed) ? typed : '') || normalizeCloudBase(getDesktopClientPrefs().selfHostBase);
    if (!base || isOfficialCloudBase(base)) {
      showToast('⚠️ 请先在上方填写并保存自建服务器地址，再登录该节点账号');
      byId('selfHostBaseInput')?.focus();
      return false;
    }
    saveRememberedSelfHostBase(base);
    switchDesktopCloudTargetBase(base);
    setEffectiveSyncMode('self_hosted', true);
  } else {
    switchDesktopCloudTargetBase(getOfficialCloudBase());
    setEffectiveSyncMode('official_cloud', true);
  }
  closeSyncSettingsModal();
  openAuthModal('login');
  return true;
}

function onKeydown(e) {
  if (e.isComposing) return;
  if (e.key === 'Escape') {
    if (isAccountMenuOpen()) {
      closeDesktopAccountMenu();
      return;
    }
    if (isAccountModalOpen() && !document.querySelector('#appConfirmModal:not(.hidden)')) {
      e.preventDefault();
      closeAccountModal();
    }
    return;
  }
  if (e.key !== 'Enter') return;
  const id = e.target?.id;
  const next = (to) => {
    e.preventDefault();
    byId(to)?.focus();
  };
  if (id === 'loginAccountInput') {
    if (!byId('loginPasswordInput').value) next('loginPasswordInput');
    else { e.preventDefault(); handleLoginSubmit(); }
  } else if (id === 'loginPasswordInput') {
    e.preventDefault();
    handleLoginSubmit();
  } else if (id === 'regEmailInput') next('regPhoneInput');
  else if (id === 'regPhoneInput') next('regUsernameInput');
  else if (id === 'regUsernameInput') next('regPasswordInput');
  else if (id === 'regPasswordInput') next('regConfirmInput');
  else if (id === 'regConfirmInput') {
    e.preventDefault();
    handleRegisterSubmit();
  }
}

function onPointerDown(e) {
  if (!isAccountMenuOpen()) return;
  const t = e.target;
  if (t instanceof Node && (byId('desktopAccountMenu')?.contains(t) || byId('btnAccount')?.contains(t))) return;
  closeDesktopAccountMenu();
}

// Menu entries close the menu first.
const fromMenu = (fn) => () => {
  closeDesktopAccountMenu();
  fn();
};

export function init() {
  provideLinks({ closeAccountModal, openAuthModal, refreshDesktopAccountButton, rememberDesktopSavedAccount });
  setAccountViewsCloser(() => {
    closeDesktopAccountMenu();
    closeAccountModal();
  });
  expose({
    openAuthModal, closeAccountModal, handleLoginSubmit, handleRegisterSubmit, loginAsGuest, desktopCloudAuth,
    handlePostAccountAuthOrSwitch, confirmDesktopCloudLogout, desktopCloudLogout, toggleDesktopAccountMenu,
    positionDesktopAccountMenu, rememberDesktopSavedAccount, getDesktopAccountDisplayName, desktopAccountKey,
    accountPasswordStrength, goToLoginFromSyncPanel,
  });
  registerActions({
    ...plainActions({
      closeAccountModal, handleLoginSubmit, handleRegisterSubmit, loginAsGuest, forgotAccountPassword,
    }),
    switchAuthTab: (el) => switchAuthTab(el.dataset.tab),
    registerPasswordInput: () => updateRegisterStrength(),
    fillRegisterPassword: (el) => fillRegisterPassword(el.dataset.rule),
    chooseSavedAccount: (el) => chooseSavedAccount(el.dataset.key),
    forgetSavedAccount: (el) => removeSavedAccount(el.dataset.key),
    confirmDesktopCloudLogout: () => { closeDesktopAccountMenu(); confirmDesktopCloudLogout(); },
    ...summaryActions,
    accountMenuProfile: fromMenu(() => links.openDesktopUserProfileModal('basic')),
    accountMenuAutoLock: fromMenu(() => openAutoLockSettingsModal()),
    accountMenuSyncNow: fromMenu(() => syncNowFromAccount()),
    accountMenuLock: fromMenu(() => {
      if (state.desktopVaultUnlocked) lockDesktopVaultNow();
      else setAppMode('vault');
    }),
    accountMenuPassword: fromMenu(() => links.openDesktopUserProfileModal('security')),
    accountMenuSwitch: fromMenu(() => openAuthModal({ forceSwitchAccount: true })),
    accountMenuLogout: fromMenu(() => confirmDesktopCloudLogout()),
    syncGoLogin: () => goToLoginFromSyncPanel(),
    syncOpenProfile: () => { closeSyncSettingsModal(); links.openDesktopUserProfileModal('basic'); },
    syncSwitchAccount: () => { closeSyncSettingsModal(); openAuthModal({ forceSwitchAccount: true }); },
    syncLogout: () => confirmDesktopCloudLogout(),
  });
  document.addEventListener('keydown', onKeydown);
  document.addEventListener('mousedown', onPointerDown, true);
  setTimeout(refreshDesktopAccountButton, 0);
}
