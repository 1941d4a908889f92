// The item editor: one dialog for new and edited items. Field inputs come from the item type;
// switching types carries typed values over by key and by meaning (the stash and the semantic
// groups); saving archives a replaced secret into the item's password history.
import { expose, exposeAccessors } from '../../app/expose.js';
import { provideLinks } from '../../app/links.js';
import { showToast } from '../../app/toast.js';
import { registerActions } from '../../app/actions.js';
import { state } from '../../app/state.js';
import { core } from '../../app/util.js';
import { escapeHtml, escapeAttr, renderLucideIcons, hideDialog, showDialog } from '../../app/dom.js';
import { generateStrongPassword, DICEWARE_WORDS, randomUint32s } from '../generator/index.js';
import { recordHistory } from '../../vault/items.js';
import { refreshNewItemVaultSelectOptions, openVaultManageModal } from '../spaces/index.js';
import { renderIdentityQuickChipsHtml } from '../identities/index.js';
import { autoAbsorbDesktopIdentities } from '../identities/index.js';
import { changed, onLock } from '../../app/notify.js';
import {
  findType, findItem, getAllTypes, customFieldList, itemSpaceId, nowDisplayTime,
  extractPrimaryPassword, saveVault, spaceDisplayName,
} from '../../vault/items.js';

export const MODAL_SEMANTIC_FIELD_GROUPS = {
  account: ['username', 'user', 'email', 'admin_user', 'account', 'account_no', 'login', 'phone', 'mobile'],
  secret: ['password', 'api_secret', 'wifi_password', 'passphrase', 'admin_password', 'pin'],
  address: ['url', 'endpoint', 'admin_url', 'login_url', 'website'],
  host: ['host', 'server', 'smtp_host', 'admin_ip'],
  port: ['port', 'smtp_port'],
  totp: ['totp', 'totpKey'],
};
const GROUP_OF_KEY = new Map();
for (const keys of Object.values(MODAL_SEMANTIC_FIELD_GROUPS)) for (const k of keys) GROUP_OF_KEY.set(k, keys);

const IDENTITY_CHIP_SCOPE = {
  username: 'all', user: 'all', admin_user: 'all', account_holder: 'all', email: 'emails', phone: 'phones', mobile: 'phones',
};

export const editorState = {
  editingItemId: null,
  modalDraftFieldStash: {},
  lastDesktopInlineGenRule: 'strong',
  currentTypeId: 'login',
};

const $ = (id) => document.getElementById(id);
const modalEl = () => $('item-editor-modal');

// An item whose type left the catalogue keeps its own keys as plain inputs, so editing it
// cannot silently drop its data.
function editorTypeDef(typeId) {
  const t = findType(typeId);
  if (t) return t;
  const item = editorState.editingItemId ? findItem(editorState.editingItemId) : null;
  const keys = item && item.type === typeId ? Object.keys(item.fields || {}) : [];
  return {
    id: typeId, title: '自定义条目', icon: 'file-text', badgeBg: 'bg-slate-500/15 text-[color:var(--text-primary)]',
    fields: keys.map((key) => ({ key, label: key, type: core().isSecretFieldName(key, item.fields) ? 'password' : 'text', placeholder: '' })),
  };
}

function fillTypeSelect(selectedId) {
  const sel = $('newItemType');
  if (!sel) return;
  const types = getAllTypes();
  const opts = types.map((t) => `<option value="${escapeAttr(t.id)}">${escapeHtml(t.title)}${t.isCustom ? ' (自定义)' : ''}</option>`);
  if (selectedId && !types.some((t) => t.id === selectedId)) opts.push(`<option value="${escapeAttr(selectedId)}">自定义条目</option>`);
  sel.innerHTML = opts.join('');
  sel.value = selectedId;
}

function fillSpaceSelect(selectedId) {
  const sel = $('new-item-vault');
  if (!sel) return;
  refreshNewItemVaultSelectOptions(sel, selectedId);
}

function showModal(isEdit) {
  const m = modalEl();
  if (!m) return;
  const title = $('newItemModalTitle');
  if (title) title.textContent = isEdit ? '编辑条目' : '新建条目';
  showDialog(m);
  // Never take the focus from a field the user (or a test driver) already went to.
  setTimeout(() => {
    if (!m.contains(document.activeElement)) $('newItemTitle')?.focus();
  }, 30);
}

