// The identity centre view, the quick-fill chips under identity inputs and the preset editing
// operations. The lists and their invariants live in identity-presets.js; every change here is
// saved at once with the encrypted vault.
import { expose, exposeAccessors } from '../../app/expose.js';
import { provideLinks } from '../../app/links.js';
import { links } from '../../app/links.js';
import { registerActions } from '../../app/actions.js';
import { escapeHtml, escapeAttr, renderLucideIcons, byId as badgeById } from '../../app/dom.js';
import { showToast } from '../../app/toast.js';
import { showAppConfirm } from '../../app/dialogs.js';
import { state } from '../../app/state.js';
import {
  recordDesktopPresetTombstone, getDesktopIdentityPresetsTotal, isDesktopAutoAbsorbIdentityEnabled,
  autoAbsorbDesktopIdentities, markDesktopIdentityHarvested,
  initPresets,
} from '../../vault/identity-presets.js';
import { persistDesktopIdentityPresets } from '../../vault/save-queue.js';
import { notBuiltFn } from '../../app/not-built.js';
import { setAppMode } from '../../app/view.js';
import { changed, onChange, onLock } from '../../app/notify.js';
import { copyToClipboard } from '../clipboard/index.js';
import { openVaultExportModal } from '../export/index.js';
import { highlightSearchHit } from '../../vault/filter.js';
import { writeStored } from '../../app/storage.js';
export { identityPresetsToRecords, identityPresetsFromRecords, normalizeDesktopIdentityPresets, autoAbsorbDesktopIdentities, getDesktopIdentityPresetsTotal, isDesktopIdentityHarvested, markDesktopIdentityHarvested, mergeDesktopIdentityPresets } from '../../vault/identity-presets.js';
export { persistDesktopIdentityPresets } from '../../vault/save-queue.js';

// The count on the header's identity button.
export function refreshIdentityCountBadge() {
  const badge = badgeById('identityCountBadge');
  if (badge) badge.textContent = String(getDesktopIdentityPresetsTotal());
}

const LISTS = ['emails', 'phones', 'usernames'];
const KIND = {
  emails: { prefix: 'id_em', icon: '📧', lucide: 'mail', color: 'text-blue-600', name: '常用邮箱',
    title: '常用邮箱 (自动从输入过的凭据归类 · 支持多个自定义)', filter: '常用邮箱',
    editTitle: '编辑常用邮箱', valueLabel: '常用邮箱地址：',
    valuePlaceholder: 'name@example.com / work@company.com',
    labelPlaceholder: '使用用途备注 (如: 海外AI注册 / 个人主邮箱 / 工作办公)' },
  phones: { prefix: 'id_ph', icon: '📱', lucide: 'smartphone', color: 'text-green-600', name: '常用手机号',
    title: '常用手机号 (自动从输入过的凭据归类 · 支持多个自定义)', filter: '常用手机号',
    editTitle: '编辑常用手机号', valueLabel: '常用手机号码：',
    valuePlaceholder: '13800138000 / +86 139 0000 0000',
    labelPlaceholder: '使用用途备注 (如: 私人主卡 / 工作副卡 / 银行实名)' },
  usernames: { prefix: 'id_un', icon: '👤', lucide: 'user-check', color: 'text-purple-600', name: '常用账号',
    title: '常用账号 / 用户名 (自动从输入过的凭据归类 · 支持多个自定义)', filter: '常用账号 / 用户名',
    editTitle: '编辑常用账号 / 用户名', valueLabel: '常用账号 / 用户名：',
    valuePlaceholder: 'admin_wang / devops01',
    labelPlaceholder: '使用用途备注 (如: 公司OA / 服务器运维 / 个人通用)' },
};

export const DESKTOP_IDENTITY_PURPOSE_SUGGESTIONS = {
  emails: ['个人主邮箱', '工作办公', '海外AI/SaaS注册', 'GitHub/开发者', '银行/金融账单', '网站注册小号', '家人共享', '云端通行证'],
  phones: ['私人主卡', '工作副卡', '银行/政务实名', '接码/快递外卖', '海外漫游卡', '家人副卡', '云端通行证'],
  usernames: ['个人通用ID', '公司OA/内网', 'GitHub/开源', '服务器/运维管理', '社交/游戏昵称', '网站注册通用', '云端通行证'],
};

