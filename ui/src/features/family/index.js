// @ts-check
// Desktop side of the family sharing and emergency access component (quillet-family-ui.js): the
// adapter it works through, opening it, the hook after each sync and forgetting keys on lock.
import { expose } from '../../app/expose.js';
import { state } from '../../app/state.js';
import { changed, onLock } from '../../app/notify.js';
import { showToast } from '../../app/toast.js';
import { showAppConfirm } from '../../app/dialogs.js';
import { copyToClipboard } from '../clipboard/index.js';
import { openSyncSettingsModal } from '../sync/index.js';
import { getDesktopCloudSession, isDesktopCloudLoggedIn, desktopCloudApi } from '../session/index.js';
import { desktopItemToVaultRecord, vaultRecordToDesktopItem, nowIso } from '../../vault/records.js';
import { buildDesktopVaultDocument } from '../../vault/document.js';
import { persistDesktopVaultStrict } from '../../vault/save-queue.js';
import { core, isObject } from '../../app/util.js';

const component = () => /** @type {any} */ (globalThis).QuilletFamilyUI;
const liveItems = () => (state.vaultItems || []).filter((i) => isObject(i) && !i.isDeleted);

export function buildDesktopFamilyAdapter() {
  return {
    api: desktopCloudApi,
    isLoggedIn: () => isDesktopCloudLoggedIn(),
    username: () => getDesktopCloudSession().username || getDesktopCloudSession().account || '',
    masterPassword: () => state.desktopMasterPass,
    vaultItems: () => {
      const iso = nowIso();
      return liveItems().map((i) => desktopItemToVaultRecord(i, iso));
    },
    // Snapshots for emergency contacts: live items outside the trash, no attachments, no extras.
    vaultDocument: () => {
      const doc = buildDesktopVaultDocument();
      const tomb = core().isTombstone;
      doc.items = doc.items.filter((r) => !tomb(r) && !r.isDeleted).map((r) => {
        const { attachments, ...rest } = r;
        return rest;
      });
      doc.extras = {};
      return doc;
    },
    importItems: async (records) => {
      // A copy that finishes after the vault locked must not change or save the vault.
      if (!state.desktopVaultUnlocked) throw new Error('🔒 请先解锁保险库');
      const flat = core().normalizeList(records).filter((r) => !core().isTombstone(r));
      state.vaultItems = [...flat.map((r) => vaultRecordToDesktopItem(r)), ...(state.vaultItems || [])];
      changed('items');
      await persistDesktopVaultStrict();
    },
    openLogin: () => openSyncSettingsModal(),
    copy: (text, sensitive) => copyToClipboard(text, !!sensitive),
    toast: (message) => showToast(message),
    // The app's own confirmation dialog, above the panel (the web view's box is never used).
    confirm: (message) => showAppConfirm(message, { title: '家庭共享与紧急访问', isDanger: true }),
    // A request handled in the panel takes its mark away.
    onClose: () => { recheckPendingRequests().catch(() => {}); },
  };
}

// What waits for the user in emergency access, shown as a mark on the sidebar's entry until it
// is dealt with: requests to open this vault (until approved or rejected) and requests of mine
// that were turned down (until the panel has been opened).
const attention = { pending: [], rejected: [] };
const seenRejections = new Set();
const toldRejections = new Set();
const rejectionKey = (g) => `${g.id}\n${g.rejectedAt}`;

export function refreshFamilyAttentionMark() {
  const badge = document.getElementById('familyAttentionBadge');
  if (!badge) return;
  const n = attention.pending.length + attention.rejected.length;
  const lines = [];
  if (attention.pending.length) lines.push(`${attention.pending.map((g) => g.granteeUsername).join('、')} 申请了紧急访问你的保险库，等你处理`);
  if (attention.rejected.length) lines.push(`${attention.rejected.map((g) => g.grantorUsername).join('、')} 拒绝了你的紧急访问申请`);
  badge.textContent = String(n);
  badge.title = lines.join('；');
  badge.setAttribute('aria-label', badge.title);
  badge.classList.toggle('hidden', n === 0);
}

async function recheckPendingRequests() {
  const ui = component();
  if (!ui || !state.desktopVaultUnlocked || !isDesktopCloudLoggedIn()) return;
  attention.pending = await ui.pendingRequests(buildDesktopFamilyAdapter());
  refreshFamilyAttentionMark();
}

export function openDesktopFamilyPanel(initialTab) {
  if (!state.desktopVaultUnlocked) {
    showToast('🔒 请先解锁保险库');
    return null;
  }
  const ui = component();
  if (!ui || typeof ui.open !== 'function') {
    showToast('当前版本缺少家庭共享组件');
    return null;
  }
  // The panel lists the turned-down requests: seen once it is open.
  for (const g of attention.rejected) seenRejections.add(rejectionKey(g));
  attention.rejected = [];
  refreshFamilyAttentionMark();
  return ui.open(buildDesktopFamilyAdapter(), initialTab);
}

export function clearDesktopFamilyKeys() {
  try { component()?.forget?.(); } catch { /* nothing to forget */ }
}

// Run after each successful sync while unlocked; errors never reach the user.
export async function afterDesktopSyncFamily() {
  const ui = component();
  if (!ui || !state.desktopVaultUnlocked || !isDesktopCloudLoggedIn()) return;
  const adapter = buildDesktopFamilyAdapter();
  await ui.afterSync(adapter);
  const pending = await ui.pendingRequests(adapter);
  const rejected = typeof ui.rejectedRequests === 'function' ? await ui.rejectedRequests(adapter) : [];
  // Locked or signed out meanwhile: nothing of that account is marked.
  if (!state.desktopVaultUnlocked || !isDesktopCloudLoggedIn()) return;
  attention.pending = pending;
  attention.rejected = rejected.filter((g) => !seenRejections.has(rejectionKey(g)));
  refreshFamilyAttentionMark();
  if (pending.length && ui.takePendingNotice()) {
    showToast(`⚠️ ${pending.map((g) => g.granteeUsername).join('、')} 申请了紧急访问你的保险库，请到「家庭共享与紧急访问」处理`);
    return;
  }
  const untold = attention.rejected.filter((g) => !toldRejections.has(rejectionKey(g)));
  if (untold.length) {
    for (const g of untold) toldRejections.add(rejectionKey(g));
    showToast(`⚠️ ${untold.map((g) => g.grantorUsername).join('、')} 拒绝了你的紧急访问申请`);
  }
}

// After the master password changed: the account's security key on the server is re-sealed under
// the new one, so other devices with the new password can open it. Resolves true when a key was
// re-sealed, false when there is nothing to do (signed out, or no key made yet); a key that the
// old password cannot open fails with the core's IDENTITY_LOCKED error and is left as it was.
export async function resealDesktopFamilyIdentity(oldPass, newPass) {
  if (!isDesktopCloudLoggedIn()) return false;
  const mine = (await desktopCloudApi('GET', '/api/v1/vault/keys/me')) || {};
  if (!mine.encryptedPrivate) return false;
  const identity = await core().familyLoadIdentity(desktopCloudApi, oldPass);
  await core().familyResealIdentity(desktopCloudApi, identity, newPass);
  return true;
}

export function init() {
  // A lock drops what this feature holds and closes its dialogs.
  onLock(({ wasUnlocked }) => {
    if (wasUnlocked) clearDesktopFamilyKeys();
    attention.pending = [];
    attention.rejected = [];
    refreshFamilyAttentionMark();
  });
  expose({ openDesktopFamilyPanel, clearDesktopFamilyKeys, afterDesktopSyncFamily, resealDesktopFamilyIdentity });
}
