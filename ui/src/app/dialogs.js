// @ts-check
// In-page notice, confirmation and prompt (never the web view's own boxes): a service of the app
// layer, since nearly every feature asks something through it.
import { expose } from './expose.js';
import { registerActions } from './actions.js';
import { escapeHtml, byId, hideDialog, showDialog } from './dom.js';
import { showToast } from './toast.js';
import { onLock } from './notify.js';


const PRODUCT = 'Tessik密码本';
const DEFAULT_TITLE = `${PRODUCT}提示`;

// Each dialog's badge colour and icon, unless the caller gives its own.
const DEFAULT_BADGE = {
  Notice: ['bg-emerald-500/15 text-emerald-600 dark:text-emerald-400', '<i data-lucide="check-circle-2" class="w-5 h-5"></i>'],
  Confirm: ['bg-amber-500/15 text-amber-600 dark:text-amber-400', '<i data-lucide="alert-triangle" class="w-5 h-5"></i>'],
  Prompt: ['bg-blue-500/15 text-blue-600 dark:text-blue-400', '<i data-lucide="key-round" class="w-5 h-5"></i>'],
};
const BADGE_BASE = 'ql-dialog-badge w-10 h-10 rounded-xl flex items-center justify-center shrink-0';

// The caller waiting for the confirmation ({ resolve, onConfirm }) and for the prompt ({ resolve }).
const pending = { Confirm: null, Prompt: null };
let noticeAction = null;

/** @returns {HTMLInputElement | null} */
const promptInput = () => /** @type {HTMLInputElement} */ (byId('appPromptInput'));

export function formatDialogTitle(title) {
  if (title === null || title === undefined || title === '') return DEFAULT_TITLE;
  const t = String(title);
  return t.includes(PRODUCT) ? t : `${DEFAULT_TITLE} · ${t}`;
}

// Older call sites pass the message first; the options object is the documented form.
function optionsOf(first, second, textKey) {
  if (first !== null && typeof first === 'object') return first;
  const opts = second && typeof second === 'object' ? { ...second } : {};
  if (first !== undefined && first !== null && opts[textKey] === undefined) opts[textKey] = escapeHtml(first);
  return opts;
}

// `kind` names the dialog: Notice, Confirm or Prompt (its element ids are app<kind>…).
function fillBadge(kind, o) {
  const el = byId(`app${kind}Badge`);
  if (!el) return;
  el.className = `${BADGE_BASE} ${o.iconBadgeClass || DEFAULT_BADGE[kind][0]}`;
  el.innerHTML = o.iconHtml || DEFAULT_BADGE[kind][1];
}

// The dialog's details box: shown with its markup, or emptied and hidden.
function fillDetails(el, html) {
  el.innerHTML = html || '';
  el.classList.toggle('hidden', !html);
}

export function showAppNotice(first, second) {
  const modal = byId('appNoticeModal');
  if (!modal) return;
  const o = optionsOf(first, second, 'mainText');
  byId('appNoticeTitle').textContent = formatDialogTitle(o.title);
  byId('appNoticeSubtitle').textContent = o.subtitle ?? `${PRODUCT} · 安全提示`;
  byId('appNoticeBody').innerHTML = o.mainText ?? '数据处理已完成。';
  fillBadge('Notice', o);
  fillDetails(byId('appNoticeDetails'), Array.isArray(o.details)
    ? o.details.map((row) => `<div class="flex gap-1 py-0.5"><span class="text-[var(--text-secondary)] shrink-0">${row?.label ?? ''}：</span><span class="ql-selectable font-mono break-all">${row?.value ?? ''}</span></div>`).join('')
    : '');
  byId('appNoticeTip').textContent = o.securityTip ?? '零知识端对端本地加密，数据仅存放在您的设备上。';
  const btn = byId('appNoticeActionBtn');
  noticeAction = typeof o.onAction === 'function' ? o.onAction : null;
  if (o.actionBtnText) {
    byId('appNoticeActionText').textContent = o.actionBtnText;
    btn.classList.remove('hidden');
  } else {
    btn.classList.add('hidden');
  }
  showDialog(modal);
}

export function closeAppNoticeModal() {
  hideDialog(byId('appNoticeModal'));
}

// Opens the confirmation or the prompt and resolves to the answer. A newer request takes the
// dialog over; the earlier caller reads it as cancelled (`none`).
function ask(kind, none, o, fill) {
  const modal = byId(`app${kind}Modal`);
  if (!modal) return Promise.resolve(none);
  if (pending[kind]) pending[kind].resolve(none);
  return new Promise((resolve) => {
    pending[kind] = { resolve, onConfirm: typeof o.onConfirm === 'function' ? o.onConfirm : null };
    byId(`app${kind}Title`).textContent = formatDialogTitle(o.title);
    fillBadge(kind, o);
    fill(pending[kind]);
    showDialog(modal);
  });
}

