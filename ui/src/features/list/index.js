// The vault list: selection, view and tag filters, search and sort, and the item actions (star,
// duplicate, trash, restore, destroy, empty trash). Its rows and sidebar are drawn by render.js.
import { state } from '../../app/state.js';
import { provideLinks } from '../../app/links.js';
import { links } from '../../app/links.js';
import { showToast } from '../../app/toast.js';
import { getFreshExtensionBridgeStatus, launchWebsiteWithAutofill } from '../login/index.js';
import { setAppMode } from '../../app/view.js';
import { addDesktopTombstone } from '../../vault/records.js';
import { showAppConfirm } from '../../app/dialogs.js';
import { onChange } from '../../app/notify.js';
import { registerActions } from '../../app/actions.js';
import { selectVaultFilter } from '../spaces/index.js';
import { openDesktopFamilyPanel } from '../family/index.js';
import { openCustomTypeCreatePrompt } from '../types/index.js';
import { openImportModal } from '../import/index.js';
import { openVaultExportModal } from '../export/index.js';
import { expose } from '../../app/expose.js';
import { sameKey } from '../../vault/filter.js';
import {
  lastListKey, listStateKey, listed, redrawRows, renderVaultRows, refreshAllViews, renderVaultList,
  renderListWindow, renderVaultTypeFilters, scrollVaultItemIntoView, getFilteredVaultItems,
} from './render.js';
import { highlightSearchHit } from '../../vault/filter.js';
import {
  findItem, saveVault, nowDisplayTime, getItemQuickCopyMeta, extractPrimaryPassword,
  extractPrimarySecretFieldKey, extractPrimaryUrl, extractPrimaryUsername,
} from '../../vault/items.js';
import { readStored, writeStored } from '../../app/storage.js';
import { copyItemQuickPart } from '../clipboard/index.js';
export { highlightSearchHit } from '../../vault/filter.js';
export {
  spaceBadgeClass, renderVaultList, scrollVaultItemIntoView, getFilteredVaultItems, prepareListDraw,
} from './render.js';

export { VAULT_SORT_MODES, VIEW_NAMES, LIST_ROW_HEIGHT, WINDOW_THRESHOLD, WINDOW_OVERSCAN } from './render.js';
import { VAULT_SORT_MODES } from './render.js';

const SORT_STORAGE_KEY = 'tarnwick_vault_sort_mode';

// ---- selection and filters ----

export function selectVaultItem(id) {
  const previous = state.selectedItemId;
  state.selectedItemId = id || null;
  if (sameKey(lastListKey, listStateKey()) && listed.length) redrawRows([previous, state.selectedItemId]);
  else renderVaultRows();
  links.renderDetailPane();
  Promise.resolve().then(getFreshExtensionBridgeStatus).catch(() => {});
}

export function deselectVaultItem() {
  state.selectedItemId = null;
  renderVaultRows();
  links.renderDetailPane();
}

export function filterVaultView(category) {
  if (category === 'identities') {
    setAppMode('identities');
    return;
  }
  state.currentViewCategory = category || 'all';
  if (category === 'audit') state.selectedItemId = null;
  refreshAllViews();
}

export function onVaultSearchInput(text) {
  state.vaultSearchKeyword = String(text ?? '').trim();
  const input = document.getElementById('vaultSearchInput');
  const hasText = !!(input ? input.value : text);
  document.getElementById('vaultSearchShortcutBadge')?.classList.toggle('hidden', hasText);
  document.getElementById('vaultSearchClearBtn')?.classList.toggle('hidden', !hasText);
  renderVaultRows();
}

export function clearVaultSearchInput() {
  const input = document.getElementById('vaultSearchInput');
  if (input) input.value = '';
  onVaultSearchInput('');
  if (input) input.focus();
}

export function toggleVaultSort() {
  const idx = VAULT_SORT_MODES.findIndex((m) => m.id === state.vaultSortMode);
  const next = VAULT_SORT_MODES[(idx + 1) % VAULT_SORT_MODES.length];
  state.vaultSortMode = next.id;
  writeStored(SORT_STORAGE_KEY, next.id);
  renderVaultList();
  showToast(`↕️ 排序已切换为：${next.label}`);
}

export function filterByTag(tag) {
  const t = String(tag ?? '');
  state.activeTagFilter = state.activeTagFilter === t ? '' : t;
  renderVaultList();
}

// ---- item actions ----

export function toggleItemFavorite(id) {
  const item = findItem(id);
  if (!item) return;
  item.isFavorite = !item.isFavorite;
  saveVault();
  renderVaultList();
  links.renderDetailPane();
}

const deepCopy = (v) => (v == null ? v : JSON.parse(JSON.stringify(v)));

export function duplicateVaultItem(id) {
  const idx = state.vaultItems.findIndex((i) => i && i.id === id);
  if (idx < 0) return null;
  const src = state.vaultItems[idx];
  const r = 100 + Math.floor(Math.random() * 900);
  const title = `${src.title || '凭据'} (副本)`;
  const copy = {
    id: `item-${Date.now()}-${r}`,
    type: src.type || 'login',
    title,
    vault: src.vault || '',
    isFavorite: !!src.isFavorite,
    totpDisabled: !!src.totpDisabled,
    fields: deepCopy(src.fields) || {},
    customFields: deepCopy(src.customFields) || [],
    tags: Array.isArray(src.tags) ? src.tags.slice() : [],
    passwordHistory: [],
    notes: src.notes || '',
    updatedAt: nowDisplayTime(),
  };
  state.vaultItems.splice(idx + 1, 0, copy);
  state.selectedItemId = copy.id;
  saveVault();
  refreshAllViews();
  showToast(`📑 已克隆凭据副本「${title}」`);
  return copy;
}

