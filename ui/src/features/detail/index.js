// The detail pane: one item in full (header, quick copy, login bar, TOTP, field cards, custom
// fields, notes, password history, attachments, audit bar), or the type grid / audit dashboard.
import { expose } from '../../app/expose.js';
import { provideLinks } from '../../app/links.js';
import { showToast } from '../../app/toast.js';
import { registerActions } from '../../app/actions.js';
import { state } from '../../app/state.js';
import { core } from '../../app/util.js';
import { escapeHtml, escapeAttr, renderLucideIcons, formatLocalDateTime, parseLocalDateTime } from '../../app/dom.js';
import { showAppConfirm } from '../../app/dialogs.js';
import { copyToClipboard } from '../clipboard/index.js';
import { renderWatchtowerDashboard, renderWatchtowerDetailBar } from '../watchtower/index.js';
import { renderIdentityPresetsDashboard } from '../identities/index.js';
import { renderTypeMatrixGrid } from '../types/index.js';
import { buildAutoLoginBarHtml, launchWebsiteWithAutofill, triggerBrowserAutoType } from '../login/index.js';
import { renderTotpWidget, refreshActiveDetailTotp } from '../totp/index.js';
import { renderDesktopAttachmentsCard } from '../attachments/index.js';
import { changed, onChange } from '../../app/notify.js';
import { openSecureShareModal } from '../share/index.js';
import {
  startRelayCopy, toggleShortcutGuidePopover, openDetailCategoryPopover,
} from '../context-menu/index.js';
import { spaceBadgeClass } from '../list/index.js';
import {
  nowDisplayTime, itemSpaceId, findSpace, spaceDisplayName, customFieldList, findItem, findType,
  getItemQuickCopyMeta, extractPrimarySecretFieldKey, saveVault, normalizedHistory, recordHistory, HISTORY_MAX,
} from '../../vault/items.js';

export { normalizedHistory, recordHistory };

const BULLETS = '••••••••••••';
const SPACE_ID_LOOK = { ops: ['emerald', 'server'], work: ['blue', 'briefcase'], family: ['rose', 'heart'] };

function nonEmpty(v) {
  return v != null && String(v).trim() !== '';
}

export function evaluatePasswordStrengthMeta(secret) {
  const s = secret == null ? '' : String(secret);
  const n = Array.from(s).length;
  if (!n) return { label: '未设置', color: 'slate', score: 0 };
  const variety = [/[A-Z]/, /[a-z]/, /[0-9]/, /[^A-Za-z0-9]/].filter((re) => re.test(s)).length;
  if (n >= 14 && variety >= 3) return { label: `${n} 位 · 极高熵`, color: 'emerald', score: 3 };
  if (n >= 10 && variety >= 2) return { label: `${n} 位 · 良好`, color: 'blue', score: 2 };
  return { label: `${n} 位 · 偏弱`, color: 'amber', score: 1 };
}

const STRENGTH_CLASS = {
  slate: 'bg-slate-500/15 text-[color:var(--text-secondary)]', emerald: 'bg-emerald-500/15 text-emerald-700',
  blue: 'bg-blue-500/15 text-blue-700', amber: 'bg-amber-500/15 text-amber-700',
};

export function classifyDetailField(item, key, value, typeDef) {
  const f = item.fields || {};
  const def = typeDef && Array.isArray(typeDef.fields) ? typeDef.fields.find((d) => d.key === key) : null;
  // Which keys are secrets, addresses and user names is the vault core's choice (core/src/fields.js).
  const secret = (def && def.type === 'password') || core().isSecretFieldName(key, f);
  const address = core().WEB_ADDRESS_FIELD_NAMES.includes(key) || /^https?:\/\//i.test(String(value ?? '').trim());
  const account = core().USER_NAME_FIELD_NAMES.includes(key) || (key === 'api_key' && nonEmpty(f.api_secret));
  let icon = 'hash';
  if (secret) icon = 'key';
  else if (address) icon = 'globe';
  else if (account) icon = 'user';
  else if (/host|ip|server/i.test(key)) icon = 'server';
  else if (/port|cmd|command/i.test(key)) icon = 'terminal';
  return { secret, address, account, icon, label: def ? def.label : key };
}

