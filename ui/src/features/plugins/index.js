// The plugin market dialog, the tools workbench and the install / import / uninstall flows.
import { expose } from '../../app/expose.js';
import { registerActions } from '../../app/actions.js';
import { state } from '../../app/state.js';
import { invokeHost, isDesktopHost } from '../../app/host.js';
import { byId, escapeHtml, escapeAttr, renderLucideIcons } from '../../app/dom.js';
import { showToast } from '../../app/toast.js';
import { showAppConfirm } from '../../app/dialogs.js';
import { copyToClipboard } from '../clipboard/index.js';
import { openNewItemModal } from '../editor/index.js';
import { setAppMode } from '../../app/view.js';
import { offerDownload } from '../../app/util.js';
import { refreshToolFrameThemes } from '../../../../plugins/kit/sandbox-host.js';
import { PLUGIN_CATALOG, PLUGIN_CATEGORIES } from '@generated/plugin-catalog.js';
import {
  registry, isRegistered, QuilletRegisterPlugin, listStoredPackages, removeStoredPackage,
  loadPluginPackage, registerDormant, installPackObject, fetchSigned, fetchText, packageUrl, packUrl, catalogUrl,
  websiteUrl, isSignedText, isTrustedStoredText, STORED_REFUSED, setSandboxHandlers, keepToolStore, dropToolStore,
} from './runtime.js';

const g = /** @type {any} */ (globalThis);
let catalog = PLUGIN_CATALOG.slice();
const installing = new Set();
const market = { mode: 'all', cat: 'all', keyword: '' };
const bench = { openId: '', keyword: '' };

const catalogRow = (id) => catalog.find((r) => r && r.id === id) || null;
const installedIds = () => {
  const ids = Object.keys(registry());
  const order = new Map(catalog.map((r, i) => [r.id, i]));
  return ids.sort((a, b) => (order.has(a) ? order.get(a) : 1e9) - (order.has(b) ? order.get(b) : 1e9));
};
function pluginInfo(id) {
  const def = registry()[id] || {};
  const row = catalogRow(id) || {};
  return {
    id,
    name: def.name || row.name || id,
    icon: def.icon || row.icon || '🧩',
    category: def.category || row.cat || '插件扩展',
    desc: def.desc || row.desc || '',
  };
}

// ---- badges and the header ---------------------------------------------------------------

export function refreshPluginBadges() {
  const n = Object.keys(registry()).length;
  const badge = byId('pluginMarketCountBadge');
  if (badge) {
    badge.textContent = String(n);
    badge.classList.toggle('hidden', n === 0);
  }
  const tools = byId('btnModeTools');
  if (tools) tools.classList.toggle('hidden', n === 0 && state.currentAppMode !== 'tools');
  const dlg = byId('pluginMarketInstalledBadge');
  if (dlg) dlg.textContent = `已安装 ${n} / ${catalog.length}`;
  const modes = { all: `全部 (${catalog.length})`, installed: `已安装 (${n})`, available: '未安装' };
  for (const [m, text] of Object.entries(modes)) {
    const b = document.querySelector(`[data-plugin-mode="${m}"]`);
    if (b) {
      b.textContent = text;
      b.classList.toggle('ql-btn-primary', market.mode === m);
      b.classList.toggle('ql-btn-ghost', market.mode !== m);
    }
  }
}

// ---- market dialog -------------------------------------------------------------------------

function categories() {
  return PLUGIN_CATEGORIES.length ? PLUGIN_CATEGORIES : [{ id: 'all', label: '全部分类' }];
}

function renderMarketCategories() {
  const bar = byId('pluginMarketCats');
  if (!bar) return;
  bar.innerHTML = categories().map((c) => {
    const count = c.id === 'all' ? catalog.length : catalog.filter((r) => r.cat_id === c.id).length;
    const on = market.cat === c.id;
    return `<button type="button" class="ql-btn ${on ? 'ql-btn-primary' : 'ql-btn-ghost'} text-xs" data-action="pluginMarketCategory" data-plugin-cat="${escapeAttr(c.id)}">${escapeHtml(c.label)} (${count})</button>`;
  }).join('');
}

