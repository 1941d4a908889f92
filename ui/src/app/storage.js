// @ts-check
// Preferences in Web Storage. Storage can be missing or blocked (a private window, a full quota):
// a preference then reads as its default, and a lost write is not worth interrupting the user.

/** @param {string} key */
export function readStored(key) {
  try { return localStorage.getItem(key); } catch { return null; }
}

/** @param {string} key @param {string} value @returns {boolean} whether it was stored */
export function writeStored(key, value) {
  try {
    localStorage.setItem(key, value);
    return true;
  } catch {
    return false;
  }
}

/** @param {string} key @param {'localStorage' | 'sessionStorage'} [area] */
export function removeStored(key, area = 'localStorage') {
  try { globalThis[area].removeItem(key); } catch { /* nothing stored to remove */ }
}

/**
 * A stored JSON value, or `fallback` when it is missing, unreadable or not accepted by `accept`.
 * @template T
 * @param {string} key @param {T} fallback @param {(v: any) => boolean} [accept]
 * @returns {T}
 */
export function readStoredJson(key, fallback, accept = () => true) {
  const text = readStored(key);
  if (!text) return fallback;
  try {
    const v = JSON.parse(text);
    return accept(v) ? v : fallback;
  } catch {
    return fallback;
  }
}

/** @param {string} key @param {unknown} value */
export function writeStoredJson(key, value) {
  return writeStored(key, JSON.stringify(value));
}