// A time as the workspace shows it (local "YYYY-MM-DD HH:mm"): an ISO text from another client
// or an import is converted; a display time, or text that is no time, stays as it is.
export function displayTime(text) {
  const t = typeof text === 'string' ? text.trim() : '';
  if (!t || /^\d{4}-\d{1,2}-\d{1,2} \d{1,2}:\d{2}$/.test(t)) return t;
  const d = parseLocalDateTime(t);
  return Number.isFinite(d.getTime()) ? formatLocalDateTime(d) : t;
}

function colouredSecretHtml(value) {
  return Array.from(String(value ?? ''), (ch) => {
    if (/[0-9]/.test(ch)) return `<b class="text-blue-600">${escapeHtml(ch)}</b>`;
    if (/[\p{L}\p{N}]/u.test(ch)) return escapeHtml(ch);
    return `<b class="text-emerald-600">${escapeHtml(ch)}</b>`;
  }).join('');
}

const btn = 'inline-flex items-center gap-1 px-2 py-1 rounded-lg text-xs border border-[color:var(--border-subtle)] bg-[color:var(--bg-card)] hover:bg-[color:var(--bg-card-hover)]';
const iconBtn = 'p-1.5 rounded-lg text-[color:var(--text-secondary)] hover:bg-[color:var(--bg-subtle-hover)]';
const capsule = 'shrink-0 px-2 py-1 rounded-full text-[11px] font-semibold bg-[color:var(--accent-soft)] text-[color:var(--accent-primary)] hover:brightness-95';
const card = 'rounded-xl border border-[color:var(--border-subtle)] bg-[color:var(--bg-card)] p-3';

function spaceChipHtml(item) {
  const id = itemSpaceId(item);
  const itemId = escapeAttr(item.id);
  if (!id) {
    return `<button type="button" class="px-2 py-0.5 rounded-full text-[11px] bg-slate-500/15 text-[color:var(--text-secondary)]" data-action="openDetailSpaceSwitch" data-item-id="${itemId}">归属：未归类 ▾</button>`;
  }
  const space = findSpace(id);
  const [color, icon] = space ? [space.color, space.icon || 'user'] : (SPACE_ID_LOOK[id] || ['purple', 'user']);
  const name = space ? space.name : spaceDisplayName(id);
  return `<button type="button" class="inline-flex items-center gap-1 px-2 py-0.5 rounded-full text-[11px] ${spaceBadgeClass(color)}" data-action="openDetailSpaceSwitch" data-item-id="${itemId}">
    <i data-lucide="${escapeAttr(icon)}" class="w-3 h-3"></i>归属：${escapeHtml(name)} ▾</button>`;
}

