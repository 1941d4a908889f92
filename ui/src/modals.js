// In-page notice, confirmation, prompt and toast (never the web view's own boxes).
import { expose } from './expose.js';

export function showToast(message, kind) {
  console.info('[toast]', message, kind || '');
}
export async function showAppNotice(message, options = {}) {
  console.info('[notice]', message);
}
export async function showAppConfirm(message, options = {}) {
  return false;
}
export async function showAppPrompt(message, options = {}) {
  return null;
}

export function init() {
  expose({ showToast, showAppNotice, showAppConfirm, showAppPrompt });
}
