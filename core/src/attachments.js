// Encrypted file attachments: stored inside the item, so they travel with the vault. The
// limits keep every sync upload and a web client's browser storage small.
import { newId, nowIso, isTombstone } from './document.js';
import { base64ToBytes, bytesToBase64, bytesToHex, toBytes } from './encoding.js';
import { subtle } from './webcrypto.js';

export const ATTACHMENT_MAX_FILE = 1048576;
export const ATTACHMENT_MAX_TOTAL = 2097152;

const isValid = (a) => a !== null && typeof a === 'object' && !Array.isArray(a)
  && typeof a.id === 'string' && typeof a.data === 'string';

export function attachmentList(item) {
  const list = item && Array.isArray(item.attachments) ? item.attachments : [];
  return list.filter(isValid);
}

export function vaultAttachmentBytes(items) {
  let total = 0;
  for (const item of items || []) {
    if (!item || isTombstone(item)) continue;
    for (const a of attachmentList(item)) {
      const n = typeof a.size === 'number' && Number.isFinite(a.size) ? a.size : 0;
      total += n;
    }
  }
  return total;
}

export function formatBytes(n) {
  const v = Number(n) || 0;
  if (v < 1024) return `${v} B`;
  if (v < 1048576) {
    const kb = v / 1024;
    return `${v < 10240 ? kb.toFixed(1) : Math.round(kb)} KB`;
  }
  return `${(v / 1048576).toFixed(1)} MB`;
}

// The size of a file over the single-file limit, rounded up: rounded to the nearest tenth, a
// file of 1 100 000 bytes read "1.0 MB" beside the limit's "1.0 MB".
function formatBytesAbove(n) {
  return `${(Math.ceil(n / 104857.6 - 1e-9) / 10).toFixed(1)} MB`;
}

export function checkAttachmentAdd(items, size) {
  const n = Number(size);
  if (!(n > 0)) return '文件是空的';
  if (n > ATTACHMENT_MAX_FILE) {
    return `单个附件不能超过 ${formatBytes(ATTACHMENT_MAX_FILE)}（这个文件 ${formatBytesAbove(n)}）`;
  }
  const used = vaultAttachmentBytes(items);
  if (used + n > ATTACHMENT_MAX_TOTAL) {
    return `所有附件加起来不能超过 ${formatBytes(ATTACHMENT_MAX_TOTAL)}，现在已用 ${formatBytes(used)}。附件会跟着保险箱一起同步，太大会拖慢每次同步`;
  }
  return '';
}

export async function makeAttachment(name, mime, bytes) {
  const data = toBytes(bytes);
  const digest = new Uint8Array(await subtle().digest('SHA-256', data));
  return {
    id: newId('att'),
    name: String(name || '').slice(0, 200) || 'attachment',
    mime: String(mime || '').slice(0, 100) || 'application/octet-stream',
    size: data.length,
    sha256: bytesToHex(digest),
    addedAt: nowIso(),
    data: bytesToBase64(data),
  };
}

export function attachmentBytes(att) {
  return base64ToBytes(att && typeof att.data === 'string' ? att.data : '');
}
