// @ts-check
// The short status line at the foot of the window. It lives with the app layer because the
// shared layers report through it too (a failed save, a feature that is not there).
import { byId } from './dom.js';

const TOAST_MS = 2400;
let toastTimer = null;

export function showToast(message) {
  let el = byId('appToast');
  if (!el) {
    el = document.createElement('div');
    el.id = 'appToast';
    el.className = 'ql-toast';
    el.setAttribute('role', 'status');
    document.body.appendChild(el);
  }
  el.textContent = message === null || message === undefined ? '' : String(message);
  el.classList.add('ql-toast-show');
  clearTimeout(toastTimer);
  toastTimer = setTimeout(() => el.classList.remove('ql-toast-show'), TOAST_MS);
}
