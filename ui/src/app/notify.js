// @ts-check
// The change notifier: code that changes page state says which kind of thing changed, and
// every view that shows it redraws from state. Views subscribe once in their feature's init(),
// so no caller keeps its own list of views to refresh.

/** @typedef {'items' | 'spaces' | 'types' | 'selection' | 'identities'} Topic */

/** @type {readonly Topic[]} */
export const TOPICS = Object.freeze(['items', 'spaces', 'types', 'selection', 'identities']);

/** @type {Map<Topic, {render: () => void, rank: number, seq: number}[]>} */
const subscribers = new Map(TOPICS.map((t) => [t, []]));
let seq = 0;

// Counts the changes that may have touched items: every change told here and every save. Views
// that derive something from all items (the audit of the shown item, the vault's attachment
// total) reuse it while the count stands instead of re-reading every item on each draw.
let itemChanges = 0;

/** The current count of item changes; it only grows. */
export function itemChangeCount() {
  return itemChanges;
}

/** Marks items as possibly changed (a save, or a change drawn without `changed`). */
export function noteItemsChanged() {
  itemChanges += 1;
}

/**
 * `compute(items)` kept for one item list until an item change is counted or the list's length
 * changes. The list is held weakly, so a locked vault's list is not kept alive.
 * @template T
 * @param {(items: any[]) => T} compute
 * @returns {(items: any[]) => T}
 */
export function untilItemsChange(compute) {
  let memo = new WeakMap();
  return (items) => {
    const m = memo.get(items);
    if (m && m.length === items.length && m.changes === itemChanges) return m.value;
    const value = compute(items);
    memo = new WeakMap([[items, { length: items.length, changes: itemChanges, value }]]);
    return value;
  };
}

/**
 * Redraws `render` whenever one of its topics changes. Views draw in rank order (the space
 * switcher before the list, the list before the detail pane), then in order of subscription.
 * @param {Topic | Topic[]} topics
 * @param {() => void} render
 * @param {number} [rank]
 */
export function onChange(topics, render, rank = 50) {
  for (const topic of Array.isArray(topics) ? topics : [topics]) {
    const list = subscribers.get(topic);
    if (!list) throw new Error(`unknown change topic: ${topic}`);
    if (!list.some((s) => s.render === render)) list.push({ render, rank, seq: seq++ });
  }
}

/**
 * Tells every view of the given topics to redraw; each view draws once even when it follows
 * several of them. A failing view is logged and does not stop the others.
 * @param {...Topic} topics
 */
export function changed(...topics) {
  itemChanges += 1;
  /** @type {Map<() => void, {rank: number, seq: number}>} */
  const due = new Map();
  for (const topic of topics) {
    const list = subscribers.get(topic);
    if (!list) throw new Error(`unknown change topic: ${topic}`);
    for (const s of list) if (!due.has(s.render)) due.set(s.render, s);
  }
  const order = [...due.entries()].sort((a, b) => a[1].rank - b[1].rank || a[1].seq - b[1].seq);
  for (const [render] of order) {
    try {
      render();
    } catch (e) {
      console.warn('view refresh failed', e);
    }
  }
}

// --- Locking ------------------------------------------------------------------------------
// A lock tells every feature, which then drops what it holds (pending answers, review rows,
// keys, a running sync) and closes its own dialogs. Features register in their init(), so the
// lock knows none of them.

/** @typedef {{ wasUnlocked: boolean }} LockEvent */
/** @type {((e: LockEvent) => void)[]} */
const lockListeners = [];
/** @type {((e: LockEvent) => void)[]} */
const lockedListeners = [];

/** Runs `fn({ wasUnlocked })` when the vault locks, before the vault's state is cleared. */
export function onLock(fn) {
  if (!lockListeners.includes(fn)) lockListeners.push(fn);
}

/** Runs `fn({ wasUnlocked })` once a lock has cleared the vault's state. */
export function onLocked(fn) {
  if (!lockedListeners.includes(fn)) lockedListeners.push(fn);
}

function tell(list, event) {
  for (const fn of list) {
    try {
      fn(event);
    } catch (e) {
      console.warn('a lock listener failed', e);
    }
  }
}

/** Called by the lock itself: first `onLock`, then (after `clear`) `onLocked` listeners. */
export function announceLock(wasUnlocked, clear) {
  const event = { wasUnlocked: !!wasUnlocked };
  tell(lockListeners, event);
  clear();
  tell(lockedListeners, event);
}
