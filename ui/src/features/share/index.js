// @ts-check
// One-time share links of an item: sealed on this device, stored on the sync server the user is
// signed in to, shown as a link and a QR code; plus the user's live links and their revocation,
// and a masked text copy that needs no server at all.
import { expose } from '../../app/expose.js';
import { onLock } from '../../app/notify.js';
import { registerActions } from '../../app/actions.js';
import { state } from '../../app/state.js';
import { escapeHtml, escapeAttr, renderLucideIcons, byId, hideDialog, showDialog } from '../../app/dom.js';
import { showToast } from '../../app/toast.js';
import { copyToClipboard } from '../clipboard/index.js';
import { openSyncSettingsModal } from '../sync/index.js';
import { getDesktopCloudSession, isDesktopCloudLoggedIn, desktopCloudRequest } from '../session/index.js';
import { core, errorText, isObject } from '../../app/util.js';
import { readStored, readStoredJson, removeStored } from '../../app/storage.js';
import { persistVaultItemsToExeDir } from '../../vault/save-queue.js';

export const SHARE_TITLES_KEY = 'ql_share_titles_v1';
export const SHARE_TITLES_MAX = 300;
export const SHARE_LIFETIMES = [
  { seconds: 3600, label: '1 小时' },
  { seconds: 86400, label: '1 天' },
  { seconds: 259200, label: '3 天' },
  { seconds: 604800, label: '7 天' },
];
export const SHARE_VIEW_CHOICES = [
  { views: 1, label: '1 次（看完即焚）' },
  { views: 3, label: '3 次' },
  { views: 5, label: '5 次' },
  { views: 10, label: '10 次' },
];
const DEFAULT_LIFETIME = 86400;
const QR_PIXELS = 168;
const OTHER_DEVICE = '（其他设备分享的）';

// What the dialog is showing: the item, and after creation the link (kept only here and on the
// clipboard; a lock or closing the dialog forgets it).
/** @type {{ itemId: string, link: string, shareId: string } } */
const view = { itemId: '', link: '', shareId: '' };
let listSeq = 0;

const findItem = (id) => (state.vaultItems || []).find((i) => i && i.id === id) || null;
const text = (v) => (typeof v === 'string' ? v : '');

// --- Remembered titles (the server holds none) ------------------------------------------

// They are kept inside the encrypted vault, in the document's extras, never in Web Storage
// where they would stay readable while the vault is locked. Earlier versions kept them under
// SHARE_TITLES_KEY: the first unlock moves them in and removes the key.
export const SHARE_TITLES_EXTRA = 'shareTitles';

export function readShareTitles() {
  const ns = state.desktopForeignExtras?.[SHARE_TITLES_EXTRA];
  return isObject(ns) && isObject(ns.titles) ? ns.titles : {};
}

function keepShareTitles(all) {
  const newest = Object.entries(all)
    .filter(([, v]) => isObject(v))
    .sort((a, b) => (Number(b[1].at) || 0) - (Number(a[1].at) || 0))
    .slice(0, SHARE_TITLES_MAX);
  // A lost title only shows the other-device text.
  state.desktopForeignExtras = {
    ...(state.desktopForeignExtras || {}),
    [SHARE_TITLES_EXTRA]: { updatedAt: new Date().toISOString(), titles: Object.fromEntries(newest) },
  };
}

// Titles an earlier version left in Web Storage, joined with the vault's (the later of two
// entries of one link wins). True when there were any; the key goes once the vault is saved.
function joinStoredShareTitles() {
  if (readStored(SHARE_TITLES_KEY) === null) return false;
  const stored = readStoredJson(SHARE_TITLES_KEY, {}, isObject);
  const all = { ...readShareTitles() };
  for (const [id, v] of Object.entries(stored)) {
    const kept = all[id];
    if (!isObject(v) || (isObject(kept) && (Number(kept.at) || 0) >= (Number(v.at) || 0))) continue;
    Object.defineProperty(all, id, { value: v, enumerable: true, writable: true, configurable: true });
  }
  keepShareTitles(all);
  return true;
}

async function saveShareTitles(hadStored) {
  if ((await persistVaultItemsToExeDir()) && hadStored) removeStored(SHARE_TITLES_KEY);
}

export async function moveStoredShareTitlesIntoVault() {
  if (!state.desktopVaultUnlocked || !joinStoredShareTitles()) return false;
  await saveShareTitles(true);
  return true;
}