function marketRows() {
  const kw = market.keyword.trim().toLowerCase();
  return catalog.filter((r) => {
    if (!r || !r.id) return false;
    const inst = isRegistered(r.id);
    if (market.mode === 'installed' && !inst) return false;
    if (market.mode === 'available' && inst) return false;
    if (market.cat !== 'all' && r.cat_id !== market.cat) return false;
    if (kw && ![r.name, r.id, r.cat, r.desc].join(' ').toLowerCase().includes(kw)) return false;
    return true;
  });
}

function cardHtml(r) {
  const id = escapeAttr(r.id);
  let actions;
  if (isRegistered(r.id)) {
    actions = `<span class="text-[11px] font-semibold text-emerald-600">已安装</span>
      <button type="button" class="ql-btn ql-btn-primary text-xs" data-action="openInstalledPlugin" data-plugin-id="${id}">▶ 打开使用</button>
      <button type="button" class="ql-btn ql-btn-ghost text-xs" data-action="uninstallPlugin" data-plugin-id="${id}">卸载</button>`;
  } else if (installing.has(r.id)) {
    actions = '<button type="button" class="ql-btn ql-btn-ghost text-xs" disabled>⏳ 安装中...</button>';
  } else {
    actions = `<button type="button" class="ql-btn ql-btn-primary text-xs" data-action="installPluginOnline" data-plugin-id="${id}">⬇️ 在线安装</button>`;
  }
  return `<div class="ql-plugin-card rounded-xl border border-[color:var(--border-subtle)] bg-[var(--bg-card)] p-3 flex flex-col gap-1.5" data-plugin-card="${id}">
    <div class="flex items-center gap-2"><span class="text-xl">${escapeHtml(r.icon || '🧩')}</span>
      <div class="min-w-0"><div class="text-sm font-semibold truncate">${escapeHtml(r.name)}</div>
      <div class="text-[11px] text-[var(--text-muted)]">${escapeHtml(r.cat || '')}</div></div></div>
    <p class="text-xs text-[var(--text-secondary)] line-clamp-2">${escapeHtml(r.desc || '')}</p>
    <div class="text-[10px] text-[var(--text-muted)] font-mono">${escapeHtml(r.id)} · ${escapeHtml(r.sizeLabel || '')}</div>
    <div class="flex items-center gap-2 mt-auto">${actions}</div>
  </div>`;
}

export function renderPluginMarketGrid() {
  const grid = byId('pluginMarketGrid');
  if (!grid) return;
  const rows = marketRows();
  grid.innerHTML = rows.length ? rows.map(cardHtml).join('')
    : '<p class="col-span-full text-center text-sm text-[var(--text-muted)] py-10">未找到匹配的扩展插件，可尝试清空关键词或切换分类。</p>';
  refreshPluginBadges();
}

function redrawMarket() {
  renderMarketCategories();
  renderPluginMarketGrid();
}

async function refreshRemoteCatalog() {
  try {
    const data = JSON.parse(await fetchText(catalogUrl()));
    if (data && typeof data === 'object' && Array.isArray(data.plugins) && data.plugins.length) {
      // Rows are only shown; nothing is ever fetched from an address they contain.
      catalog = data.plugins.filter((r) => r && typeof r === 'object' && typeof r.id === 'string');
      g.QUILLET_PLUGIN_CATALOG = catalog;
      redrawMarket();
    }
  } catch { /* offline: the built-in catalogue stays */ }
}

export function openPluginMarketplaceModal(search) {
  const modal = byId('pluginMarketModal');
  if (!modal) return;
  const input = /** @type {HTMLInputElement|null} */ (byId('pluginMarketSearch'));
  if (typeof search === 'string') {
    market.keyword = search;
    if (input) input.value = search;
    // Opened to show one plugin (quick search, an uninstalled tool): filters left from an
    // earlier visit must not hide it.
    if (search.trim()) {
      market.mode = 'all';
      market.cat = 'all';
    }
  }
  modal.classList.remove('hidden');
  modal.classList.add('flex');
  redrawMarket();
  renderLucideIcons(modal);
  refreshRemoteCatalog();
}

