// One-click login: recognises the item's site, puts the secret on the clipboard first, opens the
// site and fills it through the browser extension (bridge hand-off) or by typing on the host.
import { expose, exposeAccessors } from '../../app/expose.js';
import { registerActions } from '../../app/actions.js';
import { escapeHtml, escapeAttr, renderLucideIcons } from '../../app/dom.js';
import { showToast } from '../../app/toast.js';
import { state } from '../../app/state.js';
import { getShell, invokeHost } from '../../app/host.js';
import { extractTotpSecret, computeTotpCode } from '../totp/index.js';
import { copyToClipboard } from '../clipboard/index.js';
import { extractPrimaryUrl, extractPrimaryUsername, extractPrimaryPassword } from '../../vault/items.js';
import { awaitFillReport } from '../pairing/index.js';

export const extensionBridgeState = { online: false, version: '', lastCheckedAt: 0 };
let extensionBridgePollTimer = null;

const hasBridge = () => !!getShell();

function findItem(id) {
  return (state.vaultItems || []).find((it) => it && it.id === id) || null;
}
function primaryUrl(item) { return String(extractPrimaryUrl(item) || item?.fields?.url || '').trim(); }
function primaryUsername(item) { return String(extractPrimaryUsername(item) || item?.fields?.username || ''); }
function primaryPassword(item) { return String(extractPrimaryPassword(item) || item?.fields?.password || ''); }
function totpSecret(item) { return String(extractTotpSecret(item) || ''); }

function stop(event) {
  if (event && typeof event.stopPropagation === 'function') event.stopPropagation();
}

function copySilently(text, sensitive) {
  const copy = copyToClipboard;
  if (copy && text) return copy(text, sensitive, null, true);
  return undefined;
}
function copyWithToast(text, sensitive) {
  const copy = copyToClipboard;
  if (copy && text) return copy(text, sensitive, null, false);
  return undefined;
}

// ---- site recognition ----------------------------------------------------------------------

// Providers whose login asks for the account and the password on separate pages.
const TWO_STEP_MARKERS = [
  'google.', 'gmail.', 'youtube.', 'colab.research.google.com', 'accounts.google.com',
  'microsoft.', 'azure.', 'live.com', 'outlook.com', 'office.com', 'office365.com', 'microsoftonline.com',
  'icloud.', 'apple.com', 'appleid.apple.com',
];

const BRAND_RULES = [
  [['colab', 'colab.research.google.com'], 'Google Colab'],
  [['google.', 'gmail', '谷歌'], 'Google 通行证'],
  [['github.'], 'GitHub'],
  [['gitlab'], 'GitLab'],
  [['aliyun', '阿里云'], '阿里云'],
  [['tencent', '腾讯云', 'qq.com'], '腾讯通行证'],
  [['cloudflare'], 'Cloudflare'],
  [['openai', 'chatgpt'], 'OpenAI'],
  [['console.aws.amazon.com', 'amazonaws.com', 'aws.amazon.com'], 'AWS Cloud'],
  [['feishu', '飞书'], '飞书'],
  [['bilibili'], 'Bilibili'],
  [['163.com', '126.com', '网易'], '网易通行证'],
];

export function detectWebsiteBrandMeta(address, title) {
  let hostname = '';
  let isHttps = false;
  try {
    const u = new URL(String(address || '').trim());
    hostname = u.hostname.replace(/^www\./i, '');
    isHttps = u.protocol === 'https:';
  } catch { /* not an address */ }
  const c = `${hostname} ${title || ''}`.toLowerCase();
  const isTwoStepLogin = TWO_STEP_MARKERS.some((m) => c.includes(m));
  const rule = BRAND_RULES.find(([tests]) => tests.some((t) => c.includes(t)));
  const brandName = rule ? rule[1] : hostname || '目标网站';
  return { hostname, isHttps, brandName, isTwoStepLogin };
}

// ---- autofill fragment ---------------------------------------------------------------------