export function rememberShareTitle(id, title, at = Date.now()) {
  const hadStored = joinStoredShareTitles();
  keepShareTitles({ ...readShareTitles(), [id]: { title: String(title ?? ''), at } });
  return saveShareTitles(hadStored);
}

// --- Texts ------------------------------------------------------------------------------

// Remaining time until a Unix time in seconds, as the list and the result show it.
export function formatShareRemaining(expiresAt, nowMs = Date.now()) {
  const left = Math.max(0, Number(expiresAt) - nowMs / 1000);
  if (left < 3600) return `${Math.max(1, Math.round(left / 60))} 分钟`;
  if (left < 86400) return `${Math.round(left / 3600)} 小时`;
  return `${Math.round(left / 86400)} 天`;
}

// First two and last two characters around eight asterisks. A secret of four characters or
// fewer would be given away whole that way, so it shows the asterisks only.
export function maskShareSecret(secret) {
  const s = [...text(secret)];
  if (!s.length) return '-';
  if (s.length <= 4) return '********';
  return `${s.slice(0, 2).join('')}********${s.slice(-2).join('')}`;
}

// The text names the fields a share link of the item carries: the vault core chooses them for both.
export function buildMaskedShareText(item) {
  const p = core().sharePayloadFromItem(isObject(item) ? item : {}, { password: true });
  return [
    '【Tessik密码本 Quillet 凭据分享】',
    `📌 标题：${text(item?.title)}`,
    `🌐 地址：${p.url || '-'}`,
    `👤 账号：${p.username || '-'}`,
    `🔑 口令：${maskShareSecret(p.password)}`,
    '🛡️ 零知识端到端安全凭据 · 请阅后即焚',
  ].join('\n');
}

// --- QR output ----------------------------------------------------------------------------

// Draws the link's QR code onto a canvas (the enlarged view), whole modules only so it stays sharp.
export function drawShareQrCanvas(canvas, link, { border = 4 } = {}) {
  const { size, modules } = core().qrEncode(link);
  const side = size + 2 * border;
  const scale = Math.max(1, Math.floor(Math.min(canvas.width, canvas.height) / side));
  const offset = Math.floor((canvas.width - side * scale) / 2);
  const ctx = canvas.getContext('2d');
  ctx.fillStyle = '#fff';
  ctx.fillRect(0, 0, canvas.width, canvas.height);
  ctx.fillStyle = '#000';
  for (let y = 0; y < size; y++) {
    for (let x = 0; x < size; x++) {
      if (modules[y][x]) ctx.fillRect(offset + (x + border) * scale, offset + (y + border) * scale, scale, scale);
    }
  }
  return { size, scale };
}

// --- Dialog -------------------------------------------------------------------------------

function modal() {
  return byId('secureShareModal');
}

function optionRow(id, label, { checked = false, disabled = false } = {}) {
  return `<label class="flex items-center gap-2 py-0.5"><input type="checkbox" id="${id}" class="accent-blue-600"${checked ? ' checked' : ''}${disabled ? ' disabled' : ''}><span>${escapeHtml(label)}</span></label>`;
}

function headerHtml(item) {
  const title = text(item?.title) || '未命名条目';
  return `<div class="rounded-xl border border-[var(--border-subtle)] bg-[var(--bg-subtle)] px-3 py-2">
      <div class="font-semibold text-sm truncate" id="secureShareItemTitle">${escapeHtml(title)}</div>
      <div class="mt-0.5 text-[11px] text-[var(--text-secondary)]">内容在本机加密后才上传。链接「#」后面是解密密钥，服务器拿不到。</div>
    </div>`;
}

