// Spaces (ownership categories): the preset rule, the sidebar switcher, the pills above the
// list and the create/edit/delete dialog.
export { normalizeVaultCategoryId, ensureDefaultSpacesPresent, getSpaceDisplayName, readDeletedBuiltinSpaces } from '../../vault/spaces.js';
import { expose } from '../../app/expose.js';
import { provideLinks } from '../../app/links.js';
import { links } from '../../app/links.js';
import { state, exposeState } from '../../app/state.js';
import { escapeHtml, escapeAttr, renderLucideIcons, hideDialog, showDialog } from '../../app/dom.js';
import { registerActions } from '../../app/actions.js';
import { showToast } from '../../app/toast.js';
import { showAppNotice, showAppConfirm } from '../../app/dialogs.js';
import { DEFAULT_CUSTOM_VAULTS } from '../../app/state.js';
import {
  writeDeletedBuiltinSpaces, normalizeVaultCategoryId, PRESET_IDS, getSpaceDisplayName,
  ensureDefaultSpacesPresent, readDeletedBuiltinSpaces,
} from '../../vault/spaces.js';
import { changed, onChange, onLock } from '../../app/notify.js';
import { saveToDefaultDirNow, openVaultExportModal } from '../export/index.js';
import { persistVaultItemsToExeDir } from '../../vault/save-queue.js';


export const VAULT_COLORS_MAP = {
  blue: { label: '经典蓝', bg: 'bg-blue-600', text: 'text-blue-600', badge: 'bg-blue-500/10 text-blue-700 border border-blue-500/30 dark:text-blue-300', hover: 'hover:bg-blue-500/10', ring: 'ring-blue-400', dot: 'bg-blue-500' },
  purple: { label: '私密紫', bg: 'bg-purple-600', text: 'text-purple-600', badge: 'bg-purple-500/10 text-purple-700 border border-purple-500/30 dark:text-purple-300', hover: 'hover:bg-purple-500/10', ring: 'ring-purple-400', dot: 'bg-purple-500' },
  emerald: { label: '运维绿', bg: 'bg-emerald-600', text: 'text-emerald-600', badge: 'bg-emerald-500/10 text-emerald-700 border border-emerald-500/30 dark:text-emerald-300', hover: 'hover:bg-emerald-500/10', ring: 'ring-emerald-400', dot: 'bg-emerald-500' },
  amber: { label: '金黄', bg: 'bg-amber-500', text: 'text-amber-600', badge: 'bg-amber-500/10 text-amber-700 border border-amber-500/30 dark:text-amber-300', hover: 'hover:bg-amber-500/10', ring: 'ring-amber-400', dot: 'bg-amber-500' },
  rose: { label: '玫瑰红', bg: 'bg-rose-600', text: 'text-rose-600', badge: 'bg-rose-500/10 text-rose-700 border border-rose-500/30 dark:text-rose-300', hover: 'hover:bg-rose-500/10', ring: 'ring-rose-400', dot: 'bg-rose-500' },
  indigo: { label: '深靛青', bg: 'bg-indigo-600', text: 'text-indigo-600', badge: 'bg-indigo-500/10 text-indigo-700 border border-indigo-500/30 dark:text-indigo-300', hover: 'hover:bg-indigo-500/10', ring: 'ring-indigo-400', dot: 'bg-indigo-500' },
};

export const VAULT_AVAILABLE_ICONS = [
  { id: 'user', label: '私人' }, { id: 'briefcase', label: '公司商务' }, { id: 'heart', label: '家人共享' },
  { id: 'users', label: '父母团队' }, { id: 'shield', label: '安全盾牌' }, { id: 'server', label: '服务器' },
  { id: 'credit-card', label: '银行卡' }, { id: 'database', label: '数据库' }, { id: 'key', label: '钥匙' },
  { id: 'lock', label: '密码锁' }, { id: 'folder-lock', label: '专属项目' }, { id: 'wallet', label: '钱包资产' },
];