const ABSORB_KEY = 'tarnwick_auto_absorb_identity';

let desktopIdentityFilterCat = 'all';
let desktopIdentityFilterAttr = 'all';
let desktopIdentitySearchKw = '';
let editing = null; // { list, id }

const $ = (id) => document.getElementById(id);
const nowIso = () => new Date().toISOString();

function presets() {
  const p = state.identityPresets;
  if (!p || typeof p !== 'object') state.identityPresets = { emails: [], phones: [], usernames: [] };
  for (const l of LISTS) if (!Array.isArray(state.identityPresets[l])) state.identityPresets[l] = [];
  return state.identityPresets;
}

function tombstone(list, value) {
  recordDesktopPresetTombstone(list, value);
}

function hasDefault(list) { return list.some((e) => e.isDefault); }
function ensureDefault(list) {
  if (list.length && !hasDefault(list)) { list[0].isDefault = true; list[0].updatedAt = nowIso(); }
}
const same = (a, b) => String(a).toLowerCase() === String(b).toLowerCase();

// ---- chips ---------------------------------------------------------------------------------

function defaultFirst(list) {
  const d = list.find((e) => e.isDefault);
  return d ? [d, ...list.filter((e) => e !== d)] : list.slice();
}

export function renderIdentityQuickChipsHtml(targetInputId, scope = 'all', showManage = true) {
  const p = presets();
  const lists = scope === 'all' ? LISTS : LISTS.includes(scope) ? [scope] : LISTS;
  const entries = lists.flatMap((l) => defaultFirst(p[l]).map((e) => ({ l, e })));
  if (!entries.length) {
    return showManage
      ? `<div class="ql-identity-chips text-[11px] text-[color:var(--text-muted)] flex items-center gap-2 mt-1">🪪 尚未配置常用邮箱/手机/账号<button type="button" class="text-[color:var(--accent-primary)]" data-action="identity-open-manager">＋ 前往配置</button></div>`
      : '';
  }
  const chips = entries.slice(0, 8).map(({ l, e }) => {
    const tip = `点击填入 ${e.value}` + (e.label ? `（${e.label}）` : '');
    const tone = e.isDefault ? 'border-emerald-500/50 bg-emerald-500/10 text-emerald-700' : 'border-[color:var(--border-strong)] text-[color:var(--text-secondary)]';
    const shown = e.value.length > 26 ? `${e.value.slice(0, 25)}…` : e.value;
    return `<button type="button" class="ql-identity-chip inline-flex items-center gap-1 px-2 py-0.5 rounded-full border text-[11px] ${tone}" data-action="identity-chip-fill" data-target="${escapeAttr(targetInputId)}" data-value="${escapeAttr(e.value)}" title="${escapeAttr(tip)}">${KIND[l].icon}<span class="font-mono">${escapeHtml(shown)}</span>${e.label ? `<span>·${escapeHtml(e.label)}</span>` : ''}</button>`;
  }).join('');
  const manage = showManage ? '<button type="button" class="text-[11px] text-[color:var(--accent-primary)]" data-action="identity-open-manager">管理</button>' : '';
  return `<div class="ql-identity-chips flex flex-wrap items-center gap-1 mt-1">${chips}${manage}</div>`;
}

export function fillIdentityChipToInput(inputId, value) {
  const input = $(inputId);
  if (!input) return;
  input.value = value;
  input.dataset.userFilled = '1';
  input.dispatchEvent(new Event('input', { bubbles: true }));
  showToast(`⚡ 已填入常用身份: ${value}`);
}

export function openIdentityPresetsManagerFromModal() {
  links.closeNewItemModal();
  links.closeAccountModal();
  setAppMode('identities');
}

// ---- editing -------------------------------------------------------------------------------

function addInputs(list) {
  return [$(`identity-add-value-${list}`), $(`identity-add-label-${list}`)];
}