function formHtml(item) {
  const f = isObject(item.fields) ? item.fields : {};
  const hasTotp = !!(text(item.totpKey) || text(f.totp));
  const hasNotes = !!(text(item.notes) || text(f.notes));
  const select = (id, label, options, selected) => `<label class="block"><span class="block mb-1 font-semibold">${escapeHtml(label)}</span>
      <select id="${id}" class="ql-input text-xs">${options.map((o) => `<option value="${o.value}"${o.value === selected ? ' selected' : ''}>${escapeHtml(o.label)}</option>`).join('')}</select></label>`;
  return `<div id="secureShareForm" class="space-y-3">
      <div><div class="font-semibold mb-1">分享哪些内容</div>
        ${optionRow('shareOptBase', '网址和账号', { checked: true, disabled: true })}
        ${optionRow('shareOptPassword', '密码', { checked: true })}
        ${hasTotp ? optionRow('shareOptTotp', '两步验证（对方能看到动态码）') : ''}
        ${hasNotes ? optionRow('shareOptNotes', '备注') : ''}
      </div>
      <div class="grid grid-cols-2 gap-3">
        ${select('shareLifetime', '多久后失效', SHARE_LIFETIMES.map((l) => ({ value: l.seconds, label: l.label })), DEFAULT_LIFETIME)}
        ${select('shareMaxViews', '能打开几次', SHARE_VIEW_CHOICES.map((v) => ({ value: v.views, label: v.label })), 1)}
      </div>
      <label class="block"><span class="block mb-1 font-semibold">访问口令（可选，口令请用电话等另一个渠道告诉对方）</span>
        <input id="sharePassphrase" type="text" class="ql-input text-xs" autocomplete="off" spellcheck="false" placeholder="留空表示不设口令"></label>
      <button type="button" id="shareCreateBtn" class="ql-btn ql-btn-primary w-full justify-center" data-action="createDesktopShareLink" data-item-id="${escapeAttr(item.id)}">生成加密链接</button>
    </div>`;
}

function listHtml() {
  return `<div class="pt-1"><div class="flex items-center gap-2 mb-1"><span class="font-semibold flex-1">未失效的分享链接</span>
      <button type="button" class="text-[11px] text-blue-600 hover:underline" data-action="refreshDesktopShareList">刷新</button></div>
      <div id="secureShareList" class="space-y-1.5 text-[var(--text-secondary)]">正在读取…</div></div>`;
}

function loginHtml() {
  return `<div id="secureShareLogin" class="rounded-xl border border-amber-300/60 bg-amber-50/60 dark:bg-amber-500/10 px-3 py-3 space-y-2">
      <p>分享链接保存在你登录的同步服务器上（官方或自建），对方打开链接时从服务器取回密文。请先登录同步账号，再生成链接。</p>
      <button type="button" class="ql-btn ql-btn-primary" data-action="shareGoLogin">去登录同步账号</button>
    </div>`;
}

function render(item) {
  const body = byId('secureShareBody');
  if (!body) return;
  body.innerHTML = headerHtml(item) + (isDesktopCloudLoggedIn() ? `<div id="secureShareMain">${formHtml(item)}</div>${listHtml()}` : loginHtml());
  renderLucideIcons(body);
}

export function openSecureShareModal(itemId) {
  const item = findItem(String(itemId ?? ''));
  if (!item) {
    showToast('找不到要分享的条目');
    return false;
  }
  view.itemId = item.id;
  view.link = '';
  view.shareId = '';
  render(item);
  const m = modal();
  if (m) {
    m.dataset.itemId = item.id;
    showDialog(m);
  }
  if (isDesktopCloudLoggedIn()) refreshDesktopShareList();
  return true;
}

// Closing (and locking) forgets the link and whatever was typed.
export function closeSecureShareModal() {
  closeShareQrZoom();
  view.itemId = '';
  view.link = '';
  view.shareId = '';
  const m = modal();
  if (m) {
    hideDialog(m);
    delete m.dataset.itemId;
  }
  const body = byId('secureShareBody');
  if (body) body.innerHTML = '';
}

function closeShareQrZoom() {
  const z = byId('secureShareQrZoom');
  if (!z) return;
  hideDialog(z);
  const c = /** @type {HTMLCanvasElement | null} */ (byId('secureShareQrCanvas'));
  c?.getContext('2d')?.clearRect(0, 0, c.width, c.height);
}

function openShareQrZoom() {
  const z = byId('secureShareQrZoom');
  const c = /** @type {HTMLCanvasElement | null} */ (byId('secureShareQrCanvas'));
  if (!z || !c || !view.link) return;
  drawShareQrCanvas(c, view.link);
  showDialog(z);
}

// --- Server calls ---------------------------------------------------------------------------

const messageOf = (body) => (isObject(body) && typeof body.message === 'string' && body.message ? body.message : '');

async function callShareApi(method, path, body) {
  const res = await desktopCloudRequest(path, { method, body });
  if (!res.ok || !isObject(res.body) || res.body.success !== true) {
    const e = new Error(messageOf(res.body) || `服务器返回 ${res.status}`);
    /** @type {any} */ (e).status = res.status;
    throw e;
  }
  return isObject(res.body.data) ? res.body.data : {};
}