const SPACE_QUICK_TEMPLATES = [
  { button: '👤 私人', name: '私人', sub: '个人社交、邮箱、网购与私密账号', color: 'purple', icon: 'user' },
  { button: '🏢 公司', name: '公司', sub: '企业办公、工作邮箱与协作系统', color: 'blue', icon: 'briefcase' },
  { button: '👨👩👧 家人', name: '家人', sub: '家庭宽带、父母长辈账号与共享会员', color: 'rose', icon: 'heart' },
  { button: '👵 父母长辈', name: '父母长辈', sub: '父母医保、手机营业厅与常用服务', color: 'amber', icon: 'users' },
  { button: '🚀 副业项目', name: '副业项目', sub: '独立开发、自媒体与个人工作室', color: 'emerald', icon: 'folder-lock' },
];



function nowLocal() {
  const d = new Date();
  const p = (n) => String(n).padStart(2, '0');
  return `${d.getFullYear()}-${p(d.getMonth() + 1)}-${p(d.getDate())} ${p(d.getHours())}:${p(d.getMinutes())}`;
}

export function colorOf(color) {
  return VAULT_COLORS_MAP[color] || VAULT_COLORS_MAP.purple;
}

// ---- rules ----------------------------------------------------------------------------

function setDeletedPresets(ids) {
  state.deletedBuiltinSpaceIds = [...new Set(ids)];
  writeDeletedBuiltinSpaces(state.deletedBuiltinSpaceIds);
}

// ---- counting -------------------------------------------------------------------------

// Live items in all and per space, counted in one pass for a whole redraw of the card, the
// dropdown and the pills.
function liveCounts() {
  /** @type {Map<string, number>} */
  const perSpace = new Map();
  let total = 0;
  for (const it of state.vaultItems || []) {
    if (!it || it.isDeleted) continue;
    total++;
    const id = normalizeVaultCategoryId(it.vault, it.space);
    perSpace.set(id, (perSpace.get(id) || 0) + 1);
  }
  return { total, in: (/** @type {string} */ id) => perSpace.get(id) || 0 };
}

function spaceById(id) {
  return (state.customVaults || []).find((v) => v && v.id === id) || null;
}

// ---- switcher card and dropdown ---------------------------------------------------------

let dropdownOpen = false;

function badge(space, size = 'h-8 w-8') {
  const c = colorOf(space.color);
  return `<span class="flex ${size} shrink-0 items-center justify-center rounded-lg ${c.bg} text-white"><i data-lucide="${escapeAttr(space.icon || 'user')}" class="h-4 w-4"></i></span>`;
}