export function closePluginMarketplaceModal() {
  const modal = byId('pluginMarketModal');
  modal?.classList.add('hidden');
  modal?.classList.remove('flex');
}

function afterInstallChange() {
  redrawMarket();
  if (state.currentAppMode === 'tools') renderInstalledPluginsWorkbench();
}

// ---- installing ----------------------------------------------------------------------------

export async function installPluginOnline(id) {
  if (!id || installing.has(id)) return;
  installing.add(id);
  renderPluginMarketGrid();
  try {
    const { text, data } = await fetchSigned(packageUrl(id));
    if (!data || data.id !== id) throw new Error(`插件包与所选插件不符: ${id}`);
    const def = await loadPluginPackage(data, text, true);
    showToast(`✅ 已成功安装并启用插件: ${def.name || catalogRow(id)?.name || id}`);
  } catch (e) {
    showToast(`❌ 在线安装失败: ${e?.message || e}（可尝试从官网下载后导入）`);
  } finally {
    installing.delete(id);
    afterInstallChange();
  }
}

export async function installAllPluginsOnline() {
  const btn = /** @type {HTMLButtonElement|null} */ (byId('btnPluginInstallAll'));
  if (btn) {
    btn.disabled = true;
    btn.textContent = '⏳ 正在下载安装合集包...';
  }
  try {
    const { text, data } = await fetchSigned(packUrl());
    const n = await installPackObject(data, text);
    showToast(`🎉 已一键安装全部 ${n} 款官方扩展插件！`);
  } catch (e) {
    showToast(`❌ 批量在线安装失败: ${e?.message || e}`);
  } finally {
    if (btn) {
      btn.disabled = false;
      btn.textContent = '一键在线安装全部';
    }
    afterInstallChange();
  }
}

// A file without the centre's signature runs only after the user says so.
async function acceptUnsigned(name) {
  return showAppConfirm({
    title: '未签名的插件文件',
    message: `「${escapeHtml(name)}」没有有效的官方签名，无法确认来源，也可能已被篡改。<br>继续安装后，它的代码将在隔离的沙箱中运行（不能读取保险库，也不能联网），但它显示的内容和生成的结果无人担保。确定仍要安装吗？`,
    confirmText: '仍然安装',
    isDanger: true,
  });
}

export async function importPluginFiles(files) {
  let total = 0;
  for (const file of Array.from(files || [])) {
    try {
      const text = await file.text();
      const signedText = await isSignedText(text);
      if (!signedText && !(await acceptUnsigned(file.name))) {
        showToast(`已取消导入 ${file.name}`);
        continue;
      }
      let data;
      try {
        data = JSON.parse(text);
      } catch {
        throw new Error('不是有效的Tessik插件包 (.qlplugin.json)');
      }
      total += await installPackObject(data, text, !signedText);
    } catch (e) {
      total += Number(e?.loaded) || 0;
      showToast(`❌ 导入 ${file.name} 失败: ${e?.message || e}`);
    } finally {
      afterInstallChange();
    }
  }
  if (total > 0) showToast(`✅ 成功导入并激活 ${total} 个插件扩展！`);
  return total;
}

export function uninstallPlugin(id) {
  if (!id) return Promise.resolve();
  const name = pluginInfo(id).name;
  return removeStoredPackage(id).then(() => {
    delete registry()[id];
    dropToolStore(id);
    if (bench.openId === id) {
      bench.openId = '';
      const body = byId('pluginWorkbenchBody');
      if (body) body.innerHTML = '';
    }
    afterInstallChange();
    refreshPluginBadges();
    showToast(`🗑️ 已卸载插件: ${name || id}`);
  });
}

export async function openPluginWebsite() {
  const url = websiteUrl();
  if (isDesktopHost()) {
    // Only the host opens addresses inside the desktop program; what it refuses stays closed.
    try {
      await invokeHost('open_external_url', { url });
    } catch (e) {
      showToast(`⚠️ ${String(e && e.message ? e.message : e)}`);
    }
    return;
  }
  window.open(url, '_blank', 'noopener');
}

// ---- start-up ------------------------------------------------------------------------------