function checked(id) {
  const el = /** @type {HTMLInputElement | null} */ (byId(id));
  return !!el && el.checked;
}
function valueOf(id) {
  const el = /** @type {HTMLInputElement | null} */ (byId(id));
  return el ? el.value : '';
}

function validityText(maxViews, expiresAt) {
  const head = maxViews === 1 ? '对方打开一次后链接就失效。' : `最多能打开 ${maxViews} 次，`;
  return `${head}${formatShareRemaining(expiresAt)}后自动失效。`;
}

function resultHtml({ link, maxViews, expiresAt, needsPassphrase, itemId, shareId }) {
  let qr = '';
  try {
    qr = core().qrSvg(link, { pixelSize: QR_PIXELS, label: '分享链接二维码' });
  } catch (e) {
    qr = `<div class="text-rose-600">${escapeHtml(errorText(e))}</div>`;
  }
  return `<div id="secureShareResult" class="space-y-3">
      <div class="flex items-center gap-4">
        <button type="button" id="secureShareQr" class="shrink-0 rounded-xl border border-[var(--border-subtle)] bg-white p-1" data-action="openShareQrZoom" title="点击放大">${qr}</button>
        <div class="space-y-1 text-[var(--text-secondary)]"><div class="font-semibold text-[var(--text-primary)]">手机扫码直接打开</div>
          <div id="secureShareValidity">${escapeHtml(validityText(maxViews, expiresAt))}</div>
          ${needsPassphrase ? '<div id="secureSharePassNote" class="text-amber-600">记得把访问口令用另一个渠道告诉对方。</div>' : ''}
        </div>
      </div>
      <div class="flex gap-2"><input id="secureShareLink" type="text" readonly class="ql-input text-xs font-mono flex-1" value="${escapeAttr(link)}">
        <button type="button" class="ql-btn ql-btn-primary text-xs shrink-0" data-action="copyShareLink">复制链接</button></div>
      <div class="flex gap-2">
        <button type="button" class="ql-btn ql-btn-ghost text-xs" data-action="openSecureShareModal" data-item-id="${escapeAttr(itemId)}">再生成一个</button>
        <button type="button" class="ql-btn ql-btn-danger text-xs" data-action="revokeDesktopShare" data-share-id="${escapeAttr(shareId)}" data-from-result="1">撤回这个链接</button>
      </div>
    </div>`;
}

export async function createDesktopShareLink(itemId) {
  const item = findItem(String(itemId ?? view.itemId));
  const btn = /** @type {HTMLButtonElement | null} */ (byId('shareCreateBtn'));
  if (!item || !btn) return null;
  const label = btn.textContent;
  btn.disabled = true;
  btn.textContent = '正在加密并生成…';
  try {
    if (!isDesktopCloudLoggedIn()) throw new Error('请先登录同步账号');
    const payload = core().sharePayloadFromItem(item, {
      password: checked('shareOptPassword'), totp: checked('shareOptTotp'), notes: checked('shareOptNotes'),
    });
    const expiresIn = Number(valueOf('shareLifetime')) || DEFAULT_LIFETIME;
    const maxViews = Number(valueOf('shareMaxViews')) || 1;
    const passphrase = valueOf('sharePassphrase').trim();
    const sealed = await core().createShareEnvelope(payload, passphrase);
    const data = await callShareApi('POST', '/api/v1/vault/share', { envelope: sealed.envelope, expiresIn, maxViews });
    if (typeof data.id !== 'string' || !data.id) throw new Error('服务器没有返回分享编号');
    const link = core().buildShareUrl(getDesktopCloudSession().base, data.id, sealed.key);
    rememberShareTitle(data.id, item.title);
    // The dialog may have been closed or locked while the request ran: then the link is dropped.
    if (view.itemId !== item.id || !byId('secureShareMain')) return null;
    view.link = link;
    view.shareId = data.id;
    const main = byId('secureShareMain');
    main.innerHTML = resultHtml({
      link, itemId: item.id, shareId: data.id, maxViews: Number(data.maxViews) || maxViews,
      expiresAt: Number(data.expiresAt) || Math.floor(Date.now() / 1000) + expiresIn, needsPassphrase: sealed.needsPassphrase,
    });
    renderLucideIcons(main);
    refreshDesktopShareList();
    return { id: data.id, link };
  } catch (e) {
    showToast(`生成分享链接失败：${errorText(e)}`);
    if (btn.isConnected) {
      btn.disabled = false;
      btn.textContent = label;
    }
    return null;
  }
}

