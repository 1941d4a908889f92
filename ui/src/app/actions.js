// @ts-check
// One delegated listener per event kind reads `data-action` from the clicked element (or its
// nearest ancestor), so markup carries no inline handlers.
import { expose } from './expose.js';

const handlers = new Map();

// A name belongs to one feature: a second registration would silently replace the first.
export function registerActions(map) {
  for (const [name, fn] of Object.entries(map)) {
    if (handlers.has(name)) throw new Error(`action "${name}" is registered twice`);
    handlers.set(name, fn);
  }
}

// Handlers for actions whose functions take nothing from the clicked element: each is called
// without arguments, under its own name.
/** @param {Record<string, () => unknown>} fns */
export function plainActions(fns) {
  return Object.fromEntries(Object.entries(fns).map(([name, fn]) => [name, () => fn()]));
}

function route(event, kind) {
  const target = event.target instanceof Element ? event.target : null;
  const el = target && target.closest(`[data-${kind}]`);
  if (!el) return;
  const fn = handlers.get(el.dataset[kind === 'action' ? 'action' : kind.replace(/-([a-z])/g, (_, c) => c.toUpperCase())]);
  if (fn) fn(el, event);
}

// Read-only list of the routed names, so tooling can find markup that names no handler.
export function registeredActionNames() {
  return [...handlers.keys()];
}

export function installActionRouter(root = document) {
  expose({ registeredActionNames });
  root.addEventListener('click', (e) => route(e, 'action'));
  root.addEventListener('dblclick', (e) => route(e, 'dblaction'));
  root.addEventListener('input', (e) => route(e, 'input-action'));
  root.addEventListener('change', (e) => route(e, 'change-action'));
  root.addEventListener('contextmenu', (e) => route(e, 'context-action'));
}