function headerHtml(item, typeDef, meta) {
  const id = escapeAttr(item.id);
  const tags = Array.isArray(item.tags) && item.tags.length
    ? `<div class="flex flex-wrap gap-1 mt-2">${item.tags.map((t) => `<button type="button" class="px-1.5 py-0.5 rounded text-[11px] ${state.activeTagFilter === t ? 'bg-cyan-600 text-white' : 'bg-cyan-500/10 text-cyan-700 hover:bg-cyan-500/20'}" data-action="filterByTag" data-tag="${escapeAttr(t)}">#${escapeHtml(t)}</button>`).join('')}</div>` : '';
  let buttons;
  if (item.isDeleted) {
    buttons = `<button type="button" class="${btn}" data-action="restoreVaultItem" data-item-id="${id}"><i data-lucide="rotate-ccw" class="w-3.5 h-3.5"></i>还原</button>
      <button type="button" class="${btn} text-rose-600" data-action="deleteVaultItem" data-item-id="${id}"><i data-lucide="flame" class="w-3.5 h-3.5"></i>彻底销毁</button>`;
  } else {
    buttons = `${meta.url ? `<button type="button" class="${btn} text-blue-600" data-action="detailLaunch" data-item-id="${id}" data-mode="smart"><i data-lucide="rocket" class="w-3.5 h-3.5"></i>跳转登录</button>` : ''}
      <button type="button" class="${iconBtn}" data-action="duplicateVaultItem" data-item-id="${id}" title="克隆凭据副本"><i data-lucide="copy-plus" class="w-4 h-4"></i></button>
      <button type="button" class="${iconBtn}" data-action="detailShare" data-item-id="${id}" title="分享给别人"><i data-lucide="share-2" class="w-4 h-4"></i></button>
      <button type="button" class="${iconBtn} ${item.isFavorite ? 'text-amber-500' : ''}" data-action="toggleItemFavorite" data-item-id="${id}" title="${item.isFavorite ? '取消星标' : '加入星标'}"><i data-lucide="star" class="w-4 h-4 ${item.isFavorite ? 'fill-amber-400' : ''}"></i></button>
      <button type="button" class="${btn}" data-action="openEditItemModal" data-item-id="${id}"><i data-lucide="pencil" class="w-3.5 h-3.5"></i>编辑</button>
      <button type="button" class="${iconBtn} hover:text-rose-600" data-action="deleteVaultItem" data-item-id="${id}" title="移入废纸篓"><i data-lucide="trash-2" class="w-4 h-4"></i></button>`;
  }
  return `<div class="flex flex-wrap items-start gap-3" data-detail-section="header">
    <div class="shrink-0 w-12 h-12 rounded-2xl flex items-center justify-center ${escapeAttr(typeDef.badgeBg || '')}"><i data-lucide="${escapeAttr(typeDef.icon || 'file-text')}" class="w-6 h-6"></i></div>
    <div class="flex-1 min-w-[260px]">
      <div class="flex flex-wrap items-center gap-2">
        <h2 class="text-lg font-bold text-[color:var(--text-primary)] break-all" data-detail-title>${escapeHtml(item.title || '')}</h2>
        ${item.isDeleted ? '<span class="px-1.5 py-0.5 rounded text-[11px] bg-rose-500/15 text-rose-600">已移入废纸篓</span>' : ''}
        <span class="px-1.5 py-0.5 rounded text-[11px] ${escapeAttr(typeDef.badgeBg || '')}">${escapeHtml(typeDef.title)}</span>
        ${spaceChipHtml(item)}
      </div>
      <div class="text-[11px] text-[color:var(--text-muted)] mt-1">最近修改：${escapeHtml(displayTime(item.updatedAt))} · AES-256-GCM 零知识加密</div>
      ${tags}
    </div>
    <div class="ml-auto flex flex-wrap items-center justify-end gap-1">
      ${buttons}
      <button type="button" class="${iconBtn}" data-action="detailShortcutGuide" title="快捷键指南">⌨️</button>
      <button type="button" class="${iconBtn}" data-action="deselectVaultItem" title="返回类型矩阵"><i data-lucide="layout-grid" class="w-4 h-4"></i></button>
    </div>
  </div>`;
}

function quickCopyBarHtml(item, meta) {
  const id = escapeAttr(item.id);
  const pills = [];
  const pill = (part, label, copied, title) => pills.push(`<button type="button" class="${capsule}" data-action="copyItemQuickPart" data-item-id="${id}" data-part="${part}" data-copied-label="${copied}" title="${escapeAttr(title)}">${label}</button>`);
  if (meta.account) pill('account', '📋 复制账号', '✓ 账号已复制', `复制账号 ${meta.account}（Ctrl+B）`);
  if (meta.secret) pill('password', '🔑 复制密码', '✓ 密码已复制', '复制密码，30 秒后自动清除剪贴板（Ctrl+C）');
  if (meta.totp) pill('totp', '🛡️ 复制 2FA 码', '✓ 2FA 已复制', '复制当前 2FA 动态码（Ctrl+Shift+C）');
  if (meta.url) pill('url', '🔗 复制网址', '✓ 网址已复制', `复制网址 ${meta.url}`);
  if (meta.notes) pill('notes', '📝 复制备注', '✓ 备注已复制', '复制安全备注');
  if (!pills.length) return '';
  if (meta.account && meta.secret) {
    pills.push(`<button type="button" class="${capsule} bg-amber-500/15 text-amber-700" data-action="detailRelayCopy" data-item-id="${id}" title="先复制账号，粘贴后再复制密码（Ctrl+Shift+V）">⚡ 接力复制账密</button>`);
  }
  return `<div class="flex flex-wrap items-center gap-1.5" data-detail-section="quick-copy">
    <span class="inline-flex items-center gap-1 text-[11px] font-semibold text-[color:var(--text-secondary)]"><i data-lucide="zap" class="w-3.5 h-3.5 text-amber-500"></i>一键速拷</span>
    ${pills.join('')}</div>`;
}