export function openNewItemModal(typeId = 'login') {
  editorState.editingItemId = null;
  editorState.modalDraftFieldStash = {};
  for (const id of ['newItemTitle', 'newItemTags', 'newItemNotes']) { const el = $(id); if (el) el.value = ''; }
  const rows = $('newItemCustomFields');
  if (rows) rows.innerHTML = '';
  const filter = state.currentVaultFilter;
  fillSpaceSelect(filter && filter !== 'all' ? filter : '');
  const requested = typeId && findType(typeId) ? typeId : 'login';
  fillTypeSelect(requested);
  onNewItemTypeChange(requested, {});
  showModal(false);
}

export function openEditItemModal(itemId) {
  const item = findItem(itemId);
  if (!item) return;
  editorState.editingItemId = item.id;
  editorState.modalDraftFieldStash = { ...(item.fields || {}) };
  const set = (id, v) => { const el = $(id); if (el) el.value = v; };
  set('newItemTitle', item.title || '');
  set('newItemTags', Array.isArray(item.tags) ? item.tags.join(', ') : '');
  set('newItemNotes', item.notes || '');
  const rows = $('newItemCustomFields');
  if (rows) rows.innerHTML = '';
  for (const c of customFieldList(item)) addCustomFieldRow(c.label ?? '', c.value ?? '', !!c.isSecret);
  fillSpaceSelect(itemSpaceId(item));
  const typeId = item.type || 'login';
  fillTypeSelect(typeId);
  onNewItemTypeChange(typeId, { ...(item.fields || {}) });
  showModal(true);
}

// Whether the item editor is open (a background merge waits until it is closed).
export function isItemEditorOpen() {
  const m = modalEl();
  return !!m && !m.classList.contains('hidden');
}

export function closeNewItemModal() {
  hideDialog(modalEl());
}

// Locking: the editor closes and keeps nothing of the item it showed.
export function discardEditorForLock() {
  closeNewItemModal();
  editorState.editingItemId = null;
  editorState.modalDraftFieldStash = {};
  for (const id of ['newItemDynamicFields', 'newItemCustomFields']) { const el = $(id); if (el) el.innerHTML = ''; }
}

function totpSwitchOn() {
  const sw = $('modalTotpSwitch');
  return !!(sw && sw.getAttribute('aria-checked') === 'true');
}

function dynInputs() {
  const box = $('newItemDynamicFields');
  return box ? Array.from(box.querySelectorAll('[data-dyn-key]')) : [];
}

function harvestIntoStash() {
  const stash = editorState.modalDraftFieldStash;
  const seen = new Set();
  for (const input of dynInputs()) {
    const key = input.dataset.dynKey;
    if (seen.has(key)) continue;
    seen.add(key);
    const value = input.value;
    if (key === 'totp' && !totpSwitchOn() && !value.trim()) continue;
    if (value.trim()) stash[key] = value;
    else if (Object.prototype.hasOwnProperty.call(stash, key)) stash[key] = '';
  }
}

function initialValueFor(key, values) {
  if (values && values[key] != null) return String(values[key]);
  const stash = editorState.modalDraftFieldStash;
  if (stash[key] != null && String(stash[key]).trim()) return String(stash[key]);
  const group = GROUP_OF_KEY.get(key);
  if (group) {
    for (const k of group) if (stash[k] != null && String(stash[k]).trim()) return String(stash[k]);
  }
  return '';
}

const inputCls = 'ql-input w-full';