export function encodeBase64UrlUtf8(text) {
  const bytes = new TextEncoder().encode(String(text));
  let bin = '';
  for (let i = 0; i < bytes.length; i++) bin += String.fromCharCode(bytes[i]);
  return btoa(bin).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

// A random reference that names one hand-off to the browser extension. The address the browser
// opens (and keeps in its history) carries only this; the extension takes the credentials from
// the bridge, where the same address was queued.
export function newAutofillReference() {
  const bytes = crypto.getRandomValues(new Uint8Array(16));
  return `ql_${Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('')}`;
}

export function buildAutofillBridgeUrl(address, username, password, code) {
  if (!address) return '';
  let url;
  try { url = new URL(address); } catch { return address; } // not an address: handed on as typed
  if (!username && !password) return address;
  const token = newAutofillReference();
  if (url.hash && url.hash.length > 1) url.hash = `${url.hash.slice(1)}&ql_autofill=${token}`;
  else url.hash = `ql_autofill=${token}`;
  return url.toString();
}

export async function resolveTotpCodeForBridge(secret) {
  const s = String(secret || '').trim();
  if (!s) return '';
  // computeTotpCode answers null for a secret it cannot decode: the host then computes it.
  const r = await computeTotpCode(s);
  const code = r && typeof r === 'object' ? r.code : r;
  return code ? String(code) : s;
}

// ---- extension status ------------------------------------------------------------------------

export async function getFreshExtensionBridgeStatus() {
  if (!hasBridge()) return { online: false, version: '' };
  try {
    const r = (await invokeHost('get_extension_bridge_status', {})) || {};
    const online = !!(r.extension_online || r.extensionOnline);
    const version = String(r.ext_version || r.extVersion || '').trim();
    const changed = online !== extensionBridgeState.online || version !== extensionBridgeState.version;
    extensionBridgeState.online = online;
    extensionBridgeState.version = version;
    extensionBridgeState.lastCheckedAt = Date.now();
    if (changed) syncDetailBridgeWidgetsInPlace();
  } catch (e) {
    console.warn('extension status query failed', e);
  }
  return { online: extensionBridgeState.online, version: extensionBridgeState.version };
}

export function startExtensionBridgeMonitor() {
  if (extensionBridgePollTimer) return;
  getFreshExtensionBridgeStatus();
  extensionBridgePollTimer = setInterval(() => {
    if (document.visibilityState !== 'hidden') getFreshExtensionBridgeStatus();
  }, 2400);
  window.addEventListener('focus', () => getFreshExtensionBridgeStatus());
}

// ---- opening addresses -----------------------------------------------------------------------

// Inside the desktop host only the host opens addresses: an address it refuses is not handed to
// the web view instead (that would step round its scheme check). A browser window is the way
// only in browser preview. Resolves to whether the address was opened.
export async function openExternalUrl(url) {
  if (!url) return false;
  if (hasBridge()) {
    try {
      await invokeHost('open_external_url', { url });
      return true;
    } catch (e) {
      console.warn('open_external_url failed', e);
      showToast(`⚠️ ${String(e && e.message ? e.message : e)}`);
      return false;
    }
  }
  // Browser preview: a blocked pop-up is the browser's answer, not an error of ours.
  try { window.open(url, '_blank', 'noopener'); return true; } catch { return false; }
}

// ---- one-click login -------------------------------------------------------------------------

export async function launchWebsiteWithAutofill(itemId, mode = 'smart', event) {
  stop(event);
  const item = findItem(itemId);
  const url = item ? primaryUrl(item) : '';
  if (!url) { showToast('⚠️ 当前条目未配置有效网址 (URL)'); return; }
  const username = primaryUsername(item);
  const password = primaryPassword(item);
  const secret = totpSecret(item);
  const site = detectWebsiteBrandMeta(url, item.title);

  if (password) copySilently(password, true);
  else if (username) copySilently(username, false);

  if (mode === 'open_only') {
    await openExternalUrl(url);
    showToast(`🌐 已在浏览器打开 ${site.brandName}` + (password ? '（密码已预复制到剪贴板，30秒后自动清零）' : ''));
    return;
  }

  const status = await getFreshExtensionBridgeStatus();
  const hasCreds = !!(username || password);
  if (status.online && hasBridge() && hasCreds) {
    const code = await resolveTotpCodeForBridge(secret);
    // The hand-off is queued under the very address that is opened, reference included.
    const target = buildAutofillBridgeUrl(url, username, password, code);
    try {
      await invokeHost('dispatch_extension_handoff', {
        url: target, username: username || '', password: password || '', totp: code, mode: 'launch',
        autoSubmit: true, focusBrowser: false,
      });
    } catch (e) {
      console.warn('extension hand-off failed', e);
    }
    await openExternalUrl(target);
    showToast(`🧩 已打开 ${site.brandName}！Tessik浏览器插件已接管零冲突精准填充（60秒内进入登录页自动填入）`);
    return;
  }

  await openExternalUrl(url);
  if (hasBridge() && hasCreds) {
    invokeHost('autotype_credentials', {
      url, username, password, sequence: site.isTwoStepLogin ? 'launch_user_next' : 'launch_full',
      delayMs: 2600, skipOpen: true,
    }).catch((e) => console.warn('auto-type failed', e));
    showToast(site.isTwoStepLogin
      ? `🚀 已打开 ${site.brandName}！将通过原生 Unicode 精准键入账号并回车，密码已复制供第 2 步粘贴`
      : `🚀 已打开 ${site.brandName}！稍后将通过原生 Unicode 精准键入【账号 ⇥ 密码 ↵】`);
    return;
  }
  showToast(`🚀 已在浏览器打开 ${site.brandName}` + (password ? '！密码已复制，可直接 Ctrl+V 粘贴' : ''));
}

const FILL_RESULT_TOASTS = {
  filled: '⚡ 已切回浏览器，由Tessik插件通过原生 DOM 精准填入账号框与密码框！',
  other_site: '⚠️ 浏览器当前标签页不是此条目的网站，未填入（密码已复制到剪贴板）',
  no_tab: '⚠️ 浏览器中没有可填入的当前标签页，未填入（密码已复制到剪贴板）',
  no_form: '⚠️ 当前页面上没有找到登录表单，未填入（密码已复制到剪贴板）',
  tab_closed: '⚠️ 标签页已关闭，未填入（密码已复制到剪贴板）',
  expired: '⚠️ 填入请求已过期，未填入（密码已复制到剪贴板）',
  '': '⚠️ 浏览器插件未确认填入，未填入（密码已复制到剪贴板）',
};

export async function triggerSmartFillActiveTab(itemId, event) {
  stop(event);
  const item = findItem(itemId);
  if (!item) return;
  const url = primaryUrl(item);
  const username = primaryUsername(item);
  const password = primaryPassword(item);
  if (!username && !password) { showToast('⚠️ 当前条目未配置可填入的账号或密码'); return; }
  if (password) copySilently(password, true);
  const status = await getFreshExtensionBridgeStatus();
  if (status.online && hasBridge()) {
    try {
      const code = await resolveTotpCodeForBridge(totpSecret(item));
      await invokeHost('dispatch_extension_handoff', {
        url: url || '', username, password, totp: code, mode: 'fill_active_tab', autoSubmit: true, focusBrowser: true,
      });
      // "Filled" only once the extension says so; otherwise why not.
      const result = await awaitFillReport();
      showToast(FILL_RESULT_TOASTS[result] || FILL_RESULT_TOASTS['']);
      return;
    } catch (e) {
      console.warn('extension fill failed', e);
    }
  }
  await triggerBrowserAutoType(itemId, 'switch_full');
}

export async function triggerBrowserAutoType(itemId, sequence = 'switch_full', event) {
  stop(event);
  const item = findItem(itemId);
  if (!item) return;
  const username = primaryUsername(item);
  const password = primaryPassword(item);
  if (!hasBridge()) {
    if (sequence === 'switch_user_next' && username) copyWithToast(username, false);
    else if (password) copyWithToast(password, true);
    return;
  }
  if (sequence === 'switch_user_next' && password) copySilently(password, true);
  try {
    await invokeHost('autotype_credentials', { url: null, username, password, sequence, delayMs: 480, skipOpen: true });
    showToast(sequence === 'switch_user_next'
      ? '⌨️ 正在切回浏览器精准键入【账号 + 回车】，同时已为您复制好密码！'
      : sequence === 'switch_pass_submit'
        ? '⌨️ 正在切回浏览器精准键入【密码 + 回车】！'
        : '⌨️ 正在切回浏览器通过原生 Unicode 精准键入【账号 ⇥ 密码 ↵】！');
  } catch (e) {
    console.warn('auto-type failed', e);
    if (password) copySilently(password, true);
    showToast('⚠️ 自动键入调用失败，已为您复制密码到剪贴板');
  }
}

// ---- the detail pane's login bar -----------------------------------------------------------

export function buildAutoLoginBridgeBadgeHtml() {
  return extensionBridgeState.online
    ? `<span class="inline-flex items-center px-2 py-0.5 rounded-full text-[11px] bg-emerald-500/15 text-emerald-700 dark:text-emerald-300" title="${escapeAttr('已与浏览器中的Tessik密码本插件建立本地协同连接（127.0.0.1:37892）')}">🧩 插件协同已就绪 · 零冲突精准填充</span>`
    : `<span class="inline-flex items-center px-2 py-0.5 rounded-full text-[11px] bg-slate-500/15 text-slate-600 dark:text-slate-300" title="${escapeAttr('未检测到Tessik浏览器插件运行，将自动使用原生 Unicode 防串框引擎键入')}">⌨️ 原生 Unicode 键入模式（未检测到插件）</span>`;
}

// Where paired browsers are listed and removed (and how a new one is paired).
const PAIRING_LINK = ' <button type="button" class="underline opacity-80 hover:opacity-100" data-action="pairing-manage">浏览器扩展配对…</button>';

export function buildAutoLoginBridgeSubHintHtml(site) {
  if (extensionBridgeState.online) {
    const v = extensionBridgeState.version ? ` v${escapeHtml(extensionBridgeState.version)}` : '';
    return `已连接Tessik浏览器插件${v}：跳转或填入均由插件原生 DOM 双向绑定写入，100% 杜绝双端抢焦点与串框${PAIRING_LINK}`;
  }
  return (site && site.isTwoStepLogin
    ? '当前未检测到浏览器插件，点击跳转将唤起网页并精准键入账号回车，同时预复制密码供第 2 步粘贴'
    : '当前未检测到浏览器插件，点击将使用原生 Unicode 引擎精准分步输入【账号 ⇥ 密码 ↵】（免疫输入法干扰）') + PAIRING_LINK;
}

function button(action, id, label, tip, primary, extra = '') {
  const cls = primary
    ? 'px-3 py-1.5 rounded-lg bg-blue-600 hover:bg-blue-700 text-white text-xs font-medium'
    : 'px-3 py-1.5 rounded-lg border border-[color:var(--border-strong)] hover:bg-[color:var(--bg-subtle-hover)] text-xs';
  return `<button type="button" class="${cls}" data-action="${action}" data-item-id="${escapeAttr(id)}"${extra} title="${escapeAttr(tip)}">${escapeHtml(label)}</button>`;
}

export function buildAutoLoginActionButtonsHtml(item, site, username, password) {
  if (!item || item.isDeleted) return '';
  const online = extensionBridgeState.online;
  const creds = !!(username || password);
  const parts = [button('login-launch', item.id, '🚀 跳转并自动登录', online
    ? '在默认浏览器打开目标网址，并交由Tessik插件在 60 秒内完成零冲突原生 DOM 自动填充'
    : '立即在默认浏览器打开目标网址，并通过原生 Unicode 精准分步输入账号与密码', true)];
  if (online && creds) {
    parts.push(button('login-fill-tab', item.id, '⚡ 填入账密', '切回浏览器并由Tessik插件通过原生 DOM 直接写入账号框与密码框（100% 绝不串进同一个框）', false));
    parts.push(button('login-autotype', item.id, '⌨️', '强制使用系统键盘模拟键入（适用于无插件/隐私窗口）', false, ' data-sequence="switch_full"'));
  }
  if (!online && creds) {
    parts.push(button('login-autotype', item.id, '⌨️ 键入账密↵', '切回已打开的浏览器窗口，使用原生 Unicode 精准分步输入：账号 ⇥ 密码 ↵', false, ' data-sequence="switch_full"'));
  }
  if (site && site.isTwoStepLogin && password) {
    parts.push(button('login-autotype', item.id, '2️⃣ 键入密码↵', '适用于 Google/Microsoft 第 2 步：切回浏览器直接键入密码并回车', false, ' data-sequence="switch_pass_submit"'));
  }
  return parts.join('');
}

// Markup of the whole bar for an item with an address (the detail pane places it).
export function buildAutoLoginBarHtml(item) {
  if (!item) return '';
  const url = primaryUrl(item);
  if (!url) return '';
  const site = detectWebsiteBrandMeta(url, item.title);
  const username = primaryUsername(item);
  const password = primaryPassword(item);
  const pill = site.isHttps
    ? '<span class="px-2 py-0.5 rounded-full text-[11px] bg-emerald-500/15 text-emerald-700">🔒 HTTPS</span>'
    : '<span class="px-2 py-0.5 rounded-full text-[11px] bg-amber-500/15 text-amber-700">⚠️ HTTP</span>';
  return `<div class="ql-autologin-bar rounded-xl border border-[color:var(--border-subtle)] bg-[color:var(--bg-card)] p-3 flex items-start gap-3">
    <i data-lucide="globe" class="w-5 h-5 mt-0.5 text-blue-600"></i>
    <div class="flex-1 min-w-0">
      <div class="flex flex-wrap items-center gap-2 text-sm">
        <span class="font-semibold">${escapeHtml(site.brandName)} 智能跳转与自动填充</span>
        ${pill}<span class="text-xs text-[color:var(--text-muted)]"> · ${escapeHtml(site.hostname || url)}</span>
        <span id="qlDetailBridgeBadgeSlot">${buildAutoLoginBridgeBadgeHtml()}</span>
        ${site.isTwoStepLogin ? '<span class="px-2 py-0.5 rounded-full text-[11px] bg-indigo-500/15 text-indigo-700">识别为两步分步登录</span>' : ''}
      </div>
      <div id="qlDetailBridgeSubHintSlot" class="text-xs text-[color:var(--text-secondary)] mt-1">${buildAutoLoginBridgeSubHintHtml(site)}</div>
    </div>
    <div id="qlDetailAutoLoginActionsSlot" class="flex flex-wrap gap-2 justify-end">${buildAutoLoginActionButtonsHtml(item, site, username, password)}</div>
  </div>`;
}

export function syncDetailBridgeWidgetsInPlace() {
  const item = state.selectedItemId ? findItem(state.selectedItemId) : null;
  const badge = document.getElementById('qlDetailBridgeBadgeSlot');
  const hint = document.getElementById('qlDetailBridgeSubHintSlot');
  const actions = document.getElementById('qlDetailAutoLoginActionsSlot');
  if (!item || (!badge && !hint && !actions)) return;
  const url = primaryUrl(item);
  const site = detectWebsiteBrandMeta(url, item.title);
  if (badge) badge.innerHTML = buildAutoLoginBridgeBadgeHtml();
  if (hint) hint.innerHTML = buildAutoLoginBridgeSubHintHtml(site);
  if (actions) {
    actions.innerHTML = buildAutoLoginActionButtonsHtml(item, site, primaryUsername(item), primaryPassword(item));
    renderLucideIcons(actions);
  }
}

export function init() {
  expose({
    extensionBridgeState, detectWebsiteBrandMeta, buildAutofillBridgeUrl, newAutofillReference, encodeBase64UrlUtf8,
    resolveTotpCodeForBridge, getFreshExtensionBridgeStatus, startExtensionBridgeMonitor,
    launchWebsiteWithAutofill, triggerSmartFillActiveTab, triggerBrowserAutoType, openExternalUrl,
    buildAutoLoginBridgeBadgeHtml, buildAutoLoginBridgeSubHintHtml, buildAutoLoginActionButtonsHtml,
    buildAutoLoginBarHtml, syncDetailBridgeWidgetsInPlace,
  });
  exposeAccessors({ extensionBridgePollTimer: { get: () => extensionBridgePollTimer } });
  registerActions({
    'login-launch': (el, e) => launchWebsiteWithAutofill(el.dataset.itemId, el.dataset.mode || 'smart', e),
    'login-open-only': (el, e) => launchWebsiteWithAutofill(el.dataset.itemId, 'open_only', e),
    'login-fill-tab': (el, e) => triggerSmartFillActiveTab(el.dataset.itemId, e),
    'login-autotype': (el, e) => triggerBrowserAutoType(el.dataset.itemId, el.dataset.sequence || 'switch_full', e),
  });
}