function fieldCardsHtml(item, typeDef, meta) {
  const id = escapeAttr(item.id);
  const hasUrl = !!meta.url;
  const cards = [];
  for (const [key, raw] of Object.entries(item.fields || {})) {
    if (!nonEmpty(raw)) continue;
    const value = String(raw);
    const c = classifyDetailField(item, key, value, typeDef);
    const k = escapeAttr(key);
    let shown;
    let badge = '';
    if (c.secret) {
      const st = evaluatePasswordStrengthMeta(value);
      badge = `<span class="px-1.5 rounded text-[10px] font-semibold ${STRENGTH_CLASS[st.color]}" data-strength-score="${st.score}">${escapeHtml(st.label)}</span>`;
      shown = `<span class="font-mono tracking-wider" data-field-value data-masked="1">${BULLETS}</span>`;
    } else if (c.address) {
      shown = `<a href="#" class="text-blue-600 hover:underline break-all" data-action="detailLaunch" data-item-id="${id}" data-mode="smart" data-field-value>${escapeHtml(value)}</a>`;
    } else {
      shown = `<span class="break-all select-text whitespace-pre-wrap" data-field-value>${escapeHtml(value)}</span>`;
    }
    const actions = [];
    if (c.secret) {
      if (hasUrl && !item.isDeleted) actions.push(`<button type="button" class="${iconBtn}" data-action="detailAutoType" data-item-id="${id}" data-sequence="switch_pass_submit" title="切换到浏览器输入密码并回车"><i data-lucide="keyboard" class="w-4 h-4"></i></button>`);
      actions.push(`<button type="button" class="${iconBtn}" data-action="toggleRevealField" data-item-id="${id}" data-field-key="${k}" title="显示 / 隐藏"><i data-lucide="eye" class="w-4 h-4"></i></button>`);
    } else if (c.address) {
      actions.push(`<button type="button" class="${btn}" data-action="detailLaunch" data-item-id="${id}" data-mode="smart">打开并填充</button>`);
      actions.push(`<button type="button" class="${iconBtn}" data-action="detailLaunch" data-item-id="${id}" data-mode="open_only" title="仅打开网址"><i data-lucide="compass" class="w-4 h-4"></i></button>`);
    } else if (c.account && hasUrl && !item.isDeleted) {
      actions.push(`<button type="button" class="${iconBtn}" data-action="detailAutoType" data-item-id="${id}" data-sequence="switch_user_next" title="切换到浏览器输入账号并回车"><i data-lucide="keyboard" class="w-4 h-4"></i></button>`);
    }
    const copyLabel = c.secret ? '🔑 复制密码' : c.address ? '🔗 复制网址' : c.account ? '📋 复制账号' : '📋 复制';
    actions.push(`<button type="button" class="${capsule}" data-action="copyDetailField" data-item-id="${id}" data-field-key="${k}" data-copied-label="✓ 已复制">${copyLabel}</button>`);
    cards.push(`<div class="${card} flex items-center gap-3" data-field-card="${k}">
      <i data-lucide="${c.icon}" class="w-4 h-4 shrink-0 text-[color:var(--text-muted)]"></i>
      <div class="flex-1 min-w-0">
        <div class="flex items-center gap-1.5 text-[11px] text-[color:var(--text-muted)]"><span data-field-label>${escapeHtml(c.label)}</span>${badge}</div>
        <div class="text-sm text-[color:var(--text-primary)] mt-0.5">${shown}</div>
      </div>
      <div class="shrink-0 flex items-center gap-1">${actions.join('')}</div>
    </div>`);
  }
  return cards.length ? `<div class="space-y-2" data-detail-section="fields">${cards.join('')}</div>` : '';
}

function customFieldsHtml(item) {
  const id = escapeAttr(item.id);
  const cards = [];
  customFieldList(item).forEach((c, i) => {
    if (!nonEmpty(c.label) || !nonEmpty(c.value)) return;
    const secret = !!c.isSecret;
    cards.push(`<div class="${card} flex items-center gap-3" data-custom-card="${i}">
      <div class="flex-1 min-w-0">
        <div class="flex items-center gap-1.5 text-[11px] text-[color:var(--text-muted)]"><span>${escapeHtml(c.label)}</span>
          <span class="px-1.5 rounded text-[10px] ${secret ? 'bg-rose-500/15 text-rose-600' : 'bg-slate-500/15 text-[color:var(--text-secondary)]'}">${secret ? '密文扩展' : '扩展'}</span></div>
        <div class="text-sm mt-0.5">${secret ? `<span class="font-mono tracking-wider" data-field-value data-masked="1">${BULLETS}</span>` : `<span class="break-all whitespace-pre-wrap" data-field-value>${escapeHtml(c.value)}</span>`}</div>
      </div>
      <div class="shrink-0 flex items-center gap-1">
        ${secret ? `<button type="button" class="${iconBtn}" data-action="toggleRevealCustomField" data-item-id="${id}" data-index="${i}" title="显示 / 隐藏"><i data-lucide="eye" class="w-4 h-4"></i></button>` : ''}
        <button type="button" class="${capsule}" data-action="copyDetailCustomField" data-item-id="${id}" data-index="${i}" data-copied-label="✓ 已复制">${secret ? '🔑 复制密码' : '📋 复制'}</button>
      </div>
    </div>`);
  });
  return cards.length ? `<div class="space-y-2" data-detail-section="custom-fields">${cards.join('')}</div>` : '';
}