export async function addDesktopIdentityPreset(list) {
  if (!LISTS.includes(list)) return;
  const [vIn, lIn] = addInputs(list);
  const value = String(vIn?.value || '').trim();
  const label = String(lIn?.value || '').trim().slice(0, 80);
  if (!value) { showToast('⚠️ 请输入要添加的内容'); return; }
  const arr = presets()[list];
  if (arr.some((e) => same(e.value, value))) { showToast('⚠️ 该条目已存在，无需重复添加'); return; }
  arr.push({ id: `${KIND[list].prefix}_${Date.now()}`, value, label, isDefault: arr.length === 0, updatedAt: nowIso() });
  if (vIn) vIn.value = '';
  if (lIn) lIn.value = '';
  await persistDesktopIdentityPresets();
  changed('identities');
  showToast('✅ 已添加至常用注册身份库');
}

export function editDesktopIdentityPreset(list, id, focus = 'value') {
  const entry = presets()[list]?.find((e) => e.id === id);
  if (!entry) return;
  editing = { list, id };
  const k = KIND[list];
  $('identityPresetEditTitle').textContent = k.editTitle;
  $('identityPresetEditValueLabel').textContent = k.valueLabel;
  $('identityPresetEditIcon').innerHTML = `<i data-lucide="${k.lucide}" class="w-5 h-5 ${k.color}"></i>`;
  const v = $('identityPresetEditValue');
  const l = $('identityPresetEditLabel');
  v.value = entry.value;
  v.placeholder = k.valuePlaceholder;
  l.value = entry.label || '';
  l.placeholder = k.labelPlaceholder;
  $('identityPresetEditDefault').checked = !!entry.isDefault;
  renderPurposeChips();
  const modal = $('identityPresetEditModal');
  modal.classList.remove('hidden');
  renderLucideIcons(modal);
  setTimeout(() => {
    const target = focus === 'label' ? l : v;
    target.focus();
    target.select();
  }, 40);
}

function renderPurposeChips() {
  if (!editing) return;
  const current = String($('identityPresetEditLabel').value || '').trim();
  $('identityPresetEditSuggestions').innerHTML = DESKTOP_IDENTITY_PURPOSE_SUGGESTIONS[editing.list].map((s) => `
    <button type="button" class="px-2 py-0.5 rounded-full border text-[11px] ${s === current ? 'border-blue-500 bg-blue-500/10 text-blue-700' : 'border-[color:var(--border-strong)]'}" data-action="identity-edit-suggest" data-value="${escapeAttr(s)}">${escapeHtml(s)}</button>`).join('');
}

export function closeIdentityPresetEditModal() {
  $('identityPresetEditModal')?.classList.add('hidden');
  editing = null;
}

export async function saveIdentityPresetEditModal() {
  if (!editing) return;
  const arr = presets()[editing.list];
  const entry = arr?.find((e) => e.id === editing.id);
  if (!entry) { closeIdentityPresetEditModal(); return; }
  const value = String($('identityPresetEditValue').value || '').trim();
  const label = String($('identityPresetEditLabel').value || '').trim().slice(0, 80);
  if (!value) { showToast('⚠️ 身份内容不能为空'); return; }
  if (arr.some((e) => e !== entry && same(e.value, value))) { showToast('⚠️ 同分类下已存在相同身份内容'); return; }
  const list = editing.list;
  if (!same(entry.value, value)) tombstone(list, entry.value);
  const now = nowIso();
  entry.value = value;
  entry.label = label;
  entry.updatedAt = now;
  if ($('identityPresetEditDefault').checked) {
    for (const e of arr) {
      const want = e === entry;
      if (e.isDefault !== want) { e.isDefault = want; e.updatedAt = now; }
    }
  } else {
    if (entry.isDefault) { entry.isDefault = false; entry.updatedAt = now; }
    ensureDefault(arr);
  }
  closeIdentityPresetEditModal();
  await persistDesktopIdentityPresets();
  changed('identities');
  showToast('✅ 常用身份及用途备注已保存');
}

export async function setDefaultDesktopIdentityPreset(list, id) {
  const arr = presets()[list];
  if (!arr?.some((e) => e.id === id)) return;
  const now = nowIso();
  for (const e of arr) {
    const want = e.id === id;
    if (!!e.isDefault !== want) { e.isDefault = want; e.updatedAt = now; }
  }
  await persistDesktopIdentityPresets();
  changed('identities');
  showToast('⭐ 已设为该分类默认首选');
}