export function showAppConfirm(first, second) {
  const o = optionsOf(first, second, 'message');
  return ask('Confirm', false, o, (asking) => {
    byId('appConfirmSubtitle').textContent = o.subtitle ?? `${PRODUCT} · 请确认是否执行此项操作`;
    byId('appConfirmBody').innerHTML = o.message ?? o.mainText ?? '确定要继续此操作吗？';
    fillDetails(byId('appConfirmDetails'), o.details);
    byId('appConfirmCancelBtn').textContent = o.cancelText ?? '取消';
    const ok = byId('appConfirmOkBtn');
    ok.textContent = o.confirmText ?? '确定';
    const danger = !!o.isDanger || !!asking.onConfirm;
    ok.classList.toggle('ql-btn-danger', danger);
    ok.classList.toggle('ql-btn-primary', !danger);
  });
}

function answerConfirm(yes) {
  hideDialog(byId('appConfirmModal'));
  const asking = pending.Confirm;
  pending.Confirm = null;
  if (!asking) return;
  if (yes && asking.onConfirm) {
    try {
      const r = asking.onConfirm();
      if (r && typeof r.catch === 'function') r.catch(() => {});
    } catch { /* the caller's callback must not break the dialog */ }
  }
  asking.resolve(!!yes);
}

export function showAppPrompt(first, second) {
  const o = optionsOf(first, second, 'label');
  return ask('Prompt', null, o, () => {
    byId('appPromptSubtitle').textContent = o.subtitle ?? `${PRODUCT} · 零知识端对端密钥验证`;
    byId('appPromptLabel').innerHTML = o.label ?? '请输入口令：';
    const input = promptInput();
    input.type = o.isPassword === false ? 'text' : 'password';
    input.placeholder = o.placeholder ?? '请输入...';
    input.value = o.defaultValue ?? '';
    setTimeout(() => {
      input.focus();
      input.select();
    }, 60);
  });
}

function answerPrompt(value) {
  hideDialog(byId('appPromptModal'));
  const asking = pending.Prompt;
  pending.Prompt = null;
  if (asking) asking.resolve(value);
}

// Locking: every open notice, confirmation and prompt goes away; a waiting caller reads it as cancelled.
export function dismissAppDialogs() {
  answerConfirm(false);
  answerPrompt(null);
  closeAppNoticeModal();
  noticeAction = null;
  for (const id of ['appNoticeBody', 'appNoticeDetails', 'appConfirmBody', 'appConfirmDetails', 'appPromptLabel']) {
    const el = byId(id);
    if (el) el.innerHTML = '';
  }
  const input = promptInput();
  if (input) input.value = '';
}

// Plugin tools run in this page too, so their alerts land in the notice dialog.
function appAlert(message) {
  const text = message === undefined ? '' : String(message);
  showAppNotice({
    title: '系统通知',
    subtitle: 'Quillet 安全操作提示',
    iconBadgeClass: 'bg-blue-500/15 text-blue-600 dark:text-blue-400',
    iconHtml: '<i data-lucide="info" class="w-5 h-5"></i>',
    securityTip: 'Tessik离线安全守护，本地零知识加密。',
    mainText: escapeHtml(text).replace(/\r?\n/g, '<br>'),
  });
}

export function isAppDialogOpen() {
  return ['appNoticeModal', 'appConfirmModal', 'appPromptModal'].some((id) => {
    const el = byId(id);
    return el && !el.classList.contains('hidden');
  });
}

export function init() {
  onLock(() => dismissAppDialogs());
  expose({
    showToast, showAppNotice, showAppConfirm, showAppPrompt, closeAppNoticeModal, formatDialogTitle,
    isAppDialogOpen,
  });
  try { globalThis.alert = appAlert; } catch { /* read-only in some hosts */ }
  registerActions({
    closeAppNoticeModal: () => closeAppNoticeModal(),
    appNoticeAction: () => {
      if (!noticeAction) return;
      try {
        const r = noticeAction();
        if (r && typeof r.catch === 'function') r.catch(() => {});
      } catch { /* ignored by design */ }
    },
    appConfirmOk: () => answerConfirm(true),
    appConfirmCancel: () => answerConfirm(false),
    appPromptOk: () => answerPrompt(promptInput()?.value ?? ''),
    appPromptCancel: () => answerPrompt(null),
    appPromptToggleMask: () => {
      const input = promptInput();
      if (input) input.type = input.type === 'password' ? 'text' : 'password';
    },
  });
  document.addEventListener('keydown', (e) => {
    const input = /** @type {HTMLInputElement} */ (e.target);
    if (input?.id !== 'appPromptInput' || e.isComposing) return;
    if (e.key === 'Enter') {
      e.preventDefault();
      answerPrompt(input.value);
    } else if (e.key === 'Escape') {
      e.preventDefault();
      e.stopPropagation();
      answerPrompt(null);
    }
  }, true);
}
