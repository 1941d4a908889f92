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