export async function deleteDesktopIdentityPreset(list, id) {
  const arr = presets()[list];
  const idx = arr ? arr.findIndex((e) => e.id === id) : -1;
  if (idx < 0) return;
  tombstone(list, arr[idx].value);
  arr.splice(idx, 1);
  ensureDefault(arr);
  await persistDesktopIdentityPresets();
  changed('identities');
  showToast('🗑️ 已移除该常用身份');
}

// Removes every entry the current filters show (all of them without a filter), after a
// confirmation: automatically collected lists can grow past what one-by-one deleting can tidy.
export async function clearShownDesktopIdentityPresets() {
  const p = presets();
  const lists = desktopIdentityFilterCat === 'all' ? LISTS : [desktopIdentityFilterCat];
  const doomed = lists.map((l) => [l, new Set(filterDesktopIdentityEntries(p[l]))]);
  const n = doomed.reduce((sum, [, set]) => sum + set.size, 0);
  if (!n) return 0;
  const yes = await showAppConfirm({
    title: '清空常用身份',
    message: filtering() ? `确定移除当前筛选出的 ${n} 项常用身份吗？其余条目保持不变。` : `确定移除全部 ${n} 项常用身份吗？`,
    confirmText: `移除 ${n} 项`,
    isDanger: true,
  });
  if (!yes) return 0;
  for (const [l, set] of doomed) {
    for (const e of set) tombstone(l, e.value);
    p[l] = p[l].filter((e) => !set.has(e));
    ensureDefault(p[l]);
  }
  await persistDesktopIdentityPresets();
  changed('identities');
  showToast(`🗑️ 已移除 ${n} 项常用身份`);
  return n;
}

// ---- absorption switch and harvest ---------------------------------------------------------

export function toggleDesktopAutoAbsorbIdentity(on) {
  writeStored(ABSORB_KEY, on ? '1' : '0');
  showToast(on ? '🪪 已开启：新增或编辑账号密码时自动提取归类到常用身份' : '⏸️ 已关闭自动提取归类，您仍可随时点击一键提取');
}

export async function manualHarvestDesktopIdentities() {
  const live = (state.vaultItems || []).filter((it) => it && !it.isDeleted);
  const r = autoAbsorbDesktopIdentities(live, { force: true, silent: true });
  markDesktopIdentityHarvested();
  const n = Number(r?.added ?? r?.addedCount ?? 0) || 0;
  if (n > 0) {
    await persistDesktopIdentityPresets();
    changed('identities');
    showToast(`🪄 提取完成：新增归类 ${n} 项邮箱/手机号/账号到常用身份！`);
  } else {
    showToast('✅ 已扫描全部已存密码，所有邮箱/手机号/账号均已在常用身份库中');
  }
}

// ---- the identity centre -------------------------------------------------------------------

// The search box keeps what was typed (spaces included); matching uses the trimmed text.
const searchKw = () => desktopIdentitySearchKw.trim();

function filtering() {
  return desktopIdentityFilterCat !== 'all' || desktopIdentityFilterAttr !== 'all' || !!searchKw();
}

export function filterDesktopIdentityEntries(entries, attr = desktopIdentityFilterAttr, kw = desktopIdentitySearchKw) {
  const q = String(kw || '').trim().toLowerCase();
  return (entries || []).filter((e) => {
    if (attr === 'default' && !e.isDefault) return false;
    if (attr === 'labeled' && !String(e.label || '').trim()) return false;
    if (attr === 'unlabeled' && String(e.label || '').trim()) return false;
    if (q && !String(e.value).toLowerCase().includes(q) && !String(e.label || '').toLowerCase().includes(q)) return false;
    return true;
  });
}

function highlight(text) {
  return highlightSearchHit(text, searchKw());
}