export async function refreshDesktopShareList() {
  const box = byId('secureShareList');
  if (!box) return;
  const seq = ++listSeq;
  let shares;
  try {
    const data = await callShareApi('GET', '/api/v1/vault/share');
    shares = Array.isArray(data.shares) ? data.shares.filter(isObject) : [];
  } catch (e) {
    if (seq === listSeq && box.isConnected) box.textContent = `读取失败：${errorText(e)}`;
    return;
  }
  if (seq !== listSeq || !box.isConnected) return;
  if (!shares.length) {
    box.textContent = '没有未失效的分享链接。';
    return;
  }
  const titles = readShareTitles();
  box.innerHTML = shares.map((s) => {
    const id = String(s.id ?? '');
    const title = isObject(titles[id]) && typeof titles[id].title === 'string' ? titles[id].title || '未命名条目' : OTHER_DEVICE;
    const meta = `还能开 ${Number(s.viewsLeft) || 0} 次 · ${formatShareRemaining(s.expiresAt)}后失效${s.needsPassphrase ? ' · 有口令' : ''}`;
    return `<div class="flex items-center gap-2 rounded-lg border border-[var(--border-subtle)] px-2.5 py-1.5" data-share-row="${escapeAttr(id)}">
        <div class="flex-1 min-w-0"><div class="font-semibold text-[var(--text-primary)] truncate">${escapeHtml(title)}</div><div class="text-[11px]">${escapeHtml(meta)}</div></div>
        <button type="button" class="ql-btn ql-btn-ghost text-[11px] shrink-0" data-action="revokeDesktopShare" data-share-id="${escapeAttr(id)}">撤回</button>
      </div>`;
  }).join('');
}

export async function revokeDesktopShare(shareId, fromResult = false) {
  const id = String(shareId ?? '');
  if (!id) return false;
  try {
    await callShareApi('DELETE', `/api/v1/vault/share/${encodeURIComponent(id)}`);
  } catch (e) {
    // Revoked elsewhere already: the link is dead either way.
    if (/** @type {any} */ (e).status !== 404) {
      showToast(`撤回失败：${errorText(e)}`);
      return false;
    }
  }
  showToast('已撤回，这个链接再也打不开了');
  if (fromResult && view.shareId === id) {
    view.link = '';
    view.shareId = '';
    closeShareQrZoom();
    const main = byId('secureShareMain');
    if (main) main.innerHTML = '<div id="secureShareRevoked" class="rounded-xl border border-[var(--border-subtle)] px-3 py-3 text-[var(--text-secondary)]">链接已撤回。</div>';
  }
  await refreshDesktopShareList();
  return true;
}

export async function copyMaskedShareText(itemId) {
  const item = findItem(String(itemId ?? view.itemId));
  if (!item) return false;
  if (!(await copyToClipboard(buildMaskedShareText(item), false, null, true))) return false;
  showToast('已复制脱敏信息');
  closeSecureShareModal();
  return true;
}

async function copyShareLink(button) {
  if (!view.link) return;
  // The link opens the secret: wiped from the clipboard after the usual time, like a password.
  if (await copyToClipboard(view.link, true, button, true)) showToast('已复制分享链接');
}

export function init() {
  // A lock drops what this feature holds and closes its dialogs.
  onLock(() => closeSecureShareModal());
  registerActions({
    openSecureShareModal: (el) => openSecureShareModal(el.dataset.itemId),
    closeSecureShareModal: () => closeSecureShareModal(),
    createDesktopShareLink: (el) => createDesktopShareLink(el.dataset.itemId),
    refreshDesktopShareList: () => refreshDesktopShareList(),
    revokeDesktopShare: (el) => revokeDesktopShare(el.dataset.shareId, el.dataset.fromResult === '1'),
    copyMaskedShareText: () => copyMaskedShareText(view.itemId),
    copyShareLink: (el) => copyShareLink(el),
    openShareQrZoom: () => openShareQrZoom(),
    closeShareQrZoom: () => closeShareQrZoom(),
    shareGoLogin: () => {
      closeSecureShareModal();
      openSyncSettingsModal();
    },
  });
  expose({
    openSecureShareModal, closeSecureShareModal, createDesktopShareLink, refreshDesktopShareList, revokeDesktopShare,
    copyMaskedShareText, formatShareRemaining, maskShareSecret, buildMaskedShareText, drawShareQrCanvas,
  });
}
