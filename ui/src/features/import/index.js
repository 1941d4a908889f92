// The import dialog: one file (chosen or dropped), a review table, then the chosen rows are
// added and saved encrypted. Nothing touches the vault before the user confirms.
import { expose } from '../../app/expose.js';
import { links } from '../../app/links.js';
import { showToast } from '../../app/toast.js';
import { registerActions } from '../../app/actions.js';
import { state } from '../../app/state.js';
import { escapeHtml, hideDialog, showDialog } from '../../app/dom.js';
import { showAppNotice, showAppPrompt } from '../../app/dialogs.js';
import {
  autoAbsorbDesktopIdentities, mergeDesktopIdentityPresets, persistDesktopIdentityPresets,
} from '../identities/index.js';
import { changed, onLock } from '../../app/notify.js';
import { setAppMode } from '../../app/view.js';
import { isKnownItemType } from '../types/index.js';
import { normalizeVaultCategoryId } from '../../vault/spaces.js';
import { core, localDisplayTime, isObject } from '../../app/util.js';
import { persistVaultItemsToExeDir } from '../../vault/save-queue.js';
import { vaultRecordToDesktopItem, snapshotItem } from '../../vault/records.js';
import { formatLocalDateTime, parseLocalDateTime } from '../../app/dom.js';

export const IMPORT_CONFLICT_NOTE = '⚠ 导入时发现已有同一账号但密码不同，请确认哪个是最新的。';
const MSG_READ_FAILED = '读取备份文件失败，请确认文件是否被其他程序占用！';
const MSG_JSON_FAILED = '解析或解密备份文件失败，请确认文件格式或传输主口令是否正确！';
export const BACKUP_ITERATION_FALLBACKS = [600000, 200000, 100000];

const imp = {
  rows: [],
  skipDuplicates: true,
  selectAll: true,
  revealPasswords: false,
  fileName: '',
  // Custom types and spaces of a backup of ours, taken in with its items.
  backupTypes: [],
  backupSpaces: [],
};

const str = (v) => (v === null || v === undefined ? '' : String(v));

// Host of an address by the vault core's rule (scheme optional, "www." dropped).
export function hostOfUrl(url) {
  return globalThis.QuilletCore.hostOf(url);
}

function modal() {
  return document.getElementById('importModal');
}

export function openImportModal() {
  imp.rows = [];
  imp.backupTypes = [];
  imp.backupSpaces = [];
  imp.skipDuplicates = true;
  imp.selectAll = true;
  imp.revealPasswords = false;
  imp.fileName = '';
  drawnRows = 0;
  const m = modal();
  if (!m) return;
  const input = document.getElementById('importFileInput');
  if (input) input.value = '';
  for (const [id, on] of [['importSkipDup', true], ['importSelectAll', true], ['importRevealPw', false]]) {
    const el = document.getElementById(id);
    if (el) el.checked = on;
  }
  renderImportReview();
  showDialog(m);
}

export function closeImportModal() {
  hideDialog(modal());
}

// Locking: the review and its plaintext rows are dropped, not just hidden.
export function discardImportReview() {
  imp.rows = [];
  imp.revealPasswords = false;
  imp.fileName = '';
  drawnRows = 0;
  closeImportModal();
  const m = modal();
  if (m) for (const el of m.querySelectorAll('tbody, [data-import-rows]')) el.innerHTML = '';
  const file = document.getElementById('importFileInput');
  if (file) file.value = '';
}

function rowSelectable(row) {
  return !(imp.skipDuplicates && row.isDuplicate);
}

export function getImportSelection() {
  return imp.rows.filter((r) => r.selected && rowSelectable(r));
}

function renderImportCounts() {
  const badge = document.getElementById('importReviewBadge');
  const btn = document.getElementById('importConfirmBtn');
  const wrap = document.getElementById('importReviewWrap');
  const eligible = imp.rows.filter(rowSelectable).length;
  const k = getImportSelection().length;
  if (badge) badge.textContent = `共解析 ${imp.rows.length} 条 (有效待导入 ${eligible} 条)`;
  if (btn) {
    btn.textContent = `确认导入 (${k} 项)`;
    btn.disabled = k === 0;
  }
  if (wrap) wrap.classList.toggle('hidden', imp.rows.length === 0);
  const name = document.getElementById('importFileName');
  if (name) name.textContent = imp.fileName;
}

