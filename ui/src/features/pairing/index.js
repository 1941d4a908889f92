// @ts-check
// Pairing of the companion browser extension, and the page's side of its questions.
//
// The host keeps the pairing keys; the page asks the user whether a browser that wants to pair
// may (showing the code the extension shows), lists and removes paired browsers, and answers a
// paired extension's questions: the logins for a tab's site (title and user name) and, when
// the user picked one in the extension, that login's credentials. Both only for the exact
// origin of the tab, and nothing while the vault is locked.
import { expose } from '../../app/expose.js';
import { registerActions } from '../../app/actions.js';
import { escapeHtml, escapeAttr } from '../../app/dom.js';
import { showToast } from '../../app/toast.js';
import { showAppConfirm, showAppNotice } from '../../app/dialogs.js';
import { state } from '../../app/state.js';
import { getShell, invokeHost } from '../../app/host.js';
import { extractTotpSecret, computeTotpCode } from '../totp/index.js';
import { extractPrimaryUrl, extractPrimaryUsername, extractPrimaryPassword } from '../../vault/items.js';

const POLL_MS = 1500;
let pollTimer = null;
let polling = false;
// Requests already put to the user (or answered): asked once each.
const asked = new Set();

// "scheme://host:port" as the host writes it: host lower case without one leading "www.",
// the port explicit. Addresses without a scheme are taken as https. Empty when unreadable.
export function siteOrigin(address) {
  let text = String(address || '').trim();
  if (!text) return '';
  if (!/^[a-z][a-z0-9+.-]*:\/\//i.test(text)) text = `https://${text}`;
  let u;
  try { u = new URL(text); } catch { return ''; }
  if (u.protocol !== 'http:' && u.protocol !== 'https:') return '';
  let host = u.hostname.toLowerCase();
  if (!host) return '';
  if (host.startsWith('www.')) host = host.slice(4);
  const port = u.port || (u.protocol === 'https:' ? '443' : '80');
  return `${u.protocol}//${host}:${port}`;
}

function liveItems() {
  return (state.vaultItems || []).filter((i) => i && !i.isDeleted);
}

// Logins whose address has exactly this origin.
export function loginsForOrigin(origin) {
  if (!origin) return [];
  return liveItems().filter((item) => {
    const url = extractPrimaryUrl(item);
    return url && siteOrigin(url) === origin && (extractPrimaryUsername(item) || extractPrimaryPassword(item));
  });
}

async function answerQuestion(q) {
  const locked = !state.desktopVaultUnlocked;
  let answer;
  if (locked) {
    answer = { ok: false, error: 'locked' };
  } else if (q.kind === 'logins') {
    const logins = loginsForOrigin(String(q.origin || ''))
      .map((item) => ({ id: String(item.id), title: String(item.title || ''), username: extractPrimaryUsername(item) || '' }));
    answer = { ok: true, logins };
  } else if (q.kind === 'credentials') {
    const item = loginsForOrigin(String(q.origin || '')).find((i) => String(i.id) === String(q.itemId));
    if (!item) {
      answer = { ok: false, error: 'refused' };
    } else {
      const secret = extractTotpSecret(item);
      const r = secret ? await computeTotpCode(secret) : null;
      const code = r && typeof r === 'object' ? r.code : r;
      answer = { ok: true, username: extractPrimaryUsername(item) || '', password: extractPrimaryPassword(item) || '', totp: code ? String(code) : '' };
    }
  } else {
    answer = { ok: false, error: 'not_found' };
  }
  await invokeHost('answer_extension_question', { id: String(q.id), answer }).catch(() => {});
}

async function confirmPairing(request) {
  const code = String(request.code || '');
  const allow = await showAppConfirm({
    title: '允许此浏览器扩展连接 Quillet？',
    subtitle: 'Quillet · 浏览器扩展配对',
    message: `<p><b>${escapeHtml(request.name || '浏览器扩展')}</b> 请求与本程序配对。</p>`
      + '<p>请确认浏览器扩展中显示的配对码与下面的一致：</p>'
      + `<p class="ql-pair-code" data-pair-code="${escapeAttr(code)}" style="font-size:28px;letter-spacing:6px;font-weight:600;text-align:center;margin:12px 0">${escapeHtml(`${code.slice(0, 3)} ${code.slice(3)}`)}</p>`
      + '<p>配对后，此浏览器中的扩展可以接收您在 Quillet 中发起的填充，并在您解锁密码库时列出与当前网站匹配的登录项。配对码不一致时请拒绝。</p>',
    confirmText: '允许',
    cancelText: '拒绝',
  });
  try {
    await invokeHost('answer_extension_pairing', { id: String(request.id), accept: !!allow });
    showToast(allow ? `🧩 已与 ${request.name || '浏览器扩展'} 配对` : '已拒绝浏览器扩展的配对请求');
  } catch (e) {
    showToast(`⚠️ 保存配对失败：${e && e.message ? e.message : e}`);
  }
}

async function pollOnce() {
  if (polling || !getShell()) return;
  polling = true;
  try {
    const r = await invokeHost('poll_extension_requests', {});
    for (const q of (r && r.questions) || []) answerQuestion(q);
    // Asked only while unlocked: the lock screen stays above everything else.
    if (state.desktopVaultUnlocked) {
      for (const request of (r && r.pairingRequests) || []) {
        if (asked.has(request.id)) continue;
        asked.add(request.id);
        confirmPairing(request);
        break; // one dialog at a time; the next one comes with a later poll
      }
    }
  } catch { /* the host answers again next time */ } finally {
    polling = false;
  }
}

export function startExtensionPairingMonitor() {
  if (pollTimer || !getShell()) return;
  pollOnce();
  pollTimer = setInterval(() => { if (!document.hidden) pollOnce(); }, POLL_MS);
}

// What the extension said of the newest "fill the tab in front" hand-off: "filled",
// "other_site", "no_tab", "no_form", "tab_closed", "expired", or "" when it said nothing in
// time (the hand-off is then withdrawn by its own expiry, never filled later by surprise).
export async function awaitFillReport(timeoutMs = 8000) {
  const end = Date.now() + timeoutMs;
  let first = null;
  while (Date.now() < end) {
    const r = await invokeHost('get_extension_fill_report', {}).catch(() => null);
    if (r) {
      if (first === null) first = r.id;
      if (r.id !== first) return '';
      if (r.result) return String(r.result);
    }
    await new Promise((resolve) => setTimeout(resolve, 300));
  }
  return '';
}

function formatTime(ms) {
  if (!ms) return '—';
  const d = new Date(Number(ms));
  const p = (n) => String(n).padStart(2, '0');
  return `${d.getFullYear()}-${p(d.getMonth() + 1)}-${p(d.getDate())} ${p(d.getHours())}:${p(d.getMinutes())}`;
}

export async function openExtensionPairingsDialog() {
  if (!getShell()) { showToast('⚠️ 仅桌面程序支持浏览器扩展配对'); return; }
  let list = [];
  try { list = await invokeHost('list_extension_pairings', {}); } catch (e) { showToast(`⚠️ ${e && e.message ? e.message : e}`); return; }
  const rows = (Array.isArray(list) ? list : []).map((p) => `<li class="flex items-center justify-between gap-3 py-2" data-pairing-id="${escapeAttr(p.id)}">
      <span><b>${escapeHtml(p.name)}</b><br><span class="text-xs opacity-70">最近连接：${escapeHtml(formatTime(p.lastContactMs))}</span></span>
      <button type="button" class="ql-btn ql-btn-ghost" data-action="pairing-remove" data-pairing-id="${escapeAttr(p.id)}">移除</button></li>`).join('');
  showAppNotice({
    title: '已配对的浏览器',
    subtitle: 'Quillet · 浏览器扩展配对',
    mainText: rows
      ? `<ul class="ql-pairings">${rows}</ul><p class="text-xs opacity-70">移除后，该浏览器中的扩展不再收到任何填充，需重新配对。</p>`
      : '<p>还没有配对的浏览器。在浏览器扩展的弹出窗口中点击“与桌面程序配对”，再在这里核对配对码并允许。</p>',
  });
}

async function removePairing(id) {
  try {
    await invokeHost('remove_extension_pairing', { id });
    document.querySelector(`[data-pairing-id="${CSS.escape(id)}"]`)?.remove();
    showToast('已移除此浏览器的配对');
  } catch (e) {
    showToast(`⚠️ ${e && e.message ? e.message : e}`);
  }
}

export function init() {
  expose({ startExtensionPairingMonitor, openExtensionPairingsDialog, awaitFillReport });
  registerActions({
    'pairing-manage': (_el, e) => { if (e) e.stopPropagation(); openExtensionPairingsDialog(); },
    'pairing-remove': (el) => removePairing(String(el.dataset.pairingId || '')),
  });
  startExtensionPairingMonitor();
}