function passwordFieldHtml(f, value) {
  const id = `dynField_${f.key}`;
  return `<div class="relative">
      <input id="${escapeAttr(id)}" type="password" class="${inputCls} pr-9 font-mono" autocomplete="new-password" spellcheck="false"
        data-dyn-key="${escapeAttr(f.key)}" placeholder="${escapeAttr(f.placeholder || '')}" value="${escapeAttr(value)}">
      <button type="button" class="absolute right-2 top-1/2 -translate-y-1/2 text-[color:var(--text-muted)] hover:text-[color:var(--text-primary)]"
        data-action="toggleModalFieldPasswordVisibility" data-target="${escapeAttr(id)}" title="点击显示密码"><i data-lucide="eye" class="w-4 h-4"></i></button>
    </div>
    <div class="flex flex-wrap items-center gap-1 mt-1 text-[11px]">
      <span class="text-[color:var(--text-muted)]">生成规则:</span>
      <button type="button" class="px-1.5 py-0.5 rounded bg-[color:var(--bg-subtle)] hover:bg-[color:var(--bg-subtle-hover)]" data-action="fillGeneratedToField" data-target="${escapeAttr(id)}" data-rule="strong">强密(含符号)</button>
      <button type="button" class="px-1.5 py-0.5 rounded bg-[color:var(--bg-subtle)] hover:bg-[color:var(--bg-subtle-hover)]" data-action="fillGeneratedToField" data-target="${escapeAttr(id)}" data-rule="alnum">字母+数字</button>
      <button type="button" class="px-1.5 py-0.5 rounded bg-[color:var(--bg-subtle)] hover:bg-[color:var(--bg-subtle-hover)]" data-action="fillGeneratedToField" data-target="${escapeAttr(id)}" data-rule="phrase">易记词组</button>
      <button type="button" class="px-1.5 py-0.5 rounded bg-[color:var(--bg-subtle)] hover:bg-[color:var(--bg-subtle-hover)]" data-action="fillGeneratedToField" data-target="${escapeAttr(id)}" data-rule="pin6">6位数字</button>
    </div>`;
}

function totpBlockHtml(f, value) {
  const on = !!value.trim();
  const placeholder = f.placeholder || 'JBSWY3DPEHPK3PXP 或 otpauth://totp/...';
  return `<div class="rounded-xl border border-[color:var(--border-subtle)] p-3" data-totp-block>
    <div class="flex items-center gap-2">
      <span class="font-semibold text-[color:var(--text-secondary)]">双因子认证 (2FA · TOTP)</span>
      <span id="modalTotpBadge" class="px-1.5 rounded text-[10px] ${on ? 'bg-emerald-500/15 text-emerald-700' : 'bg-slate-500/15 text-[color:var(--text-secondary)]'}">${on ? '已开启' : '未开启'}</span>
      <button type="button" id="modalTotpSwitch" role="switch" aria-checked="${on}" class="ml-auto relative w-9 h-5 rounded-full transition ${on ? 'bg-emerald-500' : 'bg-slate-300'}"
        data-action="toggleModalItemTotpSwitch" title="开启 / 关闭双因子认证"><span class="absolute top-0.5 ${on ? 'left-[18px]' : 'left-0.5'} w-4 h-4 rounded-full bg-[color:var(--bg-card)] shadow transition-all"></span></button>
    </div>
    <p id="modalTotpHint" class="mt-1 text-[11px] text-[color:var(--text-muted)]">${on ? '已启用动态口令验证，保存后将实时生成 6 位验证码' : '大多数账号仅需记录账号密码，无需开启双因子认证'}</p>
    <div id="modalTotpInputWrap" class="mt-2 ${on ? '' : 'hidden'}">
      <input id="dynField_${escapeAttr(f.key)}" type="text" class="${inputCls} font-mono" autocomplete="off" spellcheck="false"
        data-dyn-key="${escapeAttr(f.key)}" placeholder="${escapeAttr(placeholder)}" value="${escapeAttr(value)}">
    </div>
  </div>`;
}

function fieldHtml(f, value) {
  if (f.key === 'totp') return totpBlockHtml(f, value);
  const id = `dynField_${f.key}`;
  let control;
  let extra = '';
  if (f.type === 'textarea') {
    control = `<textarea id="${escapeAttr(id)}" rows="3" class="${inputCls} font-mono" spellcheck="false" data-dyn-key="${escapeAttr(f.key)}" placeholder="${escapeAttr(f.placeholder || '')}">${escapeHtml(value)}</textarea>`;
  } else if (f.type === 'password') {
    control = passwordFieldHtml(f, value);
    extra = `<button type="button" class="ql-link text-[11px]" data-action="fillGeneratedToField" data-target="${escapeAttr(id)}">生成/换一个密码</button>`;
  } else {
    const kind = f.type === 'url' ? 'url' : 'text';
    control = `<input id="${escapeAttr(id)}" type="${kind}" class="${inputCls}" autocomplete="off" spellcheck="false" data-dyn-key="${escapeAttr(f.key)}" placeholder="${escapeAttr(f.placeholder || '')}" value="${escapeAttr(value)}">`;
  }
  let chips = '';
  const scope = IDENTITY_CHIP_SCOPE[f.key];
  if (scope) chips = renderIdentityQuickChipsHtml(id, scope) || '';
  return `<div data-dyn-field="${escapeAttr(f.key)}">
    <div class="flex items-center justify-between mb-1"><span class="font-semibold text-[color:var(--text-secondary)]">${escapeHtml(f.label || f.key)}</span>${extra}</div>
    ${control}${chips}
  </div>`;
}