function rowHtml(r) {
  const locked = !rowSelectable(r);
  const pw = imp.revealPasswords ? escapeHtml(r.password) : (r.password ? '••••••••' : '');
  return `<tr class="${locked ? 'opacity-40' : ''} [content-visibility:auto] [contain-intrinsic-size:auto_28px]" data-import-row="${r.idx}">`
    + `<td class="px-2 py-1"><input type="checkbox" data-change-action="importRowToggle" data-idx="${r.idx}"${r.selected && !locked ? ' checked' : ''}${locked ? ' disabled' : ''}></td>`
    + `<td class="px-2 py-1 font-semibold text-slate-800">${escapeHtml(r.name)}${r.isDuplicate ? ' <span class="ml-1 px-1.5 py-0.5 rounded bg-amber-500/15 text-amber-700 text-[10px]">库内已存在</span>' : ''}</td>`
    + `<td class="px-2 py-1 text-slate-500 break-all">${escapeHtml(r.url)}</td>`
    + `<td class="px-2 py-1">${escapeHtml(r.username)}</td>`
    + `<td class="px-2 py-1 font-mono">${pw}</td>`
    + `<td class="px-2 py-1 text-slate-500 whitespace-pre-line">${escapeHtml(r.note)}</td></tr>`;
}

const RENDER_CHUNK = 200;
let drawnRows = 0;
let moreObserver = null;

// Large tables grow as the user scrolls: the first rows appear at once and a marker row at
// the end draws the next slice when it comes into view, so a big file never blocks the page.
function appendImportRows(body, count) {
  const marker = body.querySelector('tr[data-import-more]');
  if (marker) marker.remove();
  const next = imp.rows.slice(drawnRows, drawnRows + count);
  drawnRows += next.length;
  let html = next.map(rowHtml).join('');
  if (drawnRows < imp.rows.length) {
    html += `<tr data-import-more><td colspan="6" class="px-2 py-2 text-center text-slate-400">还有 ${imp.rows.length - drawnRows} 条，继续向下滚动查看…</td></tr>`;
  }
  body.insertAdjacentHTML('beforeend', html);
  const newMarker = body.querySelector('tr[data-import-more]');
  if (newMarker && moreObserver) moreObserver.observe(newMarker);
}

export function renderImportReview() {
  renderImportCounts();
  const body = document.getElementById('importReviewBody');
  if (!body) return;
  const keep = Math.max(RENDER_CHUNK, drawnRows);
  if (moreObserver) moreObserver.disconnect();
  if (typeof IntersectionObserver === 'function') {
    moreObserver = new IntersectionObserver((entries) => {
      if (entries.some((e) => e.isIntersecting)) appendImportRows(body, RENDER_CHUNK);
    }, { root: body.closest('.overflow-auto'), rootMargin: '200px' });
  }
  body.innerHTML = '';
  drawnRows = 0;
  appendImportRows(body, keep);
}

const yieldToPage = () => new Promise((r) => setTimeout(r, 0));

export function setImportSkipDuplicates(on) {
  imp.skipDuplicates = !!on;
  if (imp.skipDuplicates) {
    for (const r of imp.rows) r.selected = !r.isDuplicate;
  }
  renderImportReview();
}

export function setImportSelectAll(on) {
  imp.selectAll = !!on;
  for (const r of imp.rows) if (rowSelectable(r)) r.selected = imp.selectAll;
  renderImportReview();
}

export function setImportRevealPasswords(on) {
  imp.revealPasswords = !!on;
  renderImportReview();
}

function setRows(rows) {
  imp.rows = rows.map((r) => ({ ...r, selected: !r.isDuplicate }));
  drawnRows = 0;
  renderImportReview();
}

function notice(title, text) {
  showAppNotice({
    title,
    mainText: escapeHtml(text),
    iconBadgeClass: 'bg-amber-500/15 text-amber-600',
    iconHtml: '<i data-lucide="triangle-alert" class="w-5 h-5"></i>',
  });
}