function addTombstone(id) {
  addDesktopTombstone(id);
}

export async function deleteVaultItem(id) {
  const item = findItem(id);
  if (!item) return;
  if (!item.isDeleted) {
    item.isDeleted = true;
    item.deletedAt = new Date().toISOString();
    state.selectedItemId = null;
    saveVault();
    refreshAllViews();
    showToast('🗑️ 已移入废纸篓，可在左侧「废纸篓」中随时还原');
    return;
  }
  const confirm = showAppConfirm;
  const ok = await confirm(`确定要将「${item.title || ''}」从废纸篓中彻底物理销毁吗？`, {
    title: '彻底销毁凭据确认', subtitle: '此操作不可逆，将从本地加密库永久擦除', confirmText: '彻底销毁', isDanger: true,
  });
  if (!ok) return;
  const idx = state.vaultItems.findIndex((i) => i && i.id === id);
  if (idx >= 0) state.vaultItems.splice(idx, 1);
  addTombstone(id);
  state.selectedItemId = null;
  saveVault();
  refreshAllViews();
  showToast('🔥 条目已彻底销毁');
}

export function restoreVaultItem(id) {
  const item = findItem(id);
  if (!item) return;
  item.isDeleted = false;
  delete item.deletedAt;
  saveVault();
  refreshAllViews();
  showToast('♻️ 条目已从废纸篓成功还原！');
}

export async function emptyTrashNow() {
  const confirm = showAppConfirm;
  const ok = await confirm('确定要永久清空废纸篓中的所有凭据吗？清空后无法恢复。', {
    title: '清空废纸篓确认', subtitle: '永久擦除所有已删除条目', confirmText: '立即清空', isDanger: true,
  });
  if (!ok) return;
  const trashed = state.vaultItems.filter((i) => i && i.isDeleted);
  for (const i of trashed) addTombstone(i.id);
  state.vaultItems = state.vaultItems.filter((i) => !(i && i.isDeleted));
  state.selectedItemId = null;
  saveVault();
  refreshAllViews();
  showToast('🧹 废纸篓已清空');
}

function readStoredSortMode() {
  const v = readStored(SORT_STORAGE_KEY);
  if (VAULT_SORT_MODES.some((m) => m.id === v)) return v;
  return VAULT_SORT_MODES[0].id;
}

let scrollFrame = 0;
function onListScroll() {
  links.closeAllVaultFloatingMenus();
  if (scrollFrame) return;
  scrollFrame = requestAnimationFrame(() => { scrollFrame = 0; renderListWindow(); });
}

export function init() {
  provideLinks({ filterVaultView, getFilteredVaultItems, selectVaultItem });
  state.vaultSortMode = readStoredSortMode();
  onChange(['spaces', 'types', 'items'], renderVaultTypeFilters, 20);
  onChange(['spaces', 'types', 'items', 'selection'], renderVaultList, 30);
  // The list container scrolls; its scroll event does not bubble, so listen in the capture phase.
  document.addEventListener('scroll', (e) => { if (e.target && e.target.id === 'vaultList') onListScroll(); }, true);
  registerActions({
    selectVaultItem: (el) => selectVaultItem(el.dataset.itemId),
    deselectVaultItem: () => deselectVaultItem(),
    filterVaultView: (el) => filterVaultView(el.dataset.category),
    onVaultSearchInput: (el) => onVaultSearchInput(el.value),
    clearVaultSearchInput: () => clearVaultSearchInput(),
    toggleVaultSort: () => toggleVaultSort(),
    filterByTag: (el) => filterByTag(el.dataset.tag),
    showAllSpaces: () => selectVaultFilter('all'),
    openFamilySharingPanel: () => openDesktopFamilyPanel(),
    openCustomTypeCreateFromSidebar: () => openCustomTypeCreatePrompt(false),
    openImportModalFromList: () => openImportModal(),
    openExportModalFromList: () => openVaultExportModal(),
    openShortcutGuideFromList: (el, e) => links.toggleShortcutGuidePopover(e, el),
    clearTagFilter: () => { state.activeTagFilter = ''; renderVaultList(); },
    toggleItemFavorite: (el) => toggleItemFavorite(el.dataset.itemId),
    duplicateVaultItem: (el) => duplicateVaultItem(el.dataset.itemId),
    deleteVaultItem: (el) => deleteVaultItem(el.dataset.itemId),
    restoreVaultItem: (el) => restoreVaultItem(el.dataset.itemId),
    emptyTrashNow: () => emptyTrashNow(),
    copyItemQuickPart: (el, e) => copyItemQuickPart(el.dataset.itemId, el.dataset.part, el, e),
    launchItemFromRow: (el, e) => launchWebsiteWithAutofill(el.dataset.itemId, 'smart', e),
  });
  document.addEventListener('keydown', (e) => {
    if (e.key === 'Escape' && e.target instanceof Element && e.target.id === 'vaultSearchInput') {
      e.preventDefault();
      e.stopImmediatePropagation();
      clearVaultSearchInput();
    }
  }, true);
  expose({
    VAULT_SORT_MODES, renderVaultList, renderVaultTypeFilters, getFilteredVaultItems, selectVaultItem,
    deselectVaultItem, filterVaultView, onVaultSearchInput, clearVaultSearchInput, toggleVaultSort, filterByTag,
    toggleItemFavorite, duplicateVaultItem, deleteVaultItem, restoreVaultItem, emptyTrashNow,
    getItemQuickCopyMeta, copyItemQuickPart, extractPrimaryPassword, extractPrimarySecretFieldKey,
    extractPrimaryUrl, extractPrimaryUsername, scrollVaultItemIntoView, highlightSearchHit,
  });
}