export function onNewItemTypeChange(typeId, values) {
  const sel = $('newItemType');
  const id = typeId || (sel && sel.value) || 'login';
  if (values === undefined) harvestIntoStash();
  else if (values && typeof values === 'object') {
    for (const [k, v] of Object.entries(values)) if (v != null) editorState.modalDraftFieldStash[k] = String(v);
  }
  editorState.currentTypeId = id;
  if (sel && sel.value !== id) sel.value = id;
  const type = editorTypeDef(id);
  const badge = $('newItemTypeBadge');
  if (badge) {
    badge.className = `ql-dialog-badge w-10 h-10 rounded-xl flex items-center justify-center shrink-0 ${type.badgeBg || ''}`;
    badge.innerHTML = `<i data-lucide="${escapeAttr(type.icon || 'file-text')}" class="w-5 h-5"></i>`;
  }
  const box = $('newItemDynamicFields');
  if (box) {
    box.innerHTML = (type.fields || []).map((f) => fieldHtml(f, initialValueFor(f.key, values || null))).join('');
    renderLucideIcons(modalEl() || box);
  }
}

export function toggleModalItemTotpSwitch(force) {
  const sw = $('modalTotpSwitch');
  if (!sw) return;
  const on = typeof force === 'boolean' ? force : !totpSwitchOn();
  sw.setAttribute('aria-checked', String(on));
  sw.classList.toggle('bg-emerald-500', on);
  sw.classList.toggle('bg-slate-300', !on);
  const knob = sw.querySelector('span');
  if (knob) { knob.classList.toggle('left-[18px]', on); knob.classList.toggle('left-0.5', !on); }
  const badge = $('modalTotpBadge');
  if (badge) {
    badge.textContent = on ? '已开启' : '未开启';
    badge.className = `px-1.5 rounded text-[10px] ${on ? 'bg-emerald-500/15 text-emerald-700' : 'bg-slate-500/15 text-[color:var(--text-secondary)]'}`;
  }
  const hint = $('modalTotpHint');
  if (hint) hint.textContent = on ? '已启用动态口令验证，保存后将实时生成 6 位验证码' : '大多数账号仅需记录账号密码，无需开启双因子认证';
  $('modalTotpInputWrap')?.classList.toggle('hidden', !on);
  if (on) {
    setTimeout(() => {
      const active = document.activeElement;
      if (active && active !== document.body && active !== sw) return;
      $('dynField_totp')?.focus();
    }, 30);
  }
}

function setMasked(input, eye, masked) {
  input.type = masked ? 'password' : 'text';
  if (eye) {
    eye.title = masked ? '点击显示密码' : '点击隐藏密码';
    eye.innerHTML = `<i data-lucide="${masked ? 'eye' : 'eye-off'}" class="w-4 h-4"></i>`;
    renderLucideIcons(eye);
  }
}

function eyeFor(input) {
  return input ? document.querySelector(`[data-action="toggleModalFieldPasswordVisibility"][data-target="${CSS.escape(input.id)}"]`) : null;
}

export function toggleModalFieldPasswordVisibility(target) {
  const input = typeof target === 'string' ? $(target) : target instanceof Element && target.dataset.target ? $(target.dataset.target) : target;
  if (!(input instanceof HTMLInputElement)) return;
  setMasked(input, eyeFor(input), input.type !== 'password');
}

export function generateByUnifiedRule(rule = 'strong') {
  if (rule === 'alnum') return generateStrongPassword(16, true, true, true, false, true);
  if (rule === 'pin6') return Array.from(randomUint32s(6), (v) => String(v % 10)).join('');
  if (rule === 'phrase') {
    const v = randomUint32s(5);
    const words = [0, 1, 2, 3].map((i) => {
      const w = DICEWARE_WORDS[v[i] % DICEWARE_WORDS.length];
      return w[0].toUpperCase() + w.slice(1);
    });
    return `${words.join('-')}-${(v[4] % 90) + 10}`;
  }
  return generateStrongPassword(18, true, true, true, true, true);
}

