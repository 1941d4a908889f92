// @ts-check
// Small page utilities every feature uses: the vault core, error texts, time stamps and the
// web view's own download. Messages go through showToast (app/toast.js), their one home.
import { BUILD_SETTINGS } from '@generated/build-constants.js';

// The program's version, from the build settings (one source for host, page and tests).
export const APP_VERSION = String(BUILD_SETTINGS.VERSION || '');

export const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);

export function core() {
  return globalThis.QuilletCore || {};
}
export function errorText(err) {
  return (err && err.message) || String(err || '未知错误');
}

const pad = (n) => String(n).padStart(2, '0');
export function exportStamp(d = new Date()) {
  return `${d.getFullYear()}${pad(d.getMonth() + 1)}${pad(d.getDate())}_${pad(d.getHours())}${pad(d.getMinutes())}`;
}
export function exportDateStamp(d = new Date()) {
  return `${d.getFullYear()}${pad(d.getMonth() + 1)}${pad(d.getDate())}`;
}
export function localDisplayTime(d = new Date()) {
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())} ${pad(d.getHours())}:${pad(d.getMinutes())}`;
}

// The web view's own download; inside the desktop host it lands in the download folder.
export function offerDownload(filename, content, mime) {
  try {
    const blob = content instanceof Blob ? content : new Blob([content], { type: mime });
    const url = URL.createObjectURL(blob);
    const a = document.createElement('a');
    a.href = url;
    a.download = filename;
    // The page's own downloads tell the user themselves; a tool's are announced for it.
    a.dataset.qlOwnDownload = '1';
    a.style.display = 'none';
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(url), 60000);
    return true;
  } catch (err) {
    console.warn('download failed', errorText(err));
    return false;
  }
}

