// Following a master password changed on another computer: the remote copy (the server's or the
// cloud-drive mirror's) is opened with the new password, merged into this vault, and this vault
// is re-encrypted under it, the old envelope kept first as a safety snapshot.
import { state } from '../../app/state.js';
import { core, errorText } from '../../app/util.js';
import { invokeHost, isDesktopHost } from '../../app/host.js';
import { changed } from '../../app/notify.js';
import { showToast } from '../../app/toast.js';
import { showAppPrompt } from '../../app/dialogs.js';
import { buildDesktopVaultDocument, applyDesktopVaultDocument } from '../../vault/document.js';
import { persistDesktopVaultStrict } from '../../vault/save-queue.js';

// Parts above that keep keys sealed under the master password (family sharing) re-seal them.
/** @type {((oldPass: string, newPass: string) => Promise<unknown> | unknown)[]} */
const adoptedHandlers = [];
export function onMasterPasswordAdopted(fn) {
  adoptedHandlers.push(fn);
}

// The way out offered with the question about a copy under another master password.
export const ADOPT_MASTER_BUTTON = (/** @type {string} */ source) => `<button type="button" class="ql-btn ql-btn-primary" data-action="adoptRemoteMasterPassword" data-source="${source}">🔑 输入新的主口令</button>`
  + '<div class="text-xs mt-1 text-[color:var(--text-secondary)]">用其他设备设定的新主口令打开远程数据并合并，本机保险库随后改用新主口令加密（原本机密文会先另存为安全快照）。</div>';


// The envelope now on disk, kept before the vault is re-encrypted under another master password:
// in the host's exports folder, or beside it in Web Storage in the browser preview.
export const PRE_ADOPT_SNAPSHOT_KEY = 'tarnwick_vault_envelope_before_master_change';
async function saveSnapshotBeforeAdopt() {
  const env = state.desktopPendingEnvelope;
  if (!env) return;
  const content = JSON.stringify(env, null, 2);
  if (isDesktopHost()) {
    await invokeHost('save_vault_export_file', {
      filename: `safety_snapshot_before_master_password_${Date.now()}.qlvault`, content, targetDir: null,
    });
  } else {
    localStorage.setItem(PRE_ADOPT_SNAPSHOT_KEY, content);
  }
}

// Opens a remote copy (`readRemote` → its envelope) with a master password set on another
// computer, merges it, and re-encrypts this vault under that password. → the new password, or
// null when the user cancelled or it did not open the copy (told).
export async function adoptMasterPasswordOf(readRemote) {
  if (!state.desktopVaultUnlocked || !state.desktopMasterPass) {
    showToast('🔒 请先解锁保险库');
    return null;
  }
  const answer = await showAppPrompt({
    title: '输入新的主口令',
    subtitle: '其他设备修改了主口令：用它打开远程数据并合并',
    label: '🔑 请输入在其他设备上设定的新主口令：',
    isPassword: true,
  });
  if (answer === null || answer === undefined || !String(answer).trim()) return null;
  const next = String(answer).trim();
  const C = core();
  let remoteDoc;
  try {
    const envelope = await readRemote();
    remoteDoc = C.readVaultDocument(await C.decryptJson(envelope, next));
  } catch {
    showToast('❌ 这个主口令也无法解密远程数据，本机未做任何修改');
    return null;
  }
  const old = state.desktopMasterPass;
  if (!state.desktopVaultUnlocked || old === next) return null;
  try {
    await saveSnapshotBeforeAdopt();
  } catch (e) {
    showToast(`❌ 未修改：无法先保存本机数据的安全快照：${errorText(e)}`);
    return null;
  }
  const merged = C.mergeVaultDocuments(buildDesktopVaultDocument(), remoteDoc);
  applyDesktopVaultDocument(merged, { deferAbsorb: true });
  state.desktopMasterPass = next;
  try {
    await persistDesktopVaultStrict({ holdSync: true });
  } catch (e) {
    state.desktopMasterPass = old;
    showToast(`⚠️ 重新加密失败，仍使用原主口令：${errorText(e)}`);
    return null;
  }
  changed('spaces', 'types', 'items', 'identities', 'selection');
  for (const fn of adoptedHandlers) {
    try { await fn(old, next); } catch { /* each keeps its own keys; the vault is re-encrypted */ }
  }
  return next;
}