export async function handleImportFile(file) {
  if (!file) return;
  let text;
  try {
    text = await file.text();
  } catch {
    notice('导入失败', MSG_READ_FAILED);
    return;
  }
  await processImportText(file.name || '', text);
}

export async function processImportText(fileName, text) {
  imp.fileName = fileName;
  const trimmed = str(text).replace(/^\ufeff/, '').trim();
  if (/\.(json|qlvault)$/i.test(fileName) || trimmed.startsWith('{') || trimmed.startsWith('[')) {
    return importJsonText(trimmed);
  }
  return importCsvText(str(text));
}

export async function importCsvText(text) {
  const C = core();
  const result = C.importForeign(text, '');
  await yieldToPage();
  if (result.error || !result.items.length) {
    notice('CSV 导入提醒', result.error || '未在 CSV 文件中解析到有效的账号或密码数据！');
    return false;
  }
  const existing = (state.vaultItems || []).map((i) => C.normalizeItem(i));
  const copies = result.items.map((i) => ({ ...i }));
  const plan = C.planImport(existing, copies);
  await yieldToPage();
  const added = new Set(plan.add);
  const rows = copies.map((item, n) => {
    const conflict = added.has(item) && item.importConflict === true;
    const note = conflict ? `${IMPORT_CONFLICT_NOTE}${item.notes ? `\n${item.notes}` : ''}` : item.notes;
    const rawItem = { isFav: item.isFav === true };
    if (item.category === 'note') rawItem.type = 'secure-note';
    return {
      idx: n + 1, name: item.title, url: item.url, username: item.username, password: item.password,
      totp: item.totpKey, note, rawItem, isDuplicate: !added.has(item),
    };
  });
  showToast(`识别为：${result.sourceLabel}`);
  setRows(rows);
  return true;
}

export async function decryptBackupEnvelope(envelope, password) {
  const C = core();
  const has = envelope.iterations !== undefined && envelope.iterations !== null && envelope.iterations !== '';
  if (has) return C.decryptJson(envelope, password);
  let last;
  for (const n of BACKUP_ITERATION_FALLBACKS) {
    try {
      return await C.decryptJson({ ...envelope, iterations: n }, password);
    } catch (err) {
      last = err;
    }
  }
  throw last || new Error('解密失败');
}

// A list of preset records becomes the desktop's three lists; an object is taken as those lists.
export function presetsToDesktopLists(raw) {
  if (Array.isArray(raw)) {
    const out = { emails: [], phones: [], usernames: [] };
    const key = { email: 'emails', phone: 'phones', username: 'usernames' };
    for (const r of raw) {
      if (!isObject(r) || r.tombstone === true || !key[r.type] || !str(r.value).trim()) continue;
      out[key[r.type]].push({ id: r.id, value: str(r.value), label: str(r.label), isDefault: r.isDefault === true, updatedAt: r.updatedAt });
    }
    return out;
  }
  if (isObject(raw)) {
    return { emails: raw.emails || [], phones: raw.phones || [], usernames: raw.usernames || [] };
  }
  return { emails: [], phones: [], usernames: [] };
}

async function mergeImportedPresets(raw) {
  const incoming = presetsToDesktopLists(raw);
  const base = state.identityPresets || { emails: [], phones: [], usernames: [] };
  const merge = mergeDesktopIdentityPresets;
  let merged;
  if (merge) {
    merged = merge(base, incoming);
  } else {
    merged = {};
    for (const k of ['emails', 'phones', 'usernames']) {
      const seen = new Set((base[k] || []).map((e) => str(e.value).toLowerCase()));
      merged[k] = [...(base[k] || []), ...(incoming[k] || []).filter((e) => !seen.has(str(e.value).toLowerCase()))];
    }
  }
  if (merged) state.identityPresets = merged;
  const persist = persistDesktopIdentityPresets;
  if (persist) await persist(); else await persistVaultItemsToExeDir();
  changed('identities');
}

function existingAddress(item) {
  const f = item.fields || {};
  return str(f.url || f.host || f.website || item.url);
}