function notesHtml(item) {
  if (!nonEmpty(item.notes)) return '';
  return `<div class="${card}" data-detail-section="notes">
    <div class="flex items-center gap-2 mb-1.5">
      <i data-lucide="sticky-note" class="w-4 h-4 text-amber-500"></i>
      <span class="flex-1 text-xs font-semibold text-[color:var(--text-secondary)]">安全备注与配置备忘</span>
      <button type="button" class="${capsule}" data-action="copyItemQuickPart" data-item-id="${escapeAttr(item.id)}" data-part="notes" data-copied-label="✓ 备注已复制">📋 复制备注</button>
    </div>
    <div class="text-sm whitespace-pre-wrap break-words text-[color:var(--text-primary)]">${escapeHtml(item.notes)}</div>
  </div>`;
}

function historyHtml(item) {
  const hist = normalizedHistory(item);
  if (!hist.length) return '';
  const id = escapeAttr(item.id);
  const rows = hist.map((h, i) => {
    const label = i === 0 ? '上次密码' : `前 ${i + 1} 次`;
    const n = Math.min(16, Math.max(8, Array.from(h.password).length));
    return `<div class="flex items-center gap-2 py-1.5 border-t border-[color:var(--border-subtle)] first:border-0" data-history-row="${i}">
      <span class="shrink-0 px-1.5 rounded text-[10px] bg-slate-500/15 text-[color:var(--text-secondary)]">${label}</span>
      <span class="flex-1 min-w-0 truncate font-mono text-xs" data-hist-value data-masked="1">${'•'.repeat(n)}</span>
      <span class="shrink-0 text-[10px] text-[color:var(--text-muted)]">${escapeHtml(displayTime(h.changedAt))}</span>
      <button type="button" class="shrink-0 text-[11px] px-1.5 py-0.5 rounded hover:bg-[color:var(--bg-subtle-hover)]" data-action="toggleDesktopHistPwdMask" data-item-id="${id}" data-index="${i}">显示</button>
      <button type="button" class="shrink-0 text-[11px] px-1.5 py-0.5 rounded hover:bg-[color:var(--bg-subtle-hover)]" data-action="copyHistoryPassword" data-item-id="${id}" data-index="${i}" data-copied-label="✓ 已复制">📋 复制</button>
      <button type="button" class="shrink-0 text-[11px] px-1.5 py-0.5 rounded text-blue-600 hover:bg-blue-500/10" data-action="restoreHistoricalPassword" data-item-id="${id}" data-index="${i}">恢复使用</button>
    </div>`;
  }).join('');
  return `<div class="${card}" data-detail-section="history">
    <div class="flex items-center gap-2 mb-1">
      <i data-lucide="history" class="w-4 h-4 text-[color:var(--text-muted)]"></i>
      <span class="text-xs font-semibold text-[color:var(--text-secondary)]">最近 3 次历史密码 (${hist.length}/${HISTORY_MAX})</span>
      <span class="flex-1 text-[10px] text-[color:var(--text-muted)]">改密自动保留 · 防误改</span>
      <button type="button" class="text-[11px] text-rose-600 hover:underline" data-action="clearItemPasswordHistory" data-item-id="${id}">清空</button>
    </div>${rows}</div>`;
}

// A card another area draws, or nothing when that area has none for this item.
function optionalHtml(fn, item) {
  return fn(item) || '';
}

