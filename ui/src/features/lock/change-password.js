// Changing the master password.
import { state } from '../../app/state.js';
import { showToast } from '../../app/toast.js';
import { showAppPrompt, showAppConfirm } from '../../app/dialogs.js';
import { core } from '../../app/util.js';
import { validateDesktopMasterPassword } from './rules.js';
import { isDesktopCloudLoggedIn } from '../session/index.js';
import { desktopCloudSync, desktopCloudPushOverwrite, getDesktopCloudSyncErrorCode, whenDesktopCloudSyncIdle } from '../cloud-sync/index.js';
import { resealDesktopFamilyIdentity } from '../family/index.js';
import { persistDesktopVaultStrict } from '../../vault/save-queue.js';

// --- Master password change -------------------------------------------------------------

export async function promptSetDesktopMasterPassword() {
  if (!state.desktopVaultUnlocked) {
    showToast('⚠️ 请先解锁保险库，再修改主口令');
    return false;
  }
  const current = await showAppPrompt({ title: '修改主口令 (第 1/3 步)', subtitle: '先验证当前主口令', label: '🔑 请输入当前主口令：' });
  if (current === null) return false;
  if (current.trim() !== state.desktopMasterPass) {
    showToast('⚠️ 当前主口令不正确，未修改');
    return false;
  }
  const next = await showAppPrompt({ title: '修改主口令 (第 2/3 步)', subtitle: '新主口令将用于重新加密整个保险库', label: '🔑 请输入新的主口令（至少 10 位，含字母和数字）：' });
  if (next === null) return false;
  const problem = validateDesktopMasterPassword(next);
  if (problem) {
    showToast(`⚠️ ${problem}`);
    return false;
  }
  const again = await showAppPrompt({ title: '修改主口令 (第 3/3 步)', subtitle: '再次输入，防止输错后无法解锁', label: '🔑 请再次输入新的主口令：' });
  if (again === null) return false;
  if (again.trim() !== next.trim()) {
    showToast('⚠️ 两次输入的新主口令不一致，未修改');
    return false;
  }
  const signedIn = isDesktopCloudLoggedIn();
  // The server's copy is under another master password (changed on another computer): it cannot
  // be merged first, and it must not be overwritten. Changing this one is allowed once the user
  // confirms; afterwards the copies are merged if the passwords now agree, and the server's copy
  // is left alone if they do not.
  let remoteForeign = false;
  if (signedIn) {
    // Other devices' changes come in under the old password first, or they would be lost. A run
    // already under way (a background merge) ends first: this one must not be dropped.
    await whenDesktopCloudSyncIdle();
    if (!(await desktopCloudSync('merge', { silent: true }))) {
      if (getDesktopCloudSyncErrorCode() !== core().CLOUD_DECRYPT_FAILED) {
        showToast('⚠️ 未修改：已开启云同步，修改主口令前需要先成功同步一次（请检查网络）');
        return false;
      }
      const go = await showAppConfirm({
        title: '云端数据使用的是另一个主口令',
        subtitle: '可能已在其他设备上修改了主口令',
        message: '云端备份无法用当前主口令解密，所以这次无法先合并。继续后本机保险库改用新主口令加密；如果新主口令与其他设备设定的一致，随后会自动合并云端数据，否则云端数据保持不变、不会被覆盖。',
        confirmText: '仍然修改本机主口令',
      });
      if (!go) return false;
      remoteForeign = true;
    }
  }
  const old = state.desktopMasterPass;
  state.desktopMasterPass = next.trim();
  try {
    await persistDesktopVaultStrict({ holdSync: true });
  } catch (e) {
    state.desktopMasterPass = old;
    showToast(`⚠️ 修改失败，仍使用原主口令：${e?.message || e}`);
    return false;
  }
  if (signedIn) {
    // The family identity key is sealed under the master password too: seal it under the new one,
    // or family sharing and emergency access would stop opening on every device.
    let resealError = '';
    try {
      await resealDesktopFamilyIdentity(old, state.desktopMasterPass);
    } catch (e) {
      resealError = e?.message || String(e);
    }
    await whenDesktopCloudSyncIdle();
    if (remoteForeign) {
      const merged = await desktopCloudSync('merge', { silent: true });
      showToast(merged
        ? '✅ 主口令已修改，与云端的主口令一致，云端数据已合并到本机'
        : '⚠️ 主口令已修改，本机保险库已用新主口令重新加密；云端数据仍使用另一个主口令，未被覆盖');
      return true;
    }
    try {
      await desktopCloudPushOverwrite();
    } catch (e) {
      // The local vault is re-encrypted; the server still holds the copy under the old password.
      showToast(`⚠️ 主口令已修改，本机保险库已用新主口令重新加密；但云端上传失败：${e?.message || e}。请稍后在同步设置中执行「本地同步到远程」`);
      return true;
    }
    if (resealError) {
      showToast(`⚠️ 主口令已修改，云端数据也已用新主口令重新加密；但家庭共享密钥未能重新封存：${resealError}。请稍后打开「家庭共享与紧急访问」重试`);
      return true;
    }
    showToast('✅ 主口令已修改，云端数据也已用新主口令重新加密。其他设备请改用新主口令');
  } else {
    showToast('✅ 主口令已修改，保险库已用新主口令重新加密');
  }
  return true;
}