export function fillGeneratedToField(input, rule) {
  const el = typeof input === 'string' ? $(input) : input;
  if (!(el instanceof HTMLInputElement || el instanceof HTMLTextAreaElement)) return '';
  if (rule) editorState.lastDesktopInlineGenRule = rule;
  const value = generateByUnifiedRule(rule || editorState.lastDesktopInlineGenRule);
  el.value = value;
  if (el instanceof HTMLInputElement) setMasked(el, eyeFor(el), false);
  el.dispatchEvent(new Event('input', { bubbles: true }));
  return value;
}

export function addCustomFieldRow(label = '', value = '', secret = false) {
  const box = $('newItemCustomFields');
  if (!box) return null;
  const row = document.createElement('div');
  row.className = 'flex items-center gap-2';
  row.dataset.customRow = '1';
  row.innerHTML = `<input type="text" class="ql-input w-36 shrink-0" data-custom-label placeholder="字段名 (如: 恢复码)" value="${escapeAttr(label)}">
    <div class="relative flex-1 min-w-0">
      <input type="${secret ? 'password' : 'text'}" class="ql-input w-full pr-8" data-custom-value autocomplete="off" placeholder="字段内容" value="${escapeAttr(value)}">
      <button type="button" class="${secret ? '' : 'hidden '}absolute right-2 top-1/2 -translate-y-1/2 text-[color:var(--text-muted)]" data-action="toggleCustomRowMask" title="点击显示密码"><i data-lucide="eye" class="w-4 h-4"></i></button>
    </div>
    <label class="shrink-0 flex items-center gap-1 text-[11px]" title="勾选后在详情页中掩码显示，复制后 30 秒自动从剪贴板擦除">
      <input type="checkbox" data-custom-secret data-change-action="customRowSecretChange" ${secret ? 'checked' : ''}>密文隐藏</label>
    <button type="button" class="shrink-0 px-1.5 text-[color:var(--text-muted)] hover:text-rose-600" data-action="removeCustomFieldRow" title="删除该字段">✕</button>`;
  box.appendChild(row);
  renderLucideIcons(row);
  return row;
}

export function collectCustomFieldsFromModal() {
  const box = $('newItemCustomFields');
  if (!box) return [];
  const out = [];
  for (const row of box.querySelectorAll('[data-custom-row]')) {
    const label = row.querySelector('[data-custom-label]')?.value.trim() || '';
    const value = row.querySelector('[data-custom-value]')?.value.trim() || '';
    if (!label || !value) continue;
    out.push({ label, value, isSecret: !!row.querySelector('[data-custom-secret]')?.checked });
  }
  return out;
}

