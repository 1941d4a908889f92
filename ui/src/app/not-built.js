// @ts-check
// The one place that looks page functions up by name at run time: features that are not built
// into this page yet may be
// provided later by another script. Everything that exists is imported instead. When a
// feature lands, its names leave this list and their callers import them.
import { showToast } from './toast.js';
export const NOT_BUILT = Object.freeze({
  identitySync: ['openIdentitySyncExport'],
});

const KNOWN = new Set(Object.values(NOT_BUILT).flat());

/**
 * The function published under `name`, or null while nothing provides it.
 * @param {string} name
 * @returns {((...args: any[]) => any) | null}
 */
export function notBuiltFn(name) {
  if (!KNOWN.has(name)) throw new Error(`${name} is not a feature awaiting its module`);
  const fn = /** @type {any} */ (globalThis)[name];
  return typeof fn === 'function' ? fn : null;
}

/**
 * Calls a feature that may not be present; returns undefined when it is missing.
 * @param {string} name
 * @param {...any} args
 */
export function callNotBuilt(name, ...args) {
  const fn = notBuiltFn(name);
  return fn ? fn(...args) : undefined;
}

/**
 * Opens a feature from the user's click; while it is missing the user is told so.
 * @param {string} name
 * @param {...any} args
 */
export function openNotBuilt(name, ...args) {
  const fn = notBuiltFn(name);
  if (fn) return fn(...args);
  showToast('⚠️ 该功能暂未开放，敬请期待');
  return undefined;
}
