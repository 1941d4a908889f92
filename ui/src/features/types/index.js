// The item type catalogue: 22 built-in types, the user's custom types and the type grid.
import { expose } from '../../app/expose.js';
import { registerActions } from '../../app/actions.js';
import { state } from '../../app/state.js';
import { escapeHtml, escapeAttr } from '../../app/dom.js';
import { showToast } from '../../app/toast.js';
import { showAppPrompt, showAppConfirm } from '../../app/dialogs.js';
import { changed } from '../../app/notify.js';
import { refreshEditorTypeSelect, openNewItemModal } from '../editor/index.js';
import { persistVaultItemsToExeDir } from '../../vault/save-queue.js';
import { VAULT_ITEM_TYPES, UNKNOWN_ITEM_TYPE, getAllDesktopItemTypes, findItemType, getItemTypeDef, isKnownItemType } from '../../vault/item-types.js';

export { VAULT_ITEM_TYPES, UNKNOWN_ITEM_TYPE, getAllDesktopItemTypes, findItemType, getItemTypeDef, isKnownItemType };

const CUSTOM_BADGE = 'bg-indigo-500/15 text-indigo-700 dark:text-indigo-300';
const DEFAULT_CUSTOM_LABELS = ['网址/平台', '账号/ID', '登录密码'];

// Field labels of a new custom type → field definitions (key, kind, placeholder).
export function buildCustomTypeFields(answer) {
  let labels = [];
  if (typeof answer === 'string' && answer.trim()) {
    labels = answer.split(/[,，、]+/).map((s) => s.trim()).filter(Boolean);
  }
  if (!labels.length) labels = [...DEFAULT_CUSTOM_LABELS];
  return labels.map((label, i) => {
    const low = label.toLowerCase();
    const has = (...words) => words.some((w) => low.includes(w));
    const secret = has('密码', '口令', '密钥', 'pin', 'secret', 'key', 'pass');
    let key;
    if (i === 0 && has('网', 'url', '地', '平')) key = 'url';
    else if (has('邮', 'mail') && !has('手', 'phone')) key = 'email';
    else if (has('手', '电', 'phone', 'mobile') && !has('邮')) key = 'phone';
    else if (has('账', '用', '号', 'id', 'user') && !secret) key = 'username';
    else if (secret && i <= 3) key = 'password';
    else key = `field_${i}`;
    return { key, label, type: secret ? 'password' : 'text', placeholder: `请输入${label}` };
  });
}

export function buildCustomItemType(name, answer, now = Date.now()) {
  const before = getAllDesktopItemTypes().length;
  return {
    id: `ctype_${now}`,
    title: name,
    col: before % 2 === 0 ? 1 : 2,
    icon: 'layers',
    badgeBg: CUSTOM_BADGE,
    fields: buildCustomTypeFields(answer),
    isCustom: true,
  };
}

function saveVault() {
  return persistVaultItemsToExeDir();
}

export async function openCustomTypeCreatePrompt(fromEditor = false) {
  const raw = await showAppPrompt({
    title: '新建自定义凭据类型',
    subtitle: '在内置 22 种凭据类型之外扩展专属结构模板',
    label: '🏷️ 请输入新建的凭据类型名称（例如：游戏账号 / 政务社保 / 门禁卡）：',
    placeholder: '例如：游戏通行证 / 税务UKey / 校园卡',
    isPassword: false,
  });
  if (raw === null) return null;
  const name = String(raw).trim();
  if (!name) {
    showToast('⚠️ 凭据类型名称不能为空');
    return null;
  }
  if (getAllDesktopItemTypes().some((t) => t.title === name)) {
    showToast('⚠️ 该凭据类型已存在');
    return null;
  }
  const answer = await showAppPrompt({
    title: '配置专属字段（可选）',
    subtitle: '多个字段用逗号分隔，留空则默认包含「网址、账号、密码」',
    label: '📝 自定义字段名称列表：',
    defaultValue: '网址/平台, 账号/ID, 登录密码, 绑定手机/邮箱',
    isPassword: false,
  });
  const type = buildCustomItemType(name, answer);
  state.customItemTypes = [...(state.customItemTypes || []), type];
  saveVault();
  changed('types');
  if (fromEditor === true) refreshEditorTypeSelect(type.id);
  showToast(`✅ 已新建凭据类型「${name}」`);
  return type;
}

