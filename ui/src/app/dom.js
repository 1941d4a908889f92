// @ts-check
// Escaping, icon rendering and small DOM and time helpers every view uses.
import { expose } from './expose.js';

const ESCAPES = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' };

export function escapeHtml(text) {
  if (text === null || text === undefined) return '';
  return String(text).replace(/[&<>"']/g, (c) => ESCAPES[c]);
}

export function escapeAttr(text) {
  return escapeHtml(text);
}

// Icons are drawn per subtree when a view or dialog is shown; the page holds many hidden
// nodes, so the whole page is rendered only once in idle time.
export function renderLucideIcons(root) {
  const lucide = globalThis.lucide;
  if (!lucide || typeof lucide.createIcons !== 'function') return;
  try {
    lucide.createIcons(root && root.nodeType === 1 ? { root } : {});
  } catch {
    // An older icon build without the root option: draw the whole page instead.
    try { lucide.createIcons({}); } catch { /* icons are decoration only */ }
  }
}

/**
 * Runs `fn` once after the next frame is drawn, behind the tasks queued as that frame was drawn:
 * work the first view does not need waits for it. A hidden window draws no frames, so `ms`
 * after the current task ends it runs anyway. (Counted from the task's end: a long task, such as
 * an unlock on a slow machine, would otherwise find the time up before its own frame is drawn,
 * and the deferred work would run ahead of that frame.)
 * @param {() => void} fn
 * @param {number} [ms]
 */
export function afterNextFrame(fn, ms = 250) {
  let ran = false;
  const run = () => {
    if (ran) return;
    ran = true;
    fn();
  };
  if (typeof requestAnimationFrame === 'function') requestAnimationFrame(() => setTimeout(() => setTimeout(run, 0), 0));
  setTimeout(() => setTimeout(run, ms), 0);
}

export function byId(id) {
  return document.getElementById(id);
}

// Dialogs are flex boxes kept out of sight by the `hidden` class; shown with their icons drawn.
export function showDialog(el) {
  const node = typeof el === 'string' ? byId(el) : el;
  if (!node) return;
  node.classList.remove('hidden');
  node.classList.add('flex');
  renderLucideIcons(node);
}

export function hideDialog(el) {
  const node = typeof el === 'string' ? byId(el) : el;
  if (!node) return;
  node.classList.add('hidden');
  node.classList.remove('flex');
}

// Runs `focus` (the view `root` putting the cursor in its first field) once the view has settled,
// after `ms`, unless the view is hidden again or the cursor has meanwhile gone to a field on screen
// (the user chose one, or a dialog opened above this view): a late focus would send the rest of
// what they type, a password say, into this view's field.
const isField = (el) => !!el?.matches?.('input, textarea, select, [contenteditable="true"]');
const onScreen = (el) => !!el && el.getClientRects().length > 0;
/** @param {HTMLElement} root @param {() => void} focus @param {number} ms */
export function focusWhenSettled(root, focus, ms) {
  const before = document.activeElement;
  // A field of a view beneath (focused before this one showed) does not hold the cursor back.
  const beforeBeneath = onScreen(before) && !root.contains(before);
  let chosen = false;
  const onFocus = (e) => { if (isField(e.target)) chosen = true; };
  document.addEventListener('focusin', onFocus, true);
  return setTimeout(() => {
    document.removeEventListener('focusin', onFocus, true);
    if (!root.isConnected || root.classList.contains('hidden')) return;
    const active = document.activeElement;
    const moved = isField(active) && onScreen(active) && !(active === before && beforeBeneath);
    if (chosen || moved) return;
    focus();
  }, ms);
}

export function setHidden(el, hidden) {
  const node = typeof el === 'string' ? byId(el) : el;
  if (node) node.classList.toggle('hidden', !!hidden);
}

const pad = (n) => String(n).padStart(2, '0');

// Item times as the workspace shows them: local "YYYY-MM-DD HH:mm".
export function formatLocalDateTime(date = new Date()) {
  const d = date instanceof Date ? date : typeof date === 'string' ? parseLocalDateTime(date) : new Date(date);
  if (!Number.isFinite(d.getTime())) return formatLocalDateTime(new Date());
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())} ${pad(d.getHours())}:${pad(d.getMinutes())}`;
}

// Reads a local display time (or any parsable time) as a Date; NaN date when unreadable.
export function parseLocalDateTime(text) {
  if (typeof text !== 'string') return new Date(NaN);
  const m = /^(\d{4})-(\d{1,2})-(\d{1,2})[ T](\d{1,2}):(\d{2})(?::(\d{2}))?$/.exec(text.trim());
  if (m) return new Date(+m[1], +m[2] - 1, +m[3], +m[4], +m[5], +(m[6] || 0));
  // Other forms as the vault core reads them: the same instant in every engine.
  const core = /** @type {any} */ (globalThis).QuilletCore;
  return new Date(core ? core.parseTimestamp(text) : NaN);
}

export function init() {
  expose({ escapeHtml, escapeAttr, renderLucideIcons, formatLocalDateTime, parseLocalDateTime });
}

/**
 * Marks the tab of `current` among the elements carrying data-<name>-tab and shows only its
 * panel among those carrying data-<name>-panel.
 * @param {string} name
 * @param {string} current
 * @param {string[]} onClasses
 * @param {string[]} offClasses
 */
export function showTab(name, current, onClasses, offClasses) {
  for (const tab of document.querySelectorAll(`[data-${name}-tab]`)) {
    const on = tab.getAttribute(`data-${name}-tab`) === current;
    for (const c of onClasses) tab.classList.toggle(c, on);
    for (const c of offClasses) tab.classList.toggle(c, !on);
    tab.setAttribute('aria-selected', on ? 'true' : 'false');
  }
  for (const panel of document.querySelectorAll(`[data-${name}-panel]`)) {
    panel.classList.toggle('hidden', panel.getAttribute(`data-${name}-panel`) !== current);
  }
}

// A list box: one row of markup per entry, or the note shown when there is none.
export function fillRows(box, entries, emptyHtml, rowHtml) {
  if (!box) return;
  box.innerHTML = entries.length ? entries.map(rowHtml).join('') : emptyHtml;
}
