// Copying values, with the 30-second wipe of secrets and its countdown bar.
import { expose } from '../../app/expose.js';
import { provideLinks } from '../../app/links.js';
import { registerActions } from '../../app/actions.js';
import { getShell } from '../../app/host.js';
import { showToast } from '../../app/toast.js';
import { findItem, quickCopyValue } from '../../vault/items.js';
import { computeTotpCode } from '../totp/index.js';

export const SENSITIVE_CLIPBOARD_TTL_MS = 30000;
const BUTTON_FEEDBACK_MS = 1400;

let wipeTimer = null;
let countdownTimer = null;
let wipeAt = 0;
// Per button: the markup before the first copy and the pending restore timer.
const buttonFeedback = new WeakMap();

// Whether the text reached the system clipboard (the host's, else the browser's).
export async function writeSystemClipboardRaw(text, secret = false) {
  const value = text == null ? '' : String(text);
  try {
    const shell = getShell();
    if (shell && shell.clipboard && typeof shell.clipboard.writeText === 'function') {
      await shell.clipboard.writeText(value, { secret: !!secret });
      return true;
    }
    if (navigator.clipboard && typeof navigator.clipboard.writeText === 'function') {
      await navigator.clipboard.writeText(value);
      return true;
    }
    return false;
  } catch {
    // Refused (no focus, no permission, the host's clipboard is gone): the caller reports it.
    return false;
  }
}

// The wipe of a secret: the host empties the clipboard only while it still holds what we put
// there, so text the user copied in another program meanwhile survives.
async function wipeSystemClipboard() {
  try {
    const shell = getShell();
    if (shell && shell.clipboard && typeof shell.clipboard.wipe === 'function') {
      await shell.clipboard.wipe();
      return;
    }
  } catch {
    // The host could not check what the clipboard holds: overwriting it might destroy text the
    // user copied elsewhere, so nothing more is done.
    return;
  }
  await writeSystemClipboardRaw('');
}

function showButtonFeedback(button) {
  if (!(button instanceof Element)) return;
  let entry = buttonFeedback.get(button);
  if (entry) {
    clearTimeout(entry.timer);
  } else {
    entry = { html: button.innerHTML, timer: null };
    buttonFeedback.set(button, entry);
  }
  const label = button.dataset.copiedLabel;
  if (label) button.textContent = label;
  else button.innerHTML = '<svg class="inline w-4 h-4 text-emerald-500" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="3" stroke-linecap="round" stroke-linejoin="round" aria-label="已复制"><path d="M20 6 9 17l-5-5"/></svg>';
  button.classList.add('is-copied');
  entry.timer = setTimeout(() => {
    button.innerHTML = entry.html;
    button.classList.remove('is-copied');
    buttonFeedback.delete(button);
  }, BUTTON_FEEDBACK_MS);
}

function countdownElements() {
  return {
    bar: document.getElementById('clipboardCountdownBar'),
    secs: document.getElementById('clipboardCountdownSecs'),
    progress: document.getElementById('clipboardCountdownProgress'),
  };
}

function updateCountdown() {
  const { bar, secs, progress } = countdownElements();
  const left = Math.max(0, wipeAt - Date.now());
  if (!wipeAt || left <= 0) {
    if (bar) bar.classList.add('hidden');
    return;
  }
  if (secs) secs.textContent = `${Math.ceil(left / 1000)}s`;
  if (progress) progress.style.width = `${Math.max(3, (left / SENSITIVE_CLIPBOARD_TTL_MS) * 100)}%`;
}

function stopCountdown() {
  if (countdownTimer) clearInterval(countdownTimer);
  countdownTimer = null;
  wipeAt = 0;
  const { bar } = countdownElements();
  if (bar) bar.classList.add('hidden');
}

function startCountdown() {
  if (countdownTimer) clearInterval(countdownTimer);
  wipeAt = Date.now() + SENSITIVE_CLIPBOARD_TTL_MS;
  const { bar } = countdownElements();
  if (bar) bar.classList.remove('hidden');
  updateCountdown();
  countdownTimer = setInterval(updateCountdown, 250);
}

export const COPY_FAILED_TEXT = '⚠️ 复制失败：无法写入系统剪贴板，请重试';

// Copies and says so; a copy that did not reach the clipboard is reported (even when silent:
// the caller's own message would claim a copy) and returns false, with no wipe to wait for.
export async function copyToClipboard(text, sensitive = false, button = null, silent = false) {
  const value = text == null ? '' : String(text);
  if (!(await writeSystemClipboardRaw(value, sensitive))) {
    showToast(COPY_FAILED_TEXT);
    return false;
  }
  showButtonFeedback(button);
  if (sensitive) {
    if (wipeTimer) clearTimeout(wipeTimer);
    startCountdown();
    if (!silent) showToast('🔐 敏感机密已复制！30 秒后将自动安全清零剪贴板');
    wipeTimer = setTimeout(() => {
      wipeTimer = null;
      stopCountdown();
      wipeSystemClipboard();
      if (!silent) showToast('🛡️ 敏感剪贴板已到期自动安全清零');
    }, SENSITIVE_CLIPBOARD_TTL_MS);
  } else if (!silent) {
    // A plain copy leaves a pending wipe alone: the secret may still be on the clipboard history.
    showToast('✓ 已复制到剪贴板！');
  }
  return true;
}

// One of an item's quick-copy buttons (list row, detail pane, menus, shortcuts).
export async function copyItemQuickPart(itemId, part, button = null, event = null) {
  if (event && typeof event.stopPropagation === 'function') event.stopPropagation();
  const item = findItem(itemId);
  const quick = item && quickCopyValue(item, part);
  if (!quick) return;
  const { value } = quick;
  if (!value) { showToast(quick.empty); return; }
  const title = item.title || '';
  if (part === 'password') {
    await copyToClipboard(value, true, button, false);
  } else if (part === 'totp') {
    const result = await Promise.resolve(computeTotpCode(value)).catch(() => null);
    if (!result || !result.code) { showToast('⚠️ 2FA 密钥格式无效，无法生成动态码'); return; }
    if (await copyToClipboard(result.code, false, button, true)) {
      showToast(`🛡️ 2FA 动态验证码 [${result.code}] 已复制（剩余 ${result.remaining}s）`);
    }
  } else if (await copyToClipboard(value, false, button, true)) {
    showToast({
      account: `📋 已复制「${title}」的账号`,
      url: '🔗 网址已复制到剪贴板',
      notes: '📝 安全备注已复制到剪贴板',
    }[part]);
  }
}

export function copyFromDataset(button, sensitive = false) {
  if (!(button instanceof Element)) return;
  const value = button.dataset.copy ?? button.dataset.value ?? '';
  copyToClipboard(value, !!sensitive, button);
}

export function clearSensitiveClipboardNow(silent = false) {
  if (wipeTimer) clearTimeout(wipeTimer);
  wipeTimer = null;
  stopCountdown();
  wipeSystemClipboard();
  if (!silent) showToast('🛡️ 已立即安全擦除系统剪贴板中的敏感机密');
}

export function getSensitiveClipboardWipeAt() {
  return wipeAt;
}

export function init() {
  provideLinks({ copyItemQuickPart });
  registerActions({
    clearSensitiveClipboardNow: () => clearSensitiveClipboardNow(false),
    copyFromDataset: (el) => copyFromDataset(el, el.dataset.sensitive === '1'),
  });
  expose({ copyToClipboard, copyFromDataset, clearSensitiveClipboardNow, writeSystemClipboardRaw });
}
