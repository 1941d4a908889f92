// The attachments card of the detail pane: list, add (choose or drop), save to downloads,
// delete. Attachments live inside the item, so every change is one encrypted save.
import { expose } from '../../app/expose.js';
import { links } from '../../app/links.js';
import { showToast } from '../../app/toast.js';
import { registerActions } from '../../app/actions.js';
import { state } from '../../app/state.js';
import { escapeHtml, escapeAttr } from '../../app/dom.js';
import { invokeHost, isDesktopHost } from '../../app/host.js';
import { showAppConfirm } from '../../app/dialogs.js';
import { core, errorText, offerDownload } from '../../app/util.js';
import { persistVaultItemsToExeDir } from '../../vault/save-queue.js';
import { noteItemsChanged, untilItemsChange, onLock } from '../../app/notify.js';

const IMAGE_MIMES = ['image/png', 'image/jpeg', 'image/jpg', 'image/gif', 'image/webp'];

function findItem(itemId) {
  return (state.vaultItems || []).find((i) => i && i.id === itemId) || null;
}

// The desktop counts attachments of items outside the trash only.
function liveItems() {
  return (state.vaultItems || []).filter((i) => i && !i.isDeleted);
}

function extBadge(name) {
  const s = String(name || '');
  const dot = s.lastIndexOf('.');
  const ext = dot > 0 && dot < s.length - 1 ? s.slice(dot + 1).slice(0, 4).toUpperCase() : '';
  return ext || '文件';
}

// The vault's total is shown on every selection; it is summed again only after a change.
const totalBytes = untilItemsChange(() => core().vaultAttachmentBytes(liveItems()));
const usedBytes = () => totalBytes(state.vaultItems || []);

export function renderDesktopAttachmentsCard(item) {
  if (!item || item.isDeleted) return '';
  const C = core();
  const list = C.attachmentList(item);
  const used = C.formatBytes(usedBytes());
  const limit = C.formatBytes(C.ATTACHMENT_MAX_TOTAL);
  const id = escapeAttr(item.id);
  const rows = list.map((a) => {
    const mime = String(a.mime || '').toLowerCase();
    const thumb = IMAGE_MIMES.includes(mime) && /^[A-Za-z0-9+/=]*$/.test(a.data)
      ? `<img src="data:${escapeAttr(mime)};base64,${a.data}" alt="" class="w-9 h-9 rounded-lg object-cover border border-slate-200">`
      : `<span class="w-9 h-9 rounded-lg bg-slate-100 text-slate-500 text-[10px] font-bold flex items-center justify-center">${escapeHtml(extBadge(a.name))}</span>`;
    return `<div class="flex items-center gap-2 py-1.5" data-attachment-id="${escapeAttr(a.id)}">${thumb}`
      + `<div class="flex-1 min-w-0"><div class="text-xs font-semibold text-slate-800 truncate" title="${escapeAttr(a.name)}">${escapeHtml(a.name)}</div>`
      + `<div class="text-[10px] text-slate-500">${escapeHtml(C.formatBytes(a.size))} · ${escapeHtml(String(a.addedAt || '').slice(0, 10))}</div></div>`
      + (isDesktopHost() ? `<button type="button" class="px-2 py-1 rounded-lg text-[11px] text-sky-700 hover:bg-sky-50" data-action="openDesktopAttachment" data-item-id="${id}" data-att-id="${escapeAttr(a.id)}">打开</button>` : '')
      + `<button type="button" class="px-2 py-1 rounded-lg text-[11px] text-sky-700 hover:bg-sky-50" data-action="saveDesktopAttachment" data-item-id="${id}" data-att-id="${escapeAttr(a.id)}">保存到下载</button>`
      + `<button type="button" class="px-2 py-1 rounded-lg text-[11px] text-rose-600 hover:bg-rose-50" data-action="removeDesktopAttachment" data-item-id="${id}" data-att-id="${escapeAttr(a.id)}">删除</button></div>`;
  }).join('');
  const empty = `<p class="text-[11px] text-slate-500 leading-relaxed">把证件照、密钥文件、恢复码等拖到这里，或点「添加附件」。单个不超过 ${escapeHtml(C.formatBytes(C.ATTACHMENT_MAX_FILE))}，和密码一起加密保存、一起同步。</p>`;
  return `<div class="ql-attachments-card rounded-xl border border-slate-200 p-3 mt-3" data-attachment-drop="${id}">`
    + `<div class="flex items-center gap-2 mb-1"><i data-lucide="paperclip" class="w-4 h-4 text-slate-500"></i>`
    + `<span class="text-xs font-bold text-slate-700">附件${list.length ? ` (${list.length})` : ''}</span>`
    + `<span class="text-[10px] text-slate-400">全库已用 ${escapeHtml(used)} / ${escapeHtml(limit)}</span>`
    + `<button type="button" class="ml-auto px-2 py-1 rounded-lg bg-slate-800 hover:bg-slate-900 text-white text-[11px] font-semibold" data-action="chooseDesktopAttachments" data-item-id="${id}">添加附件</button>`
    + `<input type="file" multiple class="hidden" data-attachment-input="${id}" data-change-action="desktopAttachmentFilesChosen" data-item-id="${id}"></div>`
    + (list.length ? `<div class="divide-y divide-slate-100">${rows}</div>` : empty)
    + '</div>';
}

function readBytes(file) {
  if (typeof file.arrayBuffer === 'function') return file.arrayBuffer().then((b) => new Uint8Array(b));
  return new Promise((resolve, reject) => {
    const r = new FileReader();
    r.onload = () => resolve(new Uint8Array(r.result));
    r.onerror = () => reject(r.error || new Error('读取文件失败'));
    r.readAsArrayBuffer(file);
  });
}