function sidebarButton(action, value, label, count, active) {
  return `<button type="button" class="w-full flex items-center justify-between px-3 py-1.5 rounded-lg text-sm ${active ? 'bg-[color:var(--accent-soft)] text-[color:var(--accent-primary)] font-medium' : 'hover:bg-[color:var(--bg-subtle)]'}" data-action="${action}" data-value="${value}"><span>${label}</span><span class="text-xs text-[color:var(--text-muted)]">${count}</span></button>`;
}

function entryRow(list, e) {
  const k = KIND[list];
  const purpose = e.label
    ? `<button type="button" class="text-[11px] px-2 py-0.5 rounded-full bg-[color:var(--bg-subtle)]" data-action="identity-edit" data-list="${list}" data-id="${escapeAttr(e.id)}" data-focus="label" title="${escapeAttr(`使用用途：${e.label}（点击修改）`)}">🏷️ ${highlight(e.label)}</button>`
    : `<button type="button" class="text-[11px] px-2 py-0.5 rounded-full border border-dashed border-[color:var(--border-strong)] text-[color:var(--text-muted)]" data-action="identity-edit" data-list="${list}" data-id="${escapeAttr(e.id)}" data-focus="label" title="点击为此条目备注使用用途">+ 备注用途</button>`;
  const btn = (action, label) => `<button type="button" class="text-xs px-2 py-0.5 rounded-md hover:bg-[color:var(--bg-subtle-hover)]" data-action="${action}" data-list="${list}" data-id="${escapeAttr(e.id)}">${label}</button>`;
  return `<div class="identity-entry flex items-center gap-2 px-3 py-2 rounded-lg hover:bg-[color:var(--bg-subtle)]" data-entry-id="${escapeAttr(e.id)}">
    <span>${k.icon}</span><span class="font-mono text-sm flex-1 min-w-0 truncate">${highlight(e.value)}</span>${purpose}
    ${e.isDefault ? '<span class="text-[10px] px-1.5 py-0.5 rounded bg-emerald-500/15 text-emerald-700">默认首选</span>' : ''}
    ${btn('identity-copy', '复制')}${e.isDefault ? '' : btn('identity-set-default', '设为默认')}${btn('identity-edit', '编辑')}${btn('identity-delete', '删除')}
  </div>`;
}

function card(list) {
  const k = KIND[list];
  const all = presets()[list];
  const shown = filterDesktopIdentityEntries(all);
  const narrowed = desktopIdentityFilterAttr !== 'all' || !!searchKw();
  const count = narrowed ? `${shown.length}/${all.length}` : `${all.length}`;
  const sugg = DESKTOP_IDENTITY_PURPOSE_SUGGESTIONS[list].slice(0, 6).map((s) => `<button type="button" class="text-[11px] px-2 py-0.5 rounded-full border border-[color:var(--border-strong)]" data-action="identity-add-suggest" data-list="${list}" data-value="${escapeAttr(s)}">${escapeHtml(s)}</button>`).join('');
  const empty = filtering()
    ? '当前筛选条件下暂无匹配条目，可点击顶部「重置筛选」查看全部'
    : `暂无条目，在上方输入即可添加多个${k.title.split(' ')[0]}`;
  return `<section class="identity-card rounded-xl border border-[color:var(--border-subtle)] bg-[color:var(--bg-card)] p-4 space-y-3" data-list="${list}">
    <div class="flex items-center justify-between"><h3 class="font-semibold text-sm">${k.title}</h3><span class="identity-card-count text-xs text-[color:var(--text-muted)]">${count}</span></div>
    <div class="flex gap-2">
      <input id="identity-add-value-${list}" data-list="${list}" class="identity-add-input flex-1 px-2 py-1.5 rounded-md border border-[color:var(--border-strong)] bg-[color:var(--bg-input)] text-sm font-mono" placeholder="${escapeAttr(k.valuePlaceholder)}">
      <input id="identity-add-label-${list}" data-list="${list}" maxlength="60" class="identity-add-input w-56 px-2 py-1.5 rounded-md border border-[color:var(--border-strong)] bg-[color:var(--bg-input)] text-sm" placeholder="${escapeAttr(k.labelPlaceholder)}">
      <button type="button" class="px-3 py-1.5 rounded-md bg-blue-600 text-white text-sm" data-action="identity-add" data-list="${list}">添加</button>
    </div>
    <div class="flex flex-wrap items-center gap-1 text-[11px] text-[color:var(--text-muted)]">快捷用途：${sugg}</div>
    <div class="space-y-1">${shown.length ? shown.map((e) => entryRow(list, e)).join('') : `<div class="text-xs text-[color:var(--text-muted)] px-3 py-4">${empty}</div>`}</div>
  </section>`;
}

