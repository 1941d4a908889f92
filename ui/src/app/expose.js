// @ts-check
// Puts named functions and constants on the page's global scope, where tools, the family UI and
// the tests find them: only the names app/surface.js lists, unless the page was marked for tests
// (the page-test server, or the host started by the end-to-end harness). Everything else stays inside the page's modules.
import { PUBLIC_NAMES, testSurfaceWanted } from './surface.js';

const wholeSurface = testSurfaceWanted();

/** @param {Record<string, unknown>} entries */
export function expose(entries) {
  for (const [name, value] of Object.entries(entries)) {
    if (wholeSurface || Object.hasOwn(PUBLIC_NAMES, name)) /** @type {any} */ (globalThis)[name] = value;
  }
}

/**
 * Publishes module variables as global accessors (read, and written when `set` is given), under
 * the same rule as expose(). The state fields of app/state.js go through exposeState().
 * @param {Record<string, { get: () => unknown, set?: (v: unknown) => void }>} entries
 */
export function exposeAccessors(entries) {
  for (const [name, { get, set }] of Object.entries(entries)) {
    if (!wholeSurface && !Object.hasOwn(PUBLIC_NAMES, name)) continue;
    Object.defineProperty(globalThis, name, { configurable: true, get, ...(set ? { set } : {}) });
  }
}