function renderDropdown(counts = liveCounts()) {
  const spaces = state.customVaults || [];
  const total = counts.total;
  const active = state.currentVaultFilter;
  const check = '<span class="text-blue-600" data-role="active-check">✓</span>';
  const rows = spaces.map((v) => {
    const c = colorOf(v.color);
    return `
    <div class="group flex items-center gap-2 rounded-lg px-2 py-1.5 ${c.hover} ${active === v.id ? 'bg-[var(--bg-subtle)]' : ''}" data-space-id="${escapeAttr(v.id)}">
      <button type="button" class="flex min-w-0 flex-1 items-center gap-2 text-left" data-action="select-vault-filter" data-space-id="${escapeAttr(v.id)}">
        ${badge(v, 'h-7 w-7')}
        <span class="min-w-0 flex-1">
          <span class="block truncate text-sm font-semibold text-[color:var(--text-primary)]">${escapeHtml(v.name)}</span>
          <span class="block truncate text-[11px] text-[color:var(--text-secondary)]">${escapeHtml(v.sub || '归属分类')}</span>
        </span>
        <span class="text-xs text-[color:var(--text-secondary)]" data-role="count">${counts.in(v.id)}</span>
        ${active === v.id ? check : ''}
      </button>
      <button type="button" class="rounded p-1 text-[color:var(--text-muted)] hover:text-blue-600" title="编辑该归属分类" data-action="edit-vault-space" data-space-id="${escapeAttr(v.id)}"><i data-lucide="pencil" class="h-3.5 w-3.5"></i></button>
      <button type="button" class="rounded p-1 text-[color:var(--text-muted)] hover:text-red-600" title="删除该归属分类" data-action="delete-vault-space" data-space-id="${escapeAttr(v.id)}"><i data-lucide="trash-2" class="h-3.5 w-3.5"></i></button>
    </div>`;
  }).join('');
  const restore = (state.deletedBuiltinSpaceIds || []).length
    ? '<button type="button" class="mt-1 w-full rounded-lg border border-dashed border-[color:var(--border-strong)] px-2 py-1.5 text-xs text-[color:var(--text-secondary)] hover:bg-[var(--bg-subtle-hover)]" data-action="restore-preset-spaces">恢复预设分类（私人/公司/家人/运维）</button>'
    : '';
  return `
  <div id="vault-switcher-dropdown" class="absolute left-0 top-full z-40 mt-1 w-[300px] rounded-xl border border-[color:var(--border-subtle)] bg-[var(--bg-card)] p-2 shadow-xl">
    <div class="flex items-center justify-between px-1 pb-1 text-[11px] text-[color:var(--text-secondary)]">
      <span>按归属分类筛选（私人 / 公司 / 家人）</span>
      <span>${spaces.length ? `全部 + ${spaces.length} 个分类` : '全部总览'}</span>
    </div>
    <button type="button" class="flex w-full items-center gap-2 rounded-lg px-2 py-1.5 text-left hover:bg-blue-500/20 ${active === 'all' ? 'bg-[var(--bg-subtle)]' : ''}" data-action="select-vault-filter" data-space-id="all">
      <span class="flex h-7 w-7 items-center justify-center rounded-lg bg-blue-600 text-xs font-bold text-white">全</span>
      <span class="min-w-0 flex-1">
        <span class="block text-sm font-semibold text-[color:var(--text-primary)]">全部归属 <span class="ml-1 rounded bg-blue-500/10 px-1 text-[10px] text-blue-600">总览</span></span>
        <span class="block truncate text-[11px] text-[color:var(--text-secondary)]">查看密码保险库内全部凭据</span>
      </span>
      <span class="text-xs text-[color:var(--text-secondary)]" data-role="count">${total}</span>
      ${active === 'all' ? check : ''}
    </button>
    <div class="my-1 border-t border-[color:var(--border-subtle)]"></div>
    ${rows}
    ${restore}
    <div class="mt-1 border-t border-[color:var(--border-subtle)] pt-1">
      <button type="button" class="w-full rounded-lg px-2 py-1.5 text-left text-xs font-semibold text-blue-600 hover:bg-blue-500/20" data-action="new-vault-space">＋ 新建归属分类（如副业 / 父母 / 客户）</button>
      <div class="mt-1 flex gap-1">
        <button type="button" class="flex-1 rounded-lg border border-[color:var(--border-subtle)] px-2 py-1 text-xs text-[color:var(--text-secondary)] hover:bg-[var(--bg-subtle-hover)]" data-action="space-save-now">存至默认目录</button>
        <button type="button" class="flex-1 rounded-lg border border-[color:var(--border-subtle)] px-2 py-1 text-xs text-[color:var(--text-secondary)] hover:bg-[var(--bg-subtle-hover)]" data-action="space-export-all">导出全量数据</button>
      </div>
    </div>
  </div>`;
}