export function renderIdentityPresetsDashboard() {
  const lists = desktopIdentityFilterCat === 'all' ? LISTS : [desktopIdentityFilterCat];
  return `<div class="space-y-4">${lists.map(card).join('')}</div>`;
}

export function renderIdentityWorkspace() {
  const root = $('identityWorkspace');
  if (!root) return;
  const p = presets();
  const all = LISTS.flatMap((l) => p[l]);
  const total = all.length;
  const attrCount = (a) => filterDesktopIdentityEntries(all, a, '').length;
  const searchFocused = document.activeElement && document.activeElement.id === 'identity-search-input';
  root.innerHTML = `<div class="flex h-full min-h-0">
    <aside class="w-[232px] shrink-0 border-r border-[color:var(--border-subtle)] bg-[color:var(--bg-pane-left)] p-3 flex flex-col gap-3 overflow-y-auto">
      <div><div class="font-semibold">常用身份中心</div><div class="text-xs text-[color:var(--text-muted)]">独立筛选 · 共 ${total} 项</div></div>
      <div class="space-y-1"><div class="text-[11px] text-[color:var(--text-muted)] px-1">身份类型</div>
        ${sidebarButton('identity-filter-cat', 'all', '全部身份', total, desktopIdentityFilterCat === 'all')}
        ${LISTS.map((l) => sidebarButton('identity-filter-cat', l, KIND[l].filter, p[l].length, desktopIdentityFilterCat === l)).join('')}
      </div>
      <div class="space-y-1"><div class="text-[11px] text-[color:var(--text-muted)] px-1">属性筛选</div>
        ${[['all', '全部状态'], ['default', '仅默认首选'], ['labeled', '已备注用途'], ['unlabeled', '待补充用途']]
          .map(([a, label]) => sidebarButton('identity-filter-attr', a, label, attrCount(a), desktopIdentityFilterAttr === a)).join('')}
      </div>
      <div class="mt-auto space-y-2 pt-3 border-t border-[color:var(--border-subtle)]">
        <label class="flex items-center gap-2 text-sm"><input type="checkbox" id="identity-auto-absorb-toggle" data-change-action="identity-toggle-absorb" ${isDesktopAutoAbsorbIdentityEnabled() ? 'checked' : ''}> 保存密码自动归类</label>
        <button type="button" class="w-full px-3 py-1.5 rounded-md border border-[color:var(--border-strong)] text-sm" data-action="identity-harvest">从已存密码一键提取</button>
        <button type="button" class="w-full px-3 py-1.5 rounded-md text-sm hover:bg-[color:var(--bg-subtle)]" data-action="identity-back">返回密码保险库</button>
      </div>
    </aside>
    <main class="flex-1 min-w-0 flex flex-col">
      <div class="flex items-center gap-3 px-4 py-3 border-b border-[color:var(--border-subtle)]">
        <div class="relative flex-1">
          <input id="identity-search-input" data-input-action="identity-search" value="${escapeAttr(desktopIdentitySearchKw)}" class="w-full px-3 py-1.5 rounded-md border border-[color:var(--border-strong)] bg-[color:var(--bg-input)] text-sm" placeholder="搜索邮箱、手机号、账号或使用用途备注...">
          <span id="identity-search-clear-slot"></span>
        </div>
        <span id="identity-summary" class="text-xs text-[color:var(--text-secondary)]"></span>
        <span id="identity-reset-slot"></span>
        <button type="button" class="text-xs px-2 py-1 rounded-md border border-[color:var(--border-strong)]" data-action="identity-export">导出同步包</button>
      </div>
      <div id="identity-results" class="flex-1 overflow-y-auto p-4"></div>
    </main>
  </div>`;
  renderIdentityResults();
  renderLucideIcons(root);
  if (searchFocused) {
    const input = $('identity-search-input');
    input.focus();
    input.setSelectionRange(input.value.length, input.value.length);
  }
}