// Stored packages are checked again before they run: the plugin folder is a plain folder on
// disk, and a package changed there must not run with the vault's rights.
export async function loadInstalledPlugins() {
  const texts = await listStoredPackages();
  for (const raw of texts) {
    try {
      if (!(await isTrustedStoredText(raw))) throw new Error(STORED_REFUSED);
      // Only the listing is needed now; a tool's code runs when it is first opened.
      const pkg = JSON.parse(raw);
      const row = pkg && typeof pkg === 'object' ? catalogRow(String(pkg.id)) : null;
      registerDormant(pkg, row ? { name: row.name, icon: row.icon, category: row.cat, desc: row.desc } : null);
    } catch (e) {
      console.warn('[Quillet Plugin Boot] 跳过损坏插件:', e?.message || e);
    }
  }
  refreshPluginBadges();
  if (state.currentAppMode === 'tools') renderInstalledPluginsWorkbench();
}

// ---- workbench -----------------------------------------------------------------------------

function ensureWorkbenchFrame() {
  const host = byId('toolsWorkspace');
  if (!host) return null;
  if (!byId('pluginWorkbench')) {
    host.innerHTML = `<div id="pluginWorkbench" class="flex h-full min-h-0">
      <aside class="w-64 shrink-0 border-r border-[var(--border-color,#e2e8f0)] flex flex-col min-h-0">
        <div class="p-3"><input id="pluginWorkbenchSearch" type="search" class="ql-input w-full text-xs" placeholder="搜索已装插件..." data-input-action="pluginWorkbenchSearch"></div>
        <nav id="pluginWorkbenchList" class="flex-1 overflow-y-auto px-2 pb-3"></nav>
      </aside>
      <section id="pluginWorkbenchPanel" class="flex-1 min-w-0 flex flex-col min-h-0"></section>
    </div>`;
  }
  return host;
}

function renderWorkbenchList() {
  const list = byId('pluginWorkbenchList');
  if (!list) return;
  const ids = installedIds();
  const kw = bench.keyword.trim().toLowerCase();
  const shown = ids.filter((id) => {
    const p = pluginInfo(id);
    return !kw || [p.name, p.id, p.category, p.desc].join(' ').toLowerCase().includes(kw);
  });
  if (!ids.length) list.innerHTML = '<p class="text-xs text-[var(--text-muted)] p-2">暂未安装任何插件</p>';
  else if (!shown.length) list.innerHTML = '<p class="text-xs text-[var(--text-muted)] p-2">没有匹配的已装插件</p>';
  else {
    list.innerHTML = shown.map((id) => {
      const p = pluginInfo(id);
      const on = id === bench.openId;
      return `<button type="button" class="w-full text-left flex items-center gap-2 rounded-lg px-2 py-1.5 text-sm ${on ? 'bg-[var(--accent-soft)] font-semibold' : ''}" data-action="openInstalledPlugin" data-plugin-id="${escapeAttr(id)}"><span>${escapeHtml(p.icon)}</span><span class="truncate">${escapeHtml(p.name)}</span></button>`;
    }).join('');
  }
}

function renderEmptyPanel() {
  const panel = byId('pluginWorkbenchPanel');
  if (!panel) return;
  panel.innerHTML = `<div id="pluginWorkbenchEmpty" class="m-auto text-center p-8">
    <div class="text-4xl mb-3">🧩</div>
    <p class="text-sm text-[var(--text-secondary)] mb-4">暂未安装任何插件</p>
    <div class="flex gap-2 justify-center">
      <button type="button" class="ql-btn ql-btn-primary" data-action="openPluginMarketplaceModal">🧩 打开插件市场</button>
      <button type="button" class="ql-btn ql-btn-ghost" data-action="pickPluginFiles">📂 导入本地插件</button>
    </div></div>`;
}