export function updateVaultSwitcherUI() {
  if (state.currentVaultFilter !== 'all' && !spaceById(state.currentVaultFilter)) state.currentVaultFilter = 'all';
  // The pills show the same spaces and counts; keep them in step with the card.
  const counts = liveCounts();
  renderVaultCategoryPills(counts);
  const host = document.getElementById('spaceSwitcher');
  if (!host) return;
  const total = counts.total;
  let card;
  if (state.currentVaultFilter === 'all') {
    card = `
      <span class="flex h-8 w-8 shrink-0 items-center justify-center rounded-lg bg-blue-600 text-sm font-bold text-white">全</span>
      <span class="min-w-0 flex-1">
        <span class="flex items-center gap-1 text-sm font-bold text-[color:var(--text-primary)]">全部归属 <span class="rounded bg-blue-500/10 px-1 text-[10px] font-medium text-blue-600">总览</span></span>
        <span class="block truncate text-[11px] text-[color:var(--text-secondary)]">共 ${total} 个凭据 · 支持按公司/私人筛选</span>
      </span>`;
  } else {
    const v = spaceById(state.currentVaultFilter);
    const c = colorOf(v.color);
    const preset = PRESET_IDS.includes(v.id);
    card = `
      ${badge(v)}
      <span class="min-w-0 flex-1">
        <span class="flex items-center gap-1 text-sm font-bold text-[color:var(--text-primary)]"><span class="truncate">${escapeHtml(v.name)}</span> <span class="rounded px-1 text-[10px] font-medium ${c.badge}">${preset ? '常用' : '自定义'}</span></span>
        <span class="block truncate text-[11px] text-[color:var(--text-secondary)]">共 ${counts.in(v.id)} 个凭据 · ${escapeHtml(v.sub || '支持编辑或删除')}</span>
      </span>`;
  }
  host.innerHTML = `
    <div class="relative" id="vault-switcher-wrap">
      <button type="button" id="vault-switcher-card" class="flex w-full items-center gap-2 rounded-xl border border-[color:var(--border-subtle)] bg-[var(--bg-card)] px-2.5 py-2 text-left shadow-sm hover:border-blue-500/30" data-action="toggle-vault-dropdown">
        ${card}
        <i data-lucide="chevrons-up-down" class="h-4 w-4 text-[color:var(--text-muted)]"></i>
      </button>
      ${dropdownOpen ? renderDropdown(counts) : ''}
    </div>`;
  renderLucideIcons(host);
}

export function toggleVaultDropdown(force) {
  dropdownOpen = typeof force === 'boolean' ? force : !dropdownOpen;
  updateVaultSwitcherUI();
}

// ---- pills ----------------------------------------------------------------------------

const pillRowMarkup = new WeakMap();

export function renderVaultCategoryPills(counts = liveCounts()) {
  const host = document.getElementById('vaultCategoryPills');
  if (!host) return;
  const active = state.currentVaultFilter;
  const on = 'border-blue-500 bg-blue-600 text-white';
  const off = 'border-[color:var(--border-subtle)] bg-[var(--bg-card)] text-[color:var(--text-secondary)] hover:bg-[var(--bg-subtle-hover)]';
  const pills = [`<button type="button" class="shrink-0 rounded-full border px-2.5 py-0.5 text-xs ${active === 'all' ? on : off}" data-action="select-vault-filter" data-space-id="all">全部 <span class="opacity-70">${counts.total}</span></button>`];
  for (const v of state.customVaults || []) {
    const c = colorOf(v.color);
    const tip = `${v.name} · ${v.sub || ''}（右键可快速编辑分类）`;
    pills.push(`<button type="button" class="flex shrink-0 items-center gap-1 rounded-full border px-2.5 py-0.5 text-xs ${active === v.id ? on : off}" title="${escapeAttr(tip)}"
      data-action="select-vault-filter" data-context-action="edit-vault-space-context" data-space-id="${escapeAttr(v.id)}"><span class="h-2 w-2 rounded-full ${c.dot}"></span>${escapeHtml(v.name)} <span class="opacity-70">${counts.in(v.id)}</span></button>`);
  }
  pills.push('<button type="button" class="shrink-0 rounded-full border border-dashed border-[color:var(--border-strong)] px-2.5 py-0.5 text-xs text-[color:var(--text-secondary)] hover:bg-[var(--bg-subtle-hover)]" data-action="new-vault-space">＋ 分类</button>');
  const markup = pills.join('');
  // The scrolling row is kept across renders and its buttons replaced only when they change: a
  // new row starts scrolled back to the left edge, and its overlay scrollbar flashes, which the
  // engine paints above any dialog open at the time.
  let row = host.firstElementChild;
  if (!row || !pillRowMarkup.has(row)) {
    // Wrapped, not scrolled sideways: every pill stays whole in view (a scrolled row cut the
    // last one at the column's edge, its scrollbar hidden until hovered).
    host.innerHTML = '<div class="flex flex-wrap items-center gap-1.5"></div>';
    row = host.firstElementChild;
  }
  if (pillRowMarkup.get(row) !== markup) {
    row.innerHTML = markup;
    pillRowMarkup.set(row, markup);
  }
}

