import { expose } from './expose.js';

const ESCAPES = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' };

export function escapeHtml(text) {
  if (text === null || text === undefined) return '';
  return String(text).replace(/[&<>"']/g, (c) => ESCAPES[c]);
}

export function escapeAttr(text) {
  return escapeHtml(text);
}

export function renderLucideIcons(root) {
  const lucide = globalThis.lucide;
  if (!lucide || typeof lucide.createIcons !== 'function') return;
  try {
    lucide.createIcons(root ? { root } : undefined);
  } catch {
    try { lucide.createIcons(); } catch { /* icons are decoration only */ }
  }
}

export function init() {
  expose({ escapeHtml, escapeAttr, renderLucideIcons });
}
