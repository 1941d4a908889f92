// The workspace's keyboard table: one key-down handler on the window.
import { expose } from '../../app/expose.js';
import { state } from '../../app/state.js';
import { showToast } from '../../app/toast.js';
import {
  closeAllVaultFloatingMenus, isAnyFloatingMenuOpen, startRelayCopy, completeRelayCopyStep2,
  hasPendingRelay, quickCopyMeta,
} from '../context-menu/index.js';
import { selectVaultItem, scrollVaultItemIntoView, getFilteredVaultItems } from '../list/index.js';
import { toggleQuickAccess, closeQuickAccessFromEscape, isQuickAccessOpen } from '../quick-search/index.js';
import { openNewItemModal, openEditItemModal } from '../editor/index.js';
import { launchWebsiteWithAutofill } from '../login/index.js';
import { copyItemQuickPart } from '../clipboard/index.js';
import { lockDesktopVaultNow } from '../lock/index.js';

function isShown(el) {
  if (!el || el.classList.contains('hidden') || el.hidden) return false;
  const style = getComputedStyle(el);
  return style.display !== 'none' && style.visibility !== 'hidden' && el.getClientRects().length > 0;
}

// Dialogs that take the keyboard: the lock screen, the item editor, the generator, the
// in-page notice/confirm/prompt and every other modal of the page. Modals follow the naming
// "...Modal"/"...-modal"; anything else can opt in with data-blocking-modal.
const BLOCKING_SELECTOR = [
  '[data-blocking-modal]', '[id$="Modal"]', '[id$="-modal"]', '[id$="_modal"]',
  '#desktopVaultGate',
].join(',');

export function isAnyBlockingVaultModalOpen() {
  for (const el of document.querySelectorAll(BLOCKING_SELECTOR)) {
    if (isShown(el)) return true;
  }
  return false;
}

export function isEditableInputElement(el) {
  if (!(el instanceof Element)) return false;
  const tag = el.tagName;
  if (tag === 'INPUT' || tag === 'TEXTAREA' || tag === 'SELECT') return true;
  if (el.isContentEditable) return true;
  return !!el.closest('[contenteditable]:not([contenteditable="false"])');
}

function isQuickSearchOpen() {
  return !!isQuickAccessOpen();
}

function inVaultUnlocked() {
  return state.currentAppMode === 'vault' && !!state.desktopVaultUnlocked;
}

function selectedItem() {
  const id = state.selectedItemId;
  if (id === null || id === undefined) return null;
  return (state.vaultItems || []).find((it) => it && it.id === id) || null;
}

function hasTextSelection() {
  const sel = window.getSelection && window.getSelection();
  return !!(sel && !sel.isCollapsed && String(sel).length > 0);
}

function lockNow() {
  closeAllVaultFloatingMenus();
  lockDesktopVaultNow();
}

function moveSelection(down) {
  const list = getFilteredVaultItems() || [];
  if (!list.length) return;
  const idx = list.findIndex((it) => it && it.id === state.selectedItemId);
  let next;
  if (idx < 0) next = down ? 0 : list.length - 1;
  else next = Math.max(0, Math.min(list.length - 1, idx + (down ? 1 : -1)));
  closeAllVaultFloatingMenus();
  const id = list[next].id;
  selectVaultItem(id);
  // The list draws only the rows around its scroll position: scroll by the list's own row
  // geometry, so a row outside the drawn window is reached too.
  scrollVaultItemIntoView(id);
}

function focusSearch() {
  const box = document.getElementById('vaultSearchInput');
  if (box) {
    box.focus();
    if (typeof box.select === 'function') box.select();
  }
}

export function handleVaultKeydown(e) {
  const ctrl = e.ctrlKey || e.metaKey;
  if (e.altKey) return;
  const key = e.key && e.key.length === 1 ? e.key.toLowerCase() : e.key;
  const done = () => { e.preventDefault(); e.stopPropagation(); };

  if (ctrl && e.shiftKey && key === 'v') {
    if (hasPendingRelay()) { done(); completeRelayCopyStep2(e); return; }
    const item = selectedItem();
    if (inVaultUnlocked() && item && !isAnyBlockingVaultModalOpen()) { done(); startRelayCopy(item.id, e, null); }
    return;
  }
  if (ctrl && !e.shiftKey && key === 'k') {
    done();
    closeAllVaultFloatingMenus();
    toggleQuickAccess();
    return;
  }
  if (ctrl && !e.shiftKey && key === 'l') { done(); lockNow(); return; }
  if (ctrl && !e.shiftKey && key === 'f') {
    if (inVaultUnlocked() && !isAnyBlockingVaultModalOpen()) { done(); focusSearch(); }
    return;
  }
  if (key === 'Escape' && !ctrl && !e.shiftKey) {
    if (isAnyFloatingMenuOpen()) { done(); closeAllVaultFloatingMenus(); return; }
    if (isQuickSearchOpen()) {
      done();
      // The panel knows whether the global shortcut summoned it (then the window goes away too).
      closeQuickAccessFromEscape();
      return;
    }
    return;
  }
  if (!inVaultUnlocked() || isAnyBlockingVaultModalOpen() || isEditableInputElement(e.target) || isEditableInputElement(document.activeElement)) return;

  if (!ctrl && !e.shiftKey && (key === 'ArrowDown' || key === 'ArrowUp')) {
    done();
    moveSelection(key === 'ArrowDown');
    return;
  }
  if (ctrl && !e.shiftKey && key === 'n') { done(); openNewItemModal('login'); return; }

  const item = selectedItem();
  if (!item || !ctrl) return;
  if (e.shiftKey) {
    if (key === 'c') { done(); copyItemQuickPart(item.id, 'totp', null, e); }
    return;
  }
  switch (key) {
    case 'c':
      // Selected text gets the browser's own copy.
      if (hasTextSelection()) return;
      done();
      copyItemQuickPart(item.id, 'password', null, e);
      return;
    case 'b':
      done();
      copyItemQuickPart(item.id, 'account', null, e);
      return;
    case 'o': {
      done();
      const url = quickCopyMeta(item).url;
      if (url && !item.isDeleted) launchWebsiteWithAutofill(item.id, 'smart', e);
      else showToast('⚠️ 当前凭据未配置可跳转的网址');
      return;
    }
    case 'e':
      if (item.isDeleted) return;
      done();
      openEditItemModal(item.id);
      return;
    default:
  }
}

export function init() {
  expose({ isAnyBlockingVaultModalOpen, isEditableInputElement });
  window.addEventListener('keydown', handleVaultKeydown);
}