export async function importJsonText(text) {
  try {
    let data = JSON.parse(text);
    const C = core();
    if (C.isEnvelope(data)) {
      const pass = await showAppPrompt({
        title: '解密 .qlvault 密文备份包',
        label: '请输入导出该备份时设定的口令',
        isPassword: true,
      });
      if (pass === null || pass === undefined || pass === '') return false;
      data = await decryptBackupEnvelope(data, pass);
    }
    let presetsMerged = false;
    if (isObject(data) && data.identityPresets) {
      await mergeImportedPresets(data.identityPresets);
      presetsMerged = true;
    }
    const list = Array.isArray(data) ? data : (isObject(data) && Array.isArray(data.items) ? data.items : []);
    const kept = backupStructure(data);
    imp.backupTypes = kept.types;
    imp.backupSpaces = kept.spaces;
    const entries = list.filter((e) => isObject(e) && e.tombstone !== true);
    if (!entries.length) {
      if (presetsMerged) {
        closeImportModal();
        setAppMode('identities');
        showToast('✅ 已成功同步导入常用注册身份预设库！');
      } else {
        notice('导入提醒', '未在 JSON/QLVAULT 备份包中检测到有效凭据条目！');
      }
      return presetsMerged;
    }
    const vault = state.vaultItems || [];
    const ids = new Set(vault.map((i) => i.id));
    const rows = entries.map((e, n) => {
      const fields = isObject(e.fields) ? e.fields : {};
      const login = isObject(e.login) ? e.login : {};
      const uris = Array.isArray(login.uris) ? login.uris : [];
      const url = str(fields.url || fields.host || e.url || (isObject(uris[0]) ? uris[0].uri : ''));
      const username = str(fields.username || fields.user || e.username || login.username);
      const password = str(fields.password || fields.api_key || e.password || login.password);
      const totp = str(fields.totp || e.totpKey || login.totp);
      const host = hostOfUrl(url);
      const name = str(e.title || e.name) || host || `导入凭据 #${n + 1}`;
      const note = str(e.notes || e.note);
      const dup = ids.has(e.id) || (!!username && vault.some((v) => {
        const vu = str((v.fields || {}).username);
        if (!vu || vu.toLowerCase() !== username.toLowerCase()) return false;
        const va = existingAddress(v);
        return (!va.trim() && !url.trim()) || (!!host && hostOfUrl(va) === host);
      }));
      return { idx: n + 1, name, url, username, password, totp, note, rawItem: e, isDuplicate: dup, ours: isOwnRecord(e) };
    });
    setRows(rows);
    return true;
  } catch {
    // No error text in the log: a JSON parse error quotes part of the file.
    notice('导入失败', MSG_JSON_FAILED);
    return false;
  }
}

// A record of this system's clients (a vault document's flat item, an item of a desktop
// export) rather than of another program (Bitwarden's numbered types and login objects).
function isOwnRecord(e) {
  return !(typeof e.type === 'number' || isObject(e.login));
}

// The custom types and spaces a backup of ours carries: a vault document keeps them in its
// extras, a desktop export beside its items.
function backupStructure(data) {
  if (!isObject(data)) return { types: [], spaces: [] };
  const extras = isObject(data.extras) ? data.extras : {};
  const desk = isObject(extras.desktop) ? extras.desktop : {};
  const listOf = (...c) => (c.find((v) => Array.isArray(v)) || []).filter((v) => isObject(v) && typeof v.id === 'string' && v.id);
  return {
    types: listOf(desk.customItemTypes, data.customItemTypes),
    spaces: listOf(isObject(extras.spaces) ? extras.spaces.list : undefined, desk.customVaults, data.spaces, data.vaults),
  };
}

// The record's own time as ISO text: a document's ISO time, or the local display time of a
// desktop export; null when it has none.
function recordIso(v) {
  if (typeof v !== 'string' || !v.trim()) return null;
  const t = core().parseTimestamp ? core().parseTimestamp(v) : Date.parse(v);
  if (Number.isFinite(t)) return new Date(t).toISOString();
  const d = parseLocalDateTime(v);
  return Number.isFinite(d.getTime()) ? d.toISOString() : null;
}