function redraw() {
  noteItemsChanged();
  links.renderDetailPane();
}

export async function addDesktopAttachments(itemId, files) {
  const item = findItem(itemId);
  if (!item || item.isDeleted) return 0;
  const C = core();
  let added = 0;
  for (const file of Array.from(files || [])) {
    const name = file && file.name ? String(file.name) : 'attachment';
    const reason = C.checkAttachmentAdd(liveItems(), file ? file.size : 0);
    if (reason) {
      showToast(`「${name}」没有添加：${reason}`);
      continue;
    }
    try {
      const bytes = await readBytes(file);
      const att = await C.makeAttachment(name, file.type, bytes);
      // Valid entries only: a malformed one left by another client is dropped on this save.
      item.attachments = [...C.attachmentList(item), att];
      added += 1;
    } catch (err) {
      showToast(`「${name}」没有添加：${errorText(err)}`);
    }
  }
  if (added) {
    await persistVaultItemsToExeDir();
    redraw();
    showToast(`📎 已加密保存 ${added} 个附件`);
  }
  return added;
}

export async function saveDesktopAttachment(itemId, attId) {
  const item = findItem(itemId);
  const att = item && core().attachmentList(item).find((a) => a.id === attId);
  if (!att) return null;
  try {
    if (isDesktopHost()) {
      const path = await invokeHost('save_attachment_file', { filename: att.name, dataBase64: att.data });
      showToast(`📥 已保存到 ${path}（这是解密后的原文件，用完请删掉）`);
      return path;
    }
    const bytes = core().attachmentBytes(att);
    offerDownload(att.name, new Blob([bytes], { type: att.mime || 'application/octet-stream' }));
    return att.name;
  } catch (err) {
    showToast(`保存附件失败：${errorText(err)}`);
    return null;
  }
}

// Opens an attachment with the system's default program: the host decrypts it into a private
// folder of the data directory, which it empties when the vault locks and when it exits.
export async function openDesktopAttachment(itemId, attId) {
  const item = findItem(itemId);
  const att = item && core().attachmentList(item).find((a) => a.id === attId);
  if (!att || !isDesktopHost()) return null;
  try {
    const path = await invokeHost('open_attachment_file', { filename: att.name, dataBase64: att.data });
    showToast(`📂 已用默认程序打开「${att.name}」（解密的副本在锁定或退出时删除）`);
    return path;
  } catch (err) {
    showToast(`打开附件失败：${errorText(err)}`);
    return null;
  }
}

export async function removeDesktopAttachment(itemId, attId) {
  const item = findItem(itemId);
  const att = item && core().attachmentList(item).find((a) => a.id === attId);
  if (!att) return false;
  const ok = await showAppConfirm({
    title: '删除附件',
    subtitle: att.name,
    message: '删除后，其他设备同步时也会删除这个附件。',
    confirmText: '删除',
    isDanger: true,
  });
  if (!ok) return false;
  const current = findItem(itemId);
  if (!current) return false;
  current.attachments = core().attachmentList(current).filter((a) => a.id !== attId);
  await persistVaultItemsToExeDir();
  redraw();
  showToast('附件已删除');
  return true;
}

function installDropTarget() {
  const zoneOf = (e) => (e.target instanceof Element ? e.target.closest('[data-attachment-drop]') : null);
  const hasFiles = (e) => e.dataTransfer && Array.from(e.dataTransfer.types || []).includes('Files');
  document.addEventListener('dragover', (e) => {
    const zone = zoneOf(e);
    if (!zone || !hasFiles(e)) return;
    e.preventDefault();
    zone.classList.add('ring-2', 'ring-sky-400', 'bg-sky-50');
  });
  document.addEventListener('dragleave', (e) => {
    const zone = zoneOf(e);
    if (zone && !zone.contains(e.relatedTarget)) zone.classList.remove('ring-2', 'ring-sky-400', 'bg-sky-50');
  });
  document.addEventListener('drop', (e) => {
    const zone = zoneOf(e);
    if (!zone) return;
    e.preventDefault();
    zone.classList.remove('ring-2', 'ring-sky-400', 'bg-sky-50');
    const files = e.dataTransfer && e.dataTransfer.files;
    if (files && files.length) addDesktopAttachments(zone.dataset.attachmentDrop, files);
  });
}

export function init() {
  expose({ renderDesktopAttachmentsCard, addDesktopAttachments, saveDesktopAttachment, openDesktopAttachment, removeDesktopAttachment });
  // Decrypted copies handed to other programs go with the lock.
  onLock(() => {
    if (isDesktopHost()) invokeHost('clear_opened_attachments').catch(() => {});
  });
  registerActions({
    chooseDesktopAttachments: (el) => {
      const card = el.closest('[data-attachment-drop]');
      const input = card && card.querySelector('input[data-attachment-input]');
      if (input) { input.value = ''; input.click(); }
    },
    desktopAttachmentFilesChosen: (el) => addDesktopAttachments(el.dataset.itemId, el.files),
    saveDesktopAttachment: (el) => saveDesktopAttachment(el.dataset.itemId, el.dataset.attId),
    openDesktopAttachment: (el) => openDesktopAttachment(el.dataset.itemId, el.dataset.attId),
    removeDesktopAttachment: (el) => removeDesktopAttachment(el.dataset.itemId, el.dataset.attId),
  });
  if (typeof document !== 'undefined') installDropTarget();
}