export function parseTagsText(text) {
  return String(text ?? '').split(/[,，\s#]+/).map((t) => t.trim()).filter(Boolean);
}

function absorbIdentities(item) {
  const r = autoAbsorbDesktopIdentities(item, { silent: true });
  return r && Number(r.added) > 0 ? Number(r.added) : 0;
}

export function saveNewItemSubmit() {
  // A locked vault takes no changes: nothing is added and nothing is reported as saved.
  if (!state.desktopVaultUnlocked) { showToast('🔒 请先解锁密码保险库'); return null; }
  const title = ($('newItemTitle')?.value || '').trim();
  if (!title) { showToast('⚠️ 请填写条目标题！'); return null; }
  const typeId = editorState.currentTypeId || $('newItemType')?.value || 'login';
  const type = editorTypeDef(typeId);
  const totpOn = totpSwitchOn();
  const fields = {};
  for (const f of type.fields || []) {
    if (Object.prototype.hasOwnProperty.call(fields, f.key)) continue;
    const input = $(`dynField_${f.key}`);
    let value = input ? input.value.trim() : '';
    if (f.key === 'totp' && !totpOn) value = '';
    fields[f.key] = value;
  }
  const totpDisabled = !totpOn || !String(fields.totp || '').trim();
  const tags = parseTagsText($('newItemTags')?.value);
  const customFields = collectCustomFieldsFromModal();
  const vault = $('new-item-vault')?.value || '';
  const notes = ($('newItemNotes')?.value || '').trim();
  const now = nowDisplayTime();
  let item;
  if (editorState.editingItemId && findItem(editorState.editingItemId)) {
    item = findItem(editorState.editingItemId);
    const oldSecret = extractPrimaryPassword(item);
    const newSecret = extractPrimaryPassword({ fields });
    if (oldSecret && newSecret && oldSecret !== newSecret) {
      item.passwordHistory = recordHistory(item.passwordHistory || [], oldSecret, newSecret, item.updatedAt || now);
    }
    Object.assign(item, { title, type: typeId, vault, fields, totpDisabled, customFields, tags, notes, updatedAt: now });
    // The selector showed the normalised space; the legacy property would override an "unassigned" choice.
    delete item.space;
  } else {
    item = {
      id: `item-${Date.now()}`, type: typeId, title, vault, isFavorite: false, updatedAt: now, fields,
      customFields, tags, notes, passwordHistory: [], totpDisabled,
    };
    while (findItem(item.id)) item.id = `item-${Date.now() + Math.floor(Math.random() * 1000)}`;
    state.vaultItems.unshift(item);
  }
  state.selectedItemId = item.id;
  const added = absorbIdentities(item);
  closeNewItemModal();
  changed('items', 'selection');
  const target = vault ? `「${spaceDisplayName(vault)}」` : '密码保险库';
  // Success is told once the encrypted write is done; a failed write leaves its own message.
  saveVault().then((written) => {
    if (written) showToast(added > 0 ? `✅ 已保存到${target}，并自动归类 ${added} 项身份到常用身份库` : `✅ 凭据已加密保存至${target}`);
  });
  return item;
}

// Called by the custom-type dialog when it was opened from the editor.
export function refreshEditorTypeSelect(typeId) {
  const sel = $('newItemType');
  const selected = typeId || (sel && sel.value) || editorState.currentTypeId;
  harvestIntoStash();
  fillTypeSelect(selected);
  onNewItemTypeChange(selected, null);
}

export function init() {
  provideLinks({ closeNewItemModal });
  // A lock drops what this feature holds and closes its dialogs.
  onLock(() => discardEditorForLock());
  registerActions({
    openNewItemModal: (el) => openNewItemModal(el.dataset.typeId || 'login'),
    openEditItemModal: (el) => openEditItemModal(el.dataset.itemId),
    closeNewItemModal: () => closeNewItemModal(),
    saveNewItemSubmit: () => saveNewItemSubmit(),
    onNewItemTypeChange: (el) => onNewItemTypeChange(el.value),
    toggleModalItemTotpSwitch: () => toggleModalItemTotpSwitch(),
    toggleModalFieldPasswordVisibility: (el) => toggleModalFieldPasswordVisibility(el),
    fillGeneratedToField: (el) => fillGeneratedToField(el.dataset.target, el.dataset.rule),
    addCustomFieldRow: () => { const row = addCustomFieldRow('', '', false); row?.querySelector('[data-custom-label]')?.focus(); },
    removeCustomFieldRow: (el) => el.closest('[data-custom-row]')?.remove(),
    toggleCustomRowMask: (el) => {
      const input = el.closest('[data-custom-row]')?.querySelector('[data-custom-value]');
      if (input) setMasked(input, el, input.type !== 'password');
    },
    customRowSecretChange: (el) => {
      const row = el.closest('[data-custom-row]');
      const input = row?.querySelector('[data-custom-value]');
      const eye = row?.querySelector('[data-action="toggleCustomRowMask"]');
      if (!input) return;
      eye?.classList.toggle('hidden', !el.checked);
      setMasked(input, eye, el.checked);
    },
    editorNewSpace: () => openVaultManageModal(),
  });
  expose({
    MODAL_SEMANTIC_FIELD_GROUPS, openNewItemModal, openEditItemModal, closeNewItemModal, onNewItemTypeChange,
    saveNewItemSubmit, addCustomFieldRow, collectCustomFieldsFromModal, toggleModalItemTotpSwitch,
    toggleModalFieldPasswordVisibility, fillGeneratedToField, generateByUnifiedRule, refreshEditorTypeSelect,
  });
  exposeAccessors(Object.fromEntries(['editingItemId', 'modalDraftFieldStash', 'lastDesktopInlineGenRule'].map((name) => [name, {
    get: () => editorState[name], set: (v) => { editorState[name] = v; },
  }])));
}