// Custom types and spaces of the backup that this vault lacks join it, so restored items keep
// their type's fields and labels and their space.
function takeInBackupStructure() {
  const types = state.customItemTypes || [];
  const knownTypes = new Set(types.map((t) => t && t.id));
  const addTypes = imp.backupTypes.filter((t) => !knownTypes.has(t.id) && !isKnownItemType(t.id));
  if (addTypes.length) state.customItemTypes = [...types, ...addTypes.map((t) => JSON.parse(JSON.stringify(t)))];
  const spaces = state.customVaults || [];
  const knownSpaces = new Set(spaces.map((v) => v && v.id));
  const addSpaces = imp.backupSpaces.filter((v) => !knownSpaces.has(v.id) && String(v.name ?? '').trim());
  if (addSpaces.length) {
    state.customVaults = [...spaces, ...addSpaces.map(({ updatedAt: _t, ...v }) => ({ ...JSON.parse(JSON.stringify(v)), isDefault: false }))];
    if (state.desktopSpacesDeleted) for (const v of addSpaces) delete state.desktopSpacesDeleted[v.id];
  }
  return addTypes.length + addSpaces.length;
}

function typeFromRecord(src) {
  const known = isKnownItemType;
  const isType = (t) => typeof t === 'string' && t !== '' && (known ? known(t) : false);
  if (isType(src.type)) return src.type;
  const cat = src.category;
  if (typeof cat !== 'string' || cat === '' || cat === 'web') return 'login';
  return isType(cat) ? cat : 'login';
}

function normalizeSpaceId(id) {
  const norm = normalizeVaultCategoryId;
  const v = norm ? norm(id) : str(id).trim();
  return v && v !== 'all' ? v : '';
}

function restoredItem(src, row, id) {
  const item = vaultRecordToDesktopItem({ ...src, id });
  delete item.tombstone;
  item.id = id;
  item.title = row.name || hostOfUrl(row.url) || '导入凭据';
  item.vault = normalizeVaultCategoryId(src.vault, src.space);
  item.isFavorite = !!(src.isFavorite || src.isFav);
  item.isDeleted = !!src.isDeleted;
  item.tags = Array.isArray(src.tags) ? item.tags || src.tags : [];
  item.customFields = Array.isArray(src.customFields) ? item.customFields || src.customFields : [];
  item.passwordHistory = core().normalizePasswordHistory ? core().normalizePasswordHistory(src.passwordHistory, 3) : [];
  item.notes = typeof src.notes === 'string' ? src.notes : str(src.note);
  const iso = recordIso(src.updatedAt);
  if (iso) {
    item.updatedAt = formatLocalDateTime(new Date(iso));
    // The save keeps this time for the item until it is edited.
    state.desktopItemStamps[id] = { iso, doc: null, snap: snapshotItem(item) };
  } else {
    item.updatedAt = localDisplayTime();
  }
  return item;
}