// The parts of the workspace that follow the search: redrawn without touching the search box,
// so typing (spaces, an input method's composition) is never interrupted.
function renderIdentityResults() {
  const results = $('identity-results');
  if (!results) return;
  const p = presets();
  const total = LISTS.reduce((n, l) => n + p[l].length, 0);
  const visible = (desktopIdentityFilterCat === 'all' ? LISTS : [desktopIdentityFilterCat])
    .reduce((n, l) => n + filterDesktopIdentityEntries(p[l]).length, 0);
  $('identity-search-clear-slot').innerHTML = desktopIdentitySearchKw ? '<button type="button" class="absolute right-2 top-1/2 -translate-y-1/2 text-xs text-[color:var(--text-muted)]" data-action="identity-search-clear">✕</button>' : '';
  $('identity-summary').textContent = filtering() ? `筛选命中 ${visible} / ${total} 项` : `共 ${total} 项常用身份`;
  $('identity-reset-slot').innerHTML = (filtering() ? '<button type="button" class="text-xs px-2 py-1 rounded-md border border-[color:var(--border-strong)]" data-action="identity-reset-filters">重置筛选</button>' : '')
    + (visible ? `<button type="button" id="identity-clear-shown" class="ml-2 text-xs px-2 py-1 rounded-md border border-[color:var(--border-strong)] whitespace-nowrap" data-action="identity-clear-shown">${filtering() ? '清空筛选结果' : '全部清空'}</button>` : '');
  results.innerHTML = renderIdentityPresetsDashboard();
  renderLucideIcons(results);
}

export function refreshDesktopIdentityViews() {
  const total = getDesktopIdentityPresetsTotal();
  const badge = $('identityCountBadge');
  if (badge) badge.textContent = String(total);
  if (state.currentAppMode === 'identities') renderIdentityWorkspace();
  // The vault list shows no identities: only the badge above and the detail pane follow them.
  else links.renderDetailPane();
}

export function setDesktopIdentityFilterCat(cat) {
  desktopIdentityFilterCat = ['all', ...LISTS].includes(cat) ? cat : 'all';
  renderIdentityWorkspace();
}
export function setDesktopIdentityFilterAttr(attr) {
  desktopIdentityFilterAttr = ['all', 'default', 'labeled', 'unlabeled'].includes(attr) ? attr : 'all';
  renderIdentityWorkspace();
}
export function onDesktopIdentitySearchInput(text) {
  desktopIdentitySearchKw = String(text ?? '');
  if ($('identity-results') && $('identity-search-input')) renderIdentityResults();
  else renderIdentityWorkspace();
}
export function clearDesktopIdentitySearch() {
  desktopIdentitySearchKw = '';
  renderIdentityWorkspace();
}
export function resetDesktopIdentityFilters() {
  desktopIdentityFilterCat = 'all';
  desktopIdentityFilterAttr = 'all';
  desktopIdentitySearchKw = '';
  renderIdentityWorkspace();
}

function entryFromEl(el) {
  return presets()[el.dataset.list]?.find((e) => e.id === el.dataset.id) || null;
}