// ---- filter ---------------------------------------------------------------------------

function rerenderWorkspace() {
  changed('spaces');
}

export function selectVaultFilter(id) {
  state.currentVaultFilter = id === 'all' || !id ? 'all' : String(id);
  dropdownOpen = false;
  if (state.selectedItemId) {
    const list = links.getFilteredVaultItems() || [];
    if (!list.some((it) => it && it.id === state.selectedItemId)) {
      state.selectedItemId = list.length ? list[0].id : null;
    }
  }
  changed('spaces', 'selection');
}

// ---- editor's selector -----------------------------------------------------------------

export function spaceEmoji(space) {
  const id = space && space.id;
  const icon = space && space.icon;
  if (id === 'personal' || icon === 'user') return '👤';
  if (id === 'work' || icon === 'briefcase') return '🏢';
  if (id === 'family' || icon === 'heart') return '👨👩👧';
  if (id === 'ops' || icon === 'server') return '🛠️';
  return '📁';
}

export function refreshNewItemVaultSelectOptions(selectEl, selectId) {
  const sel = selectEl instanceof Element ? selectEl : document.getElementById('new-item-vault');
  if (!sel) return;
  const previous = selectId !== undefined ? selectId : sel.value;
  const opts = ['<option value="">🗂️ 未单独归类（在「全部」中展示）</option>'];
  for (const v of state.customVaults || []) {
    opts.push(`<option value="${escapeAttr(v.id)}">${spaceEmoji(v)} ${escapeHtml(v.name)}</option>`);
  }
  sel.innerHTML = opts.join('');
  sel.value = (state.customVaults || []).some((v) => v.id === previous) ? previous : '';
}

// ---- space dialog ---------------------------------------------------------------------

let editingSpaceId = null;
let pressOnBackdrop = false;
let chosenColor = 'blue';
let chosenIcon = 'briefcase';

function modal() {
  return document.getElementById('vault-manage-modal');
}

function renderPalette() {
  const pal = document.getElementById('vault-manage-colors');
  if (pal) {
    pal.innerHTML = Object.entries(VAULT_COLORS_MAP).map(([key, c]) => `
      <button type="button" class="flex items-center gap-1.5 rounded-lg border px-2 py-1 text-xs ${chosenColor === key ? `ring-2 ${c.ring} border-transparent` : 'border-[color:var(--border-subtle)]'}" data-action="vault-manage-color" data-color="${key}" aria-pressed="${chosenColor === key}">
        <span class="h-3 w-3 rounded-full ${c.dot}"></span>${c.label}</button>`).join('');
  }
  const grid = document.getElementById('vault-manage-icons');
  if (grid) {
    grid.innerHTML = VAULT_AVAILABLE_ICONS.map((ic) => `
      <button type="button" class="flex flex-col items-center gap-0.5 rounded-lg border p-1.5 text-[10px] text-[color:var(--text-secondary)] ${chosenIcon === ic.id ? 'border-blue-500 bg-blue-500/10 text-blue-700' : 'border-[color:var(--border-subtle)] hover:bg-[var(--bg-subtle-hover)]'}" data-action="vault-manage-icon" data-icon="${ic.id}" aria-pressed="${chosenIcon === ic.id}">
        <i data-lucide="${ic.id}" class="h-4 w-4"></i>${ic.label}</button>`).join('');
  }
  renderLucideIcons(modal());
}