export async function executeCsvImport() {
  const chosen = getImportSelection();
  if (!chosen.length) {
    showToast('⚠️ 请至少勾选一个待导入的凭据条目！');
    return 0;
  }
  const C = core();
  const items = state.vaultItems || (state.vaultItems = []);
  const ids = new Set(items.map((i) => i.id));
  const filter = state.currentVaultFilter && state.currentVaultFilter !== 'all' ? state.currentVaultFilter : '';
  const added = [];
  if (chosen.some((r) => r.ours)) takeInBackupStructure();
  chosen.forEach((row, i) => {
    const src = isObject(row.rawItem) ? row.rawItem : {};
    const id = typeof src.id === 'string' && src.id && !ids.has(src.id) ? src.id : `item-imp-${Date.now()}-${i}`;
    ids.add(id);
    if (row.ours) {
      // A restore keeps the record as it was saved: its time (so an old copy never looks newer
      // than a newer one elsewhere), notes, space, fields, attachments and history.
      const item = restoredItem(src, row, id);
      items.unshift(item);
      added.push(item);
      return;
    }
    const fields = { url: row.url, username: row.username, password: row.password, totp: row.totp };
    if (isObject(src.fields)) Object.assign(fields, src.fields);
    const item = {
      id,
      type: typeFromRecord(src),
      title: row.name || hostOfUrl(row.url) || '导入凭据',
      vault: normalizeSpaceId(src.vault) || filter || 'personal',
      isFavorite: !!(src.isFavorite || src.isFav),
      isDeleted: !!src.isDeleted,
      updatedAt: src.updatedAt || localDisplayTime(),
      tags: Array.isArray(src.tags) ? src.tags : [],
      customFields: Array.isArray(src.customFields) ? src.customFields : [],
      passwordHistory: C.normalizePasswordHistory ? C.normalizePasswordHistory(src.passwordHistory, 3) : [],
      fields,
      notes: row.note || '来自全平台备份导入',
    };
    if (Array.isArray(src.attachments)) item.attachments = src.attachments;
    items.unshift(item);
    added.push(item);
  });
  // Spaces the imported items name but this vault lacks come back as placeholders.
  if (C.recoverOrphanSpaces) {
    const { list, added: spaces } = C.recoverOrphanSpaces(state.customVaults || [], items, state.desktopSpacesDeleted || {});
    if (spaces.length) state.customVaults = list;
  }
  state.selectedItemId = added[0].id;
  let absorbed = 0;
  const absorb = autoAbsorbDesktopIdentities;
  if (absorb) {
    try {
      const r = absorb(added, { silent: true });
      absorbed = (r && r.added) || 0;
    } catch (err) {
      console.warn('identity absorption failed', err && err.message);
    }
  }
  closeImportModal();
  links.markDesktopOnboarding('import');
  await persistVaultItemsToExeDir();
  changed('items', 'spaces');
  showAppNotice({
    title: '凭据导入完成',
    mainText: `成功导入 ${added.length} 个密码凭据条目${absorbed ? `，并自动提取归类了 ${absorbed} 项常用邮箱/手机号/账号` : ''}！已加密归档至您的本地保管库。`,
  });
  return added.length;
}

function installDropZone() {
  document.addEventListener('dragover', (e) => {
    const zone = e.target instanceof Element && e.target.closest('#importDropZone');
    if (!zone) return;
    e.preventDefault();
    zone.classList.add('ring-2', 'ring-emerald-400');
  });
  document.addEventListener('dragleave', (e) => {
    const zone = e.target instanceof Element && e.target.closest('#importDropZone');
    if (zone) zone.classList.remove('ring-2', 'ring-emerald-400');
  });
  document.addEventListener('drop', (e) => {
    const zone = e.target instanceof Element && e.target.closest('#importDropZone');
    if (!zone) return;
    e.preventDefault();
    zone.classList.remove('ring-2', 'ring-emerald-400');
    const file = e.dataTransfer && e.dataTransfer.files && e.dataTransfer.files[0];
    if (file) handleImportFile(file);
  });
}

export function init() {
  // A lock drops what this feature holds and closes its dialogs.
  onLock(() => discardImportReview());
  expose({
    openImportModal, closeImportModal, executeCsvImport, handleImportFile, processImportText,
    renderImportReview, setImportSkipDuplicates, setImportSelectAll, setImportRevealPasswords,
  });
  registerActions({
    openImportModal: () => openImportModal(),
    closeImportModal: () => closeImportModal(),
    executeCsvImport: () => executeCsvImport(),
    importChooseFile: () => document.getElementById('importFileInput')?.click(),
    // The input is emptied at once: a file picker reports only a choice that changes its value,
    // so choosing the same file again (after a wrong pass phrase, say) would do nothing.
    importFileChosen: (el) => {
      const file = el.files && el.files[0];
      el.value = '';
      return handleImportFile(file);
    },
    importToggleSkipDup: (el) => setImportSkipDuplicates(el.checked),
    importToggleSelectAll: (el) => setImportSelectAll(el.checked),
    importToggleReveal: (el) => setImportRevealPasswords(el.checked),
    importRowToggle: (el) => {
      const row = imp.rows.find((r) => String(r.idx) === el.dataset.idx);
      if (row && rowSelectable(row)) row.selected = el.checked;
      renderImportCounts();
    },
  });
  if (typeof document !== 'undefined') installDropZone();
}