function emptyPaneHtml() {
  if (state.currentViewCategory === 'audit') {
    const dash = optionalHtml(renderWatchtowerDashboard);
    if (dash) return dash;
  }
  if (state.currentViewCategory === 'identities') {
    const ids = optionalHtml(renderIdentityPresetsDashboard);
    if (ids) return ids;
  }
  return optionalHtml(renderTypeMatrixGrid)
    || '<div class="p-10 text-center text-sm text-[color:var(--text-muted)]">选择左侧条目查看详情</div>';
}

// The pane's icons are written as placeholders. Each distinct placeholder is drawn by the icon
// library once and its markup reused, so a selection does not build every icon's elements anew
// (most of a pane's drawing time at any vault size). A placeholder the library cannot draw yet
// is left for renderLucideIcons.
const ICON_PLACEHOLDER = /<i data-lucide="[^"<>]*" class="[^"<>]*"><\/i>/g;
const drawnIcons = new Map();

function drawnIcon(placeholder) {
  let html = drawnIcons.get(placeholder);
  if (html !== undefined) return html;
  const box = document.createElement('div');
  box.innerHTML = placeholder;
  renderLucideIcons(box);
  const el = box.firstElementChild;
  if (!el || el.localName !== 'svg') return placeholder;
  html = box.innerHTML;
  drawnIcons.set(placeholder, html);
  return html;
}

function withIcons(html) {
  return html.replace(ICON_PLACEHOLDER, drawnIcon);
}

export function renderDetailPane() {
  const pane = document.getElementById('vaultDetailPane');
  if (!pane) return;
  const id = state.selectedItemId;
  if (!id) {
    pane.innerHTML = emptyPaneHtml();
    renderLucideIcons(pane);
    return;
  }
  const item = findItem(id);
  if (!item) {
    state.selectedItemId = null;
    renderDetailPane();
    return;
  }
  const typeDef = findType(item.type) || { id: item.type, title: '自定义条目', icon: 'file-text', badgeBg: 'bg-slate-500/15 text-[color:var(--text-primary)]', fields: [] };
  const meta = getItemQuickCopyMeta(item);
  const sections = [
    headerHtml(item, typeDef, meta),
    quickCopyBarHtml(item, meta),
    !item.isDeleted && meta.url ? optionalHtml(buildAutoLoginBarHtml, item) : '',
    meta.totp ? optionalHtml(renderTotpWidget, item) : '',
    fieldCardsHtml(item, typeDef, meta),
    customFieldsHtml(item),
    notesHtml(item),
    historyHtml(item),
    item.isDeleted ? '' : optionalHtml(renderDesktopAttachmentsCard, item),
    optionalHtml(renderWatchtowerDetailBar, item),
  ].filter(Boolean);
  const html = withIcons(`<div class="p-5 space-y-3 max-w-3xl mx-auto" data-detail-item-id="${escapeAttr(item.id)}">${sections.join('')}</div>`);
  pane.innerHTML = html;
  if (html.includes('<i data-lucide')) renderLucideIcons(pane);
  if (meta.totp) {
    Promise.resolve().then(refreshActiveDetailTotp).catch(() => {});
  }
}

function setEyeIcon(button, open) {
  if (!(button instanceof Element)) return;
  button.innerHTML = `<i data-lucide="${open ? 'eye-off' : 'eye'}" class="w-4 h-4"></i>`;
  renderLucideIcons(button);
}

export function toggleRevealField(button, value) {
  const cardEl = button instanceof Element ? button.closest('[data-field-card],[data-custom-card]') : null;
  const target = cardEl && cardEl.querySelector('[data-field-value]');
  if (!target) return;
  if (target.dataset.masked === '1') {
    target.innerHTML = colouredSecretHtml(value);
    target.dataset.masked = '0';
    setEyeIcon(button, true);
  } else {
    target.textContent = BULLETS;
    target.dataset.masked = '1';
    setEyeIcon(button, false);
  }
}

export function toggleDesktopHistPwdMask(element, button) {
  const row = element instanceof Element ? element.closest('[data-history-row]') || element : null;
  const target = row && row.querySelector('[data-hist-value]');
  const item = findItem(button?.dataset?.itemId ?? element?.dataset?.itemId);
  const idx = Number(button?.dataset?.index ?? element?.dataset?.index);
  const entry = item ? normalizedHistory(item)[idx] : null;
  if (!target || !entry) return;
  if (target.dataset.masked === '1') {
    target.textContent = entry.password;
    target.dataset.masked = '0';
    if (button) button.textContent = '隐藏';
  } else {
    target.textContent = '•'.repeat(Math.min(16, Math.max(8, Array.from(entry.password).length)));
    target.dataset.masked = '1';
    if (button) button.textContent = '显示';
  }
}

function rerenderAll() {
  changed('items');
}

export function restoreHistoricalPassword(itemId, index) {
  const item = findItem(itemId);
  if (!item) return;
  const hist = normalizedHistory(item);
  const entry = hist[Number(index)];
  if (!entry) return;
  const remaining = hist.filter((_, i) => i !== Number(index));
  const key = extractPrimarySecretFieldKey(item);
  item.fields = item.fields || {};
  const current = item.fields[key] == null ? '' : String(item.fields[key]);
  item.passwordHistory = recordHistory(remaining, current, entry.password, item.updatedAt || nowDisplayTime());
  item.fields[key] = entry.password;
  item.updatedAt = nowDisplayTime();
  saveVault();
  rerenderAll();
  showToast('♻️ 已恢复为当前密码，原密码已归档至最近 3 次记录！');
}

export async function clearItemPasswordHistory(itemId) {
  const item = findItem(itemId);
  if (!item || !normalizedHistory(item).length) return;
  const confirm = showAppConfirm;
  const ok = await confirm(`确定清空「${item.title || ''}」的最近密码记录吗？此操作无法撤销。`, {
    title: '清空历史密码', subtitle: '清空最近密码记录', confirmText: '确认清空', isDanger: true,
  });
  if (!ok) return;
  item.passwordHistory = [];
  saveVault();
  rerenderAll();
  showToast('🗑️ 已清空最近密码记录');
}

function fieldValueOf(el) {
  const item = findItem(el.dataset.itemId);
  if (!item) return { item: null, value: '' };
  return { item, value: String((item.fields || {})[el.dataset.fieldKey] ?? '') };
}

function customOf(el) {
  const item = findItem(el.dataset.itemId);
  const c = item ? customFieldList(item)[Number(el.dataset.index)] : null;
  return c ? { secret: !!c.isSecret, value: String(c.value ?? '') } : null;
}

export function init() {
  provideLinks({ renderDetailPane });
  onChange(['spaces', 'types', 'items', 'selection'], renderDetailPane, 40);
  registerActions({
    toggleRevealField: (el) => {
      const { item, value } = fieldValueOf(el);
      if (item) toggleRevealField(el, value);
    },
    toggleRevealCustomField: (el) => {
      const c = customOf(el);
      if (c) toggleRevealField(el, c.value);
    },
    copyDetailField: (el) => {
      const { item, value } = fieldValueOf(el);
      if (!item) return;
      const c = classifyDetailField(item, el.dataset.fieldKey, value, findType(item.type));
      copyToClipboard(value, c.secret, el, false);
    },
    copyDetailCustomField: (el) => {
      const c = customOf(el);
      if (c) copyToClipboard(c.value, c.secret, el, false);
    },
    toggleDesktopHistPwdMask: (el) => toggleDesktopHistPwdMask(el, el),
    copyHistoryPassword: (el) => {
      const item = findItem(el.dataset.itemId);
      const entry = item ? normalizedHistory(item)[Number(el.dataset.index)] : null;
      if (entry) copyToClipboard(entry.password, true, el, false);
    },
    restoreHistoricalPassword: (el) => restoreHistoricalPassword(el.dataset.itemId, el.dataset.index),
    clearItemPasswordHistory: (el) => clearItemPasswordHistory(el.dataset.itemId),
    detailLaunch: (el, e) => { e.preventDefault(); launchWebsiteWithAutofill(el.dataset.itemId, el.dataset.mode || 'smart', e); },
    detailAutoType: (el, e) => triggerBrowserAutoType(el.dataset.itemId, el.dataset.sequence, e),
    detailShare: (el) => openSecureShareModal(el.dataset.itemId),
    detailRelayCopy: (el, e) => startRelayCopy(el.dataset.itemId, e, el),
    detailShortcutGuide: (el, e) => toggleShortcutGuidePopover(e, el),
    openDetailSpaceSwitch: (el, e) => openDetailCategoryPopover(e, el.dataset.itemId, el),
  });
  expose({
    renderDetailPane, toggleRevealField, restoreHistoricalPassword, clearItemPasswordHistory,
    toggleDesktopHistPwdMask, evaluatePasswordStrengthMeta,
  });
}