function drawPlugin(id) {
  const panel = byId('pluginWorkbenchPanel');
  const def = registry()[id];
  if (!panel || !def) return;
  bench.openId = id;
  const p = pluginInfo(id);
  panel.innerHTML = `<div class="flex items-start gap-3 p-4 border-b border-[var(--border-color,#e2e8f0)]">
      <span class="text-2xl">${escapeHtml(p.icon)}</span>
      <div class="flex-1 min-w-0"><div class="flex items-center gap-2"><h2 id="pluginWorkbenchTitle" class="text-base font-semibold">${escapeHtml(p.name)}</h2>
        <span class="text-[11px] rounded-full px-2 py-0.5 bg-[var(--accent-soft)]">${escapeHtml(p.category)}</span></div>
        <p class="text-xs text-[var(--text-secondary)] mt-0.5">${escapeHtml(p.desc)}</p></div>
      <button type="button" class="ql-btn ql-btn-ghost text-xs" data-action="uninstallPlugin" data-plugin-id="${escapeAttr(id)}">卸载插件</button>
      <button type="button" class="ql-btn ql-btn-ghost text-xs" data-action="setAppModeVault">返回保险库</button>
    </div>
    <div id="pluginWorkbenchBody" class="flex-1 overflow-auto p-4" data-plugin-open="${escapeAttr(id)}"></div>`;
  const body = byId('pluginWorkbenchBody');
  try {
    def.render(body);
  } catch (e) {
    if (body) body.innerHTML = `<p class="text-sm text-rose-600">插件运行出错: ${escapeHtml(e?.message || e)}</p>`;
  }
  renderWorkbenchList();
}

export function renderInstalledPluginsWorkbench() {
  if (!ensureWorkbenchFrame()) return;
  renderWorkbenchList();
  const ids = installedIds();
  const target = bench.openId && isRegistered(bench.openId) ? bench.openId : ids[0];
  if (target) {
    if (target !== bench.openId || !byId('pluginWorkbenchBody')) drawPlugin(target);
  } else {
    bench.openId = '';
    renderEmptyPanel();
  }
  refreshPluginBadges();
}

export function openInstalledPlugin(id) {
  if (!id || !isRegistered(id)) {
    showToast('该插件尚未安装，请先在插件市场安装或导入');
    openPluginMarketplaceModal(id || '');
    return;
  }
  closePluginMarketplaceModal();
  if (state.currentAppMode !== 'tools') {
    bench.openId = id;
    byId('pluginWorkbenchBody')?.remove();
    setAppMode('tools');
  } else {
    ensureWorkbenchFrame();
    drawPlugin(id);
  }
}

// ---- globals offered to plugins --------------------------------------------------------------

// Tool result categories name the page's item types (the type catalogue's own ids).
const SAVE_TYPES = { api: 'api-credential', server: 'server', db: 'database', web: 'login', note: 'secure-note', notes: 'secure-note' };

export async function __qlHostSaveToVault(title, category, value) {
  const text = value == null ? '' : String(value);
  // A refused copy leaves its own message on screen; nothing below may claim the copy.
  const copied = await copyToClipboard(text, false, null, true);
  if (!state.desktopVaultUnlocked) {
    if (copied) showToast('📋 结果已复制到剪贴板（解锁保险库后可直接保存为凭据）');
    return;
  }
  setAppMode('vault');
  openNewItemModal(SAVE_TYPES[String(category)] || 'secure-note');
  const t = /** @type {HTMLInputElement|null} */ (byId('newItemTitle'));
  const n = /** @type {HTMLTextAreaElement|null} */ (byId('newItemNotes'));
  if (t) t.value = title == null ? '' : String(title);
  if (n) n.value = text;
  if (copied) showToast('💾 已复制并将结果填入新建凭据表单');
}

// ---- what a sandboxed tool may ask of the page ------------------------------------------------