export function openVaultManageModal(id) {
  const m = modal();
  if (!m) return;
  dropdownOpen = false;
  const space = id ? spaceById(normalizeVaultCategoryId(id)) : null;
  editingSpaceId = space ? space.id : null;
  const title = m.querySelector('#vault-manage-title');
  const submit = m.querySelector('#vault-manage-submit');
  const name = m.querySelector('#vault-manage-name');
  const sub = m.querySelector('#vault-manage-sub');
  if (space) {
    title.textContent = `编辑归属分类：${space.name}`;
    submit.textContent = '保存修改';
    name.value = space.name || '';
    sub.value = space.sub || '';
    chosenColor = VAULT_COLORS_MAP[space.color] ? space.color : 'blue';
    chosenIcon = space.icon || 'user';
  } else {
    title.textContent = '新建归属分类';
    submit.textContent = '确定创建';
    name.value = '';
    sub.value = '';
    chosenColor = 'blue';
    chosenIcon = 'briefcase';
  }
  const tpl = m.querySelector('#vault-manage-templates');
  if (tpl) {
    tpl.innerHTML = SPACE_QUICK_TEMPLATES.map((t, i) => `<button type="button" class="rounded-full border border-[color:var(--border-subtle)] px-2 py-0.5 text-xs text-[color:var(--text-secondary)] hover:bg-[var(--bg-subtle-hover)]" data-action="vault-manage-template" data-index="${i}">${escapeHtml(t.button)}</button>`).join('');
  }
  renderPalette();
  showDialog(m);
  updateVaultSwitcherUI();
  setTimeout(() => name.focus(), 0);
}

export function closeVaultManageModal() {
  const m = modal();
  if (!m) return;
  hideDialog(m);
  editingSpaceId = null;
}

export function fillSpaceQuickTemplate(name, sub, color, icon) {
  const m = modal();
  if (!m) return;
  m.querySelector('#vault-manage-name').value = name || '';
  m.querySelector('#vault-manage-sub').value = sub || '';
  if (color) chosenColor = color;
  if (icon) chosenIcon = icon;
  renderPalette();
}

function isEditorOpen() {
  const el = document.getElementById('item-editor-modal');
  return !!(el && !el.classList.contains('hidden') && el.offsetParent !== null);
}

function persist() {
  return persistVaultItemsToExeDir();
}

export async function saveVaultManageSubmit() {
  const m = modal();
  if (!m) return;
  const name = m.querySelector('#vault-manage-name').value.trim();
  const sub = m.querySelector('#vault-manage-sub').value.trim();
  if (!name) { showToast('⚠️ 请填写归属分类名称（如：私人 / 公司 / 家人）！'); return; }
  if (name === '全部') { showToast('⚠️ 「全部」为系统默认总览分类，请使用其他分类名称'); return; }
  const color = chosenColor || 'blue';
  const icon = chosenIcon || 'user';
  const list = state.customVaults || (state.customVaults = []);
  let createdId = null;
  const nowIso = new Date().toISOString();
  const existing = editingSpaceId ? spaceById(editingSpaceId) : null;
  if (existing) {
    Object.assign(existing, { name, sub, color, icon, updatedAt: nowIso });
    delete existing.recovered;
    if (state.desktopSpacesDeleted) delete state.desktopSpacesDeleted[existing.id];
  } else {
    if (list.some((v) => v && v.name === name)) { showToast(`⚠️ 归属分类「${name}」已存在，可直接选用`); return; }
    const preset = DEFAULT_CUSTOM_VAULTS.find((p) => p.name === name);
    let id;
    let description = sub;
    if (preset && !spaceById(preset.id)) {
      id = preset.id;
      setDeletedPresets((state.deletedBuiltinSpaceIds || []).filter((x) => x !== preset.id));
      if (!description) description = preset.sub;
    } else {
      id = `space_${Date.now()}`;
      while (spaceById(id)) id = `space_${Date.now() + 1}`;
    }
    if (state.desktopSpacesDeleted) delete state.desktopSpacesDeleted[id];
    list.push({ id, name, sub: description, color, icon, isDefault: false, updatedAt: nowIso });
    createdId = id;
    if (!isEditorOpen()) state.currentVaultFilter = id;
  }
  closeVaultManageModal();
  const saved = await persist();
  if (createdId && isEditorOpen()) refreshNewItemVaultSelectOptions(null, createdId);
  changed('spaces');
  // A failed save has shown its own message; it must stay.
  if (saved !== false) showToast(`✅ 归属分类「${name}」已保存`);
}