export async function deleteCustomItemType(typeId) {
  const type = (state.customItemTypes || []).find((t) => t.id === typeId);
  if (!type) return false;
  const n = state.vaultItems.filter((it) => it.type === typeId && !it.isDeleted).length;
  const yes = await showAppConfirm({
    title: '删除自定义凭据类型',
    subtitle: n > 0 ? `当前有 ${n} 条凭据使用该类型，删除后将转为「登录信息」` : '该自定义类型下暂无凭据',
    message: `确定要删除自定义凭据类型「${escapeHtml(type.title)}」吗？`,
    confirmText: '确认删除',
    isDanger: true,
  });
  if (!yes) return false;
  for (const it of state.vaultItems) if (it.type === typeId) it.type = 'login';
  state.customItemTypes = state.customItemTypes.filter((t) => t.id !== typeId);
  if (state.currentViewCategory === typeId) state.currentViewCategory = 'all';
  saveVault();
  changed('types', 'items');
  showToast(`🗑️ 已移除自定义类型「${type.title}」`);
  return true;
}

function typeCardHtml(t) {
  const id = escapeAttr(t.id);
  const title = escapeHtml(t.title);
  return `<div class="ql-type-card group" data-action="newItemOfType" data-type-id="${id}" role="button" tabindex="0">
  <span class="w-8 h-8 rounded-lg flex items-center justify-center shrink-0 ${escapeAttr(t.badgeBg)}"><i data-lucide="${escapeAttr(t.icon || 'layers')}" class="w-4 h-4"></i></span>
  <span class="flex-1 min-w-0 truncate text-sm font-medium">${title}</span>
  ${t.isCustom ? `<span class="text-[10px] px-1.5 py-0.5 rounded bg-indigo-500/10 text-indigo-600 dark:text-indigo-300">自定义类型</span>
  <button type="button" class="ql-icon-btn opacity-60 hover:opacity-100" data-action="deleteCustomItemType" data-type-id="${id}" title="删除自定义类型"><i data-lucide="trash-2" class="w-3.5 h-3.5"></i></button>` : ''}
  <button type="button" class="ql-icon-btn" data-action="newItemOfType" data-type-id="${id}" title="${escapeAttr(`新建 ${t.title}`)}"><i data-lucide="plus" class="w-4 h-4"></i></button>
</div>`;
}

export function renderTypeMatrixGrid() {
  const all = getAllDesktopItemTypes();
  const cols = [[], []];
  all.forEach((t, i) => {
    const col = t.col === 1 || t.col === 2 ? t.col : (i % 2 === 0 ? 1 : 2);
    cols[col - 1].push(t);
  });
  return `<div class="ql-type-grid p-5" id="typeMatrixGrid">
  <div class="flex items-start gap-3 mb-4">
    <div class="flex-1 min-w-0">
      <div class="flex items-center gap-2"><h2 class="text-base font-semibold">常用密码与凭据类型</h2><span class="text-xs px-2 py-0.5 rounded-full bg-[var(--accent-soft)] text-[var(--accent-primary)]">${all.length} 项类型</span></div>
      <p class="text-xs text-[var(--text-secondary)] mt-1">选择下方类型快速录入（支持按「私人 / 公司 / 家人」归属分类，保存后自动提取邮箱/手机/账号到常用身份）</p>
    </div>
    <div class="flex gap-2 shrink-0">
      <button type="button" class="ql-btn ql-btn-ghost" data-action="openCustomTypeCreatePrompt"><i data-lucide="layers" class="w-4 h-4"></i>新建类型</button>
      <button type="button" class="ql-btn ql-btn-ghost" data-action="openImportModal"><i data-lucide="upload" class="w-4 h-4"></i>导入 CSV / 备份</button>
      <button type="button" class="ql-btn ql-btn-primary" data-action="newItemOfType" data-type-id="login"><i data-lucide="plus" class="w-4 h-4"></i>新建凭据</button>
    </div>
  </div>
  <div class="grid grid-cols-2 gap-3">
    <div class="flex flex-col gap-2">${cols[0].map(typeCardHtml).join('')}</div>
    <div class="flex flex-col gap-2">${cols[1].map(typeCardHtml).join('')}</div>
  </div>
</div>`;
}

export function init() {
  expose({
    VAULT_ITEM_TYPES, getAllDesktopItemTypes, getItemTypeDef, isKnownItemType, buildCustomTypeFields,
    openCustomTypeCreatePrompt, deleteCustomItemType, renderTypeMatrixGrid,
  });
  registerActions({
    openCustomTypeCreatePrompt: (el) => openCustomTypeCreatePrompt(el.dataset.fromEditor === '1'),
    deleteCustomItemType: (el, e) => {
      e.stopPropagation();
      deleteCustomItemType(el.dataset.typeId);
    },
    newItemOfType: (el, e) => {
      e.stopPropagation();
      openNewItemModal(el.dataset.typeId || 'login');
    },
  });
}