// A download name from a tool: a plain file name, never a path.
function toolFileName(name) {
  const n = String(name || '').replace(/[\u0000-\u001f\u007f/\\:*?"<>|]+/g, '_').replace(/^[.\s]+/, '').slice(0, 120);
  return n || 'download';
}

// One confirmation at a time per tool: a tool cannot queue up requests behind the user's back.
const saveAsking = new Set();

/** A tool asks to save one generated value into the vault: the user decides, naming the tool. */
export async function confirmToolSave(def, title, category, value) {
  const id = String(def?.id || '');
  if (!value || saveAsking.has(id)) return false;
  saveAsking.add(id);
  try {
    const name = pluginInfo(id).name || id;
    const ok = await showAppConfirm({
      title: '插件请求存入保险库',
      message: `插件「${escapeHtml(name)}」想把它生成的一个值（${value.length} 个字符）存入保险库，标题为「${escapeHtml(title || '未命名')}」。<br>允许后会打开新建凭据表单，由你确认保存。`,
      confirmText: '允许存入',
    });
    if (!ok) {
      showToast(`已拒绝插件「${name}」存入保险库`);
      return false;
    }
    await __qlHostSaveToVault(title, category, value);
    return true;
  } finally {
    saveAsking.delete(id);
  }
}

function toolHandlers(def) {
  return {
    toast: (text) => showToast(text),
    copy: (text, sensitive) => { copyToClipboard(text, sensitive); },
    download: (name, mime, bytes) => {
      const file = toolFileName(name);
      if (offerDownload(file, new Blob([bytes], { type: mime || 'application/octet-stream' }))) announceToolDownload(file);
    },
    save: (title, category, value) => { confirmToolSave(def, title, category, value); },
    error: (text) => console.warn(`[Quillet Plugin] ${def.id}:`, text),
    store: (data) => keepToolStore(def.id, data),
  };
}

// Escape closes the market, unless an in-page dialog is open above it (that one goes first).
function onMarketKeydown(e) {
  if (e.key !== 'Escape' || e.isComposing) return;
  const modal = byId('pluginMarketModal');
  if (!modal || modal.classList.contains('hidden')) return;
  if (document.querySelector('#appConfirmModal:not(.hidden), #appPromptModal:not(.hidden), #appNoticeModal:not(.hidden)')) return;
  e.preventDefault();
  closePluginMarketplaceModal();
}

// A tool's download goes into the download folder without a word from the web view: the page
// says where it went.
function announceToolDownload(name) {
  if (!isDesktopHost()) return;
  invokeHost('get_system_download_dir', {})
    .then((dir) => showToast(`📥 已下载「${name}」，保存在 ${dir}`))
    .catch(() => showToast(`📥 已下载「${name}」到下载文件夹`));
}

export function init() {
  document.addEventListener('keydown', onMarketKeydown);
  registry();
  setSandboxHandlers(toolHandlers);
  // Tool frames follow the page's theme.
  new MutationObserver(() => refreshToolFrameThemes()).observe(document.documentElement, { attributes: true, attributeFilter: ['data-theme', 'class'] });
  g.QUILLET_PLUGIN_CATALOG = catalog;
  expose({
    QuilletRegisterPlugin, __QUILLET_PLUGIN_CATS__: PLUGIN_CATEGORIES, __qlHostSaveToVault,
    switchMainTool: openInstalledPlugin, openInstalledPlugin, openPluginMarketplaceModal,
    closePluginMarketplaceModal, loadInstalledPlugins, renderInstalledPluginsWorkbench,
    installPluginOnline, installAllPluginsOnline, importPluginFiles, uninstallPlugin,
    refreshPluginBadges,
  });
  registerActions({
    openPluginMarketplaceModal: () => openPluginMarketplaceModal(),
    closePluginMarketplaceModal: () => closePluginMarketplaceModal(),
    pluginMarketMode: (el) => { market.mode = el.dataset.pluginMode || 'all'; renderPluginMarketGrid(); },
    pluginMarketCategory: (el) => { market.cat = el.dataset.pluginCat || 'all'; redrawMarket(); },
    pluginMarketSearch: (el) => { market.keyword = el.value || ''; renderPluginMarketGrid(); },
    installPluginOnline: (el) => installPluginOnline(el.dataset.pluginId),
    installAllPluginsOnline: () => installAllPluginsOnline(),
    openInstalledPlugin: (el) => openInstalledPlugin(el.dataset.pluginId),
    uninstallPlugin: (el) => uninstallPlugin(el.dataset.pluginId),
    openPluginWebsite: () => openPluginWebsite(),
    pickPluginFiles: () => byId('pluginImportInput')?.click(),
    pluginImportChosen: (el) => {
      const files = Array.from(el.files || []);
      el.value = '';
      importPluginFiles(files);
    },
    pluginWorkbenchSearch: (el) => { bench.keyword = el.value || ''; renderWorkbenchList(); },
  });
}