export async function deleteCustomVault(id) {
  if (!id || id === 'all') {
    await showAppNotice('「全部」是系统默认总览分类，不可编辑或删除。', {
      title: '无法删除默认分类', subtitle: '系统默认分类说明',
      securityTip: '其余所有自定义归属分类（如私人、公司、家人等）均支持随时编辑与删除。',
    });
    return;
  }
  const sid = normalizeVaultCategoryId(id);
  const space = spaceById(sid);
  const name = space ? space.name : getSpaceDisplayName(sid);
  const members = (state.vaultItems || []).filter((it) => it && normalizeVaultCategoryId(it.vault, it.space) === sid);
  dropdownOpen = false;
  let ok;
  if (members.length) {
    ok = await showAppConfirm(`归属分类【${name}】下当前有 ${members.length} 条凭据。`, {
      title: '删除归属分类确认', subtitle: '凭据数据不会丢失，将自动归回「全部」',
      details: `这 ${members.length} 条凭据不会被删除，只是不再属于「${escapeHtml(name)}」，将自动归回「全部」。`,
      confirmText: '确认删除分类', isDanger: true,
    });
  } else {
    ok = await showAppConfirm(`确定要删除归属分类【${name}】吗？`, {
      title: '删除归属分类确认', subtitle: '当前该分类下没有凭据',
      confirmText: '确认删除', isDanger: true,
    });
  }
  if (!ok) return;
  const stamp = nowLocal();
  for (const it of members) {
    it.vault = '';
    delete it.space;
    it.updatedAt = stamp;
  }
  if (PRESET_IDS.includes(sid)) setDeletedPresets([...(state.deletedBuiltinSpaceIds || []), sid]);
  state.customVaults = (state.customVaults || []).filter((v) => v && v.id !== sid);
  if (!state.desktopSpacesDeleted || typeof state.desktopSpacesDeleted !== 'object') state.desktopSpacesDeleted = {};
  state.desktopSpacesDeleted[sid] = new Date().toISOString();
  if (state.currentVaultFilter === sid) state.currentVaultFilter = 'all';
  await persist();
  rerenderWorkspace();
}

export async function restorePresetVaultSpaces() {
  setDeletedPresets([]);
  state.customVaults = ensureDefaultSpacesPresent(state.customVaults, []);
  dropdownOpen = false;
  const saved = await persist();
  rerenderWorkspace();
  if (saved !== false) showToast('✅ 已恢复默认常用归属分类（私人 / 公司 / 家人 / 研发运维）');
}