export function init() {
  provideLinks({ refreshIdentityCountBadge });
  // A lock drops what this feature holds and closes its dialogs.
  onLock(() => closeIdentityPresetEditModal());
  initPresets();
  onChange('identities', refreshDesktopIdentityViews, 60);
  expose({
    persistDesktopIdentityPresets, DESKTOP_IDENTITY_PURPOSE_SUGGESTIONS, renderIdentityQuickChipsHtml,
    fillIdentityChipToInput, openIdentityPresetsManagerFromModal, addDesktopIdentityPreset,
    editDesktopIdentityPreset, saveIdentityPresetEditModal, closeIdentityPresetEditModal,
    setDefaultDesktopIdentityPreset, deleteDesktopIdentityPreset, toggleDesktopAutoAbsorbIdentity, manualHarvestDesktopIdentities, refreshDesktopIdentityViews,
    renderIdentityWorkspace, renderIdentityPresetsDashboard, setDesktopIdentityFilterCat,
    setDesktopIdentityFilterAttr, onDesktopIdentitySearchInput, clearDesktopIdentitySearch,
    resetDesktopIdentityFilters, filterDesktopIdentityEntries, clearShownDesktopIdentityPresets,
  });
  exposeAccessors({
    desktopIdentityFilterCat: { get: () => desktopIdentityFilterCat },
    desktopIdentityFilterAttr: { get: () => desktopIdentityFilterAttr },
    desktopIdentitySearchKw: { get: () => desktopIdentitySearchKw },
  });
  registerActions({
    'identity-chip-fill': (el) => fillIdentityChipToInput(el.dataset.target, el.dataset.value),
    'identity-open-manager': () => openIdentityPresetsManagerFromModal(),
    'identity-add': (el) => addDesktopIdentityPreset(el.dataset.list),
    'identity-add-suggest': (el) => {
      const input = $(`identity-add-label-${el.dataset.list}`);
      if (input) { input.value = el.dataset.value; input.focus(); }
    },
    'identity-edit': (el) => editDesktopIdentityPreset(el.dataset.list, el.dataset.id, el.dataset.focus || 'value'),
    'identity-set-default': (el) => setDefaultDesktopIdentityPreset(el.dataset.list, el.dataset.id),
    'identity-delete': (el) => deleteDesktopIdentityPreset(el.dataset.list, el.dataset.id),
    'identity-copy': (el) => {
      const e = entryFromEl(el);
      // An identity is no secret: an ordinary copy, no wipe.
      if (e) copyToClipboard(e.value, false, el);
    },
    'identity-filter-cat': (el) => setDesktopIdentityFilterCat(el.dataset.value),
    'identity-filter-attr': (el) => setDesktopIdentityFilterAttr(el.dataset.value),
    // While an input method composes, the text is not final: filter once it is committed.
    'identity-search': (el, e) => { if (!e.isComposing) onDesktopIdentitySearchInput(el.value); },
    'identity-search-clear': () => clearDesktopIdentitySearch(),
    'identity-reset-filters': () => resetDesktopIdentityFilters(),
    'identity-clear-shown': () => clearShownDesktopIdentityPresets(),
    'identity-export': () => (notBuiltFn('openIdentitySyncExport') || openVaultExportModal)?.(),
    'identity-toggle-absorb': (el) => toggleDesktopAutoAbsorbIdentity(el.checked),
    'identity-harvest': () => manualHarvestDesktopIdentities(),
    'identity-back': () => setAppMode('vault'),
    'identity-edit-save': () => saveIdentityPresetEditModal(),
    'identity-edit-cancel': () => closeIdentityPresetEditModal(),
    'identity-edit-backdrop': (el, e) => { if (e.target === el) closeIdentityPresetEditModal(); },
    'identity-edit-clear-label': () => { $('identityPresetEditLabel').value = ''; renderPurposeChips(); },
    'identity-edit-suggest': (el) => { $('identityPresetEditLabel').value = el.dataset.value; renderPurposeChips(); },
    'identity-edit-label-input': () => renderPurposeChips(),
  });
  document.addEventListener('compositionend', (e) => {
    const t = e.target;
    if (t instanceof HTMLInputElement && t.id === 'identity-search-input') onDesktopIdentitySearchInput(t.value);
  });
  document.addEventListener('keydown', (e) => {
    // Escape closes the edit dialog wherever the focus is.
    if (e.key === 'Escape' && !e.isComposing && $('identityPresetEditModal') && !$('identityPresetEditModal').classList.contains('hidden')) {
      e.preventDefault();
      e.stopPropagation();
      closeIdentityPresetEditModal();
      return;
    }
    const t = e.target;
    if (!(t instanceof HTMLElement)) return;
    if (t.classList.contains('identity-add-input') && e.key === 'Enter' && !e.isComposing) {
      e.preventDefault();
      addDesktopIdentityPreset(t.dataset.list);
    } else if ((t.id === 'identityPresetEditValue' || t.id === 'identityPresetEditLabel') && !e.isComposing) {
      if (e.key === 'Enter') { e.preventDefault(); saveIdentityPresetEditModal(); }
    }
  });
}