export function init() {
  provideLinks({ toggleVaultDropdown });
  // A lock drops what this feature holds and closes its dialogs.
  onLock(() => closeVaultManageModal());
  onChange(['spaces', 'items'], updateVaultSwitcherUI, 10);
  // Before any unlock the deleted presets come from the Web Storage mirror.
  if (!Array.isArray(state.deletedBuiltinSpaceIds) || !state.deletedBuiltinSpaceIds.length) state.deletedBuiltinSpaceIds = readDeletedBuiltinSpaces();
  if (!state.desktopSpacesDeleted || typeof state.desktopSpacesDeleted !== 'object') state.desktopSpacesDeleted = {};
  state.customVaults = ensureDefaultSpacesPresent(state.customVaults, state.deletedBuiltinSpaceIds);
  exposeState(['deletedBuiltinSpaceIds', 'desktopSpacesDeleted']);
  expose({
    DEFAULT_CUSTOM_VAULTS, VAULT_COLORS_MAP, VAULT_AVAILABLE_ICONS,
    normalizeVaultCategoryId, ensureDefaultSpacesPresent, getSpaceDisplayName,
    updateVaultSwitcherUI, toggleVaultDropdown, selectVaultFilter, renderVaultCategoryPills,
    refreshNewItemVaultSelectOptions, openVaultManageModal, closeVaultManageModal,
    saveVaultManageSubmit, fillSpaceQuickTemplate, deleteCustomVault, restorePresetVaultSpaces,
    readDeletedBuiltinSpaces,
  });
  registerActions({
    'toggle-vault-dropdown': () => toggleVaultDropdown(),
    'select-vault-filter': (el) => selectVaultFilter(el.dataset.spaceId),
    'edit-vault-space': (el, e) => { e.stopPropagation(); openVaultManageModal(el.dataset.spaceId); },
    'edit-vault-space-context': (el, e) => { e.preventDefault(); openVaultManageModal(el.dataset.spaceId); },
    'delete-vault-space': (el, e) => { e.stopPropagation(); deleteCustomVault(el.dataset.spaceId); },
    'restore-preset-spaces': () => restorePresetVaultSpaces(),
    'new-vault-space': () => openVaultManageModal(),
    'space-save-now': () => { toggleVaultDropdown(false); saveToDefaultDirNow(); },
    'space-export-all': () => { toggleVaultDropdown(false); openVaultExportModal(); },
    'vault-manage-template': (el) => {
      const t = SPACE_QUICK_TEMPLATES[Number(el.dataset.index)];
      if (t) fillSpaceQuickTemplate(t.name, t.sub, t.color, t.icon);
    },
    'vault-manage-color': (el) => { chosenColor = el.dataset.color; renderPalette(); },
    'vault-manage-icon': (el) => { chosenIcon = el.dataset.icon; renderPalette(); },
    'vault-manage-cancel': () => closeVaultManageModal(),
    // Only a press that also began on the backdrop closes (not a text selection dragged out).
    'vault-manage-backdrop': (el, e) => { if (e.target === el && pressOnBackdrop) closeVaultManageModal(); },
    'vault-manage-submit': () => saveVaultManageSubmit(),
  });
  document.addEventListener('mousedown', (e) => { pressOnBackdrop = e.target === modal(); }, true);
  // Keyboard in the space dialog: Enter saves, Escape cancels; Escape also folds the dropdown.
  document.addEventListener('keydown', (e) => {
    const m = modal();
    if (m && !m.classList.contains('hidden')) {
      if (e.key === 'Escape') { e.preventDefault(); e.stopPropagation(); closeVaultManageModal(); return; }
      if (e.key === 'Enter' && !e.isComposing && e.target instanceof HTMLInputElement && m.contains(e.target)) {
        e.preventDefault();
        saveVaultManageSubmit();
      }
      return;
    }
    if (e.key === 'Escape' && dropdownOpen) toggleVaultDropdown(false);
  });
  // A click outside the card and its dropdown closes the dropdown.
  document.addEventListener('click', (e) => {
    if (!dropdownOpen) return;
    const wrap = document.getElementById('vault-switcher-wrap');
    if (wrap && e.target instanceof Node && wrap.contains(e.target)) return;
    toggleVaultDropdown(false);
  }, true);
}
