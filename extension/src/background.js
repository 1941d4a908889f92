// Background of the companion extension: polls the desktop program's loopback bridge, matches
// hand-offs to tabs and fills them.
//
// Polling: every 2 s through a chain of timers while the background runs. Each round calls an
// extension API (the list of browser windows, which also decides whether to poll at all), and
// such calls keep an MV3 background alive; an alarm every 30 s, browser start, a new window and
// tab changes restart the chain whenever the browser suspended the background anyway.
import { activeTabHandoff, allowedOrigins, launchHandoffForTab, sameSite, validHandoff } from './match.js';
import { fillLoginForm } from './fill.js';

const api = globalThis.browser ?? globalThis.chrome;
const BRIDGE = 'http://127.0.0.1:37892';
const POLL_MS = 2000;
const WAKE_ALARM = 'ql-bridge-wake';
const VERSION = api.runtime.getManifest().version;

const status = { connected: false, desktopVersion: '', lastContactMs: 0, suppressUntilMs: 0 };
let handoffs = [];
let timer = null;
let polling = null;
const toAck = new Set();
// Hand-offs this extension has finished; a poll answer already on its way may still list them.
const finished = new Set();

// Tab → the hand-off it was chosen for and how far filling got. Kept in session storage (memory
// only, never on disk) so that a restarted background continues a two-step login; it holds ids,
// never credentials: those come from the bridge on every poll.
let bindings = null;
async function loadBindings() {
  if (bindings) return bindings;
  const stored = await api.storage.session.get('bindings').catch(() => ({}));
  bindings = new Map(Object.entries(stored.bindings || {}).map(([k, v]) => [Number(k), v]));
  return bindings;
}
function saveBindings() {
  return api.storage.session.set({ bindings: Object.fromEntries(bindings) }).catch(() => {});
}

async function bridgeFetch(path, init = {}) {
  // The browser adds this extension's Origin, by which the desktop program trusts it.
  const res = await fetch(BRIDGE + path, { cache: 'no-store', credentials: 'omit', referrerPolicy: 'no-referrer', ...init });
  if (!res.ok) throw new Error(`bridge answered ${res.status}`);
  return res.json();
}

async function sendAcks() {
  if (!toAck.size) return;
  const ids = [...toAck];
  toAck.clear();
  try {
    await bridgeFetch('/api/ql-bridge/ack', {
      method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify({ ids }),
    });
  } catch {
    for (const id of ids) toAck.add(id); // sent again with the next poll
  }
}

async function pollOnce() {
  if (polling) return polling;
  polling = (async () => {
    await sendAcks();
    try {
      const body = await bridgeFetch(`/api/ql-bridge/poll?extVer=${encodeURIComponent(VERSION)}`);
      status.connected = body && body.ok === true;
      status.desktopVersion = typeof body.desktopVersion === 'string' ? body.desktopVersion : '';
      status.lastContactMs = Date.now();
      status.suppressUntilMs = Number.isFinite(body.suppressFloatingUntilMs) ? body.suppressFloatingUntilMs : 0;
      const listed = (Array.isArray(body.handoffs) ? body.handoffs : []).filter(validHandoff);
      for (const id of finished) if (!listed.some((h) => h.id === id)) finished.delete(id);
      handoffs = listed.filter((h) => !finished.has(h.id));
    } catch {
      status.connected = false;
      handoffs = [];
    }
    await dispatch();
  })().finally(() => { polling = null; });
  return polling;
}

// Runs the 2-second chain while a browser window is open.
async function tick() {
  timer = null;
  const windows = await api.windows.getAll().catch(() => []);
  if (!windows.length) return;
  await pollOnce();
  if (!timer) timer = setTimeout(tick, POLL_MS);
}
function ensurePolling() {
  if (!timer) timer = setTimeout(tick, 0);
}

// ---- matching hand-offs to tabs ----------------------------------------------------------

async function inject(tabId, binding, handoff) {
  const payload = {
    id: handoff.id,
    username: handoff.username,
    password: handoff.password,
    totp: handoff.totp || '',
    autoSubmit: handoff.autoSubmit !== false,
    expiresMs: handoff.expiresMs,
    stage: binding.stage,
    origins: allowedOrigins(handoff.url),
  };
  try {
    await api.scripting.executeScript({ target: { tabId, frameIds: [0] }, func: fillLoginForm, args: [payload] });
  } catch { /* the tab closed or navigated away; its next load tries again */ }
}

async function bind(tabId, handoff, url) {
  const map = await loadBindings();
  for (const b of map.values()) if (b.id === handoff.id) return; // one tab per hand-off
  const binding = { id: handoff.id, stage: 'new', url: handoff.url };
  map.set(tabId, binding);
  await saveBindings();
  if (sameSite(handoff.url, url)) await inject(tabId, binding, handoff);
}

// Every pending hand-off finds its tab: launches by the fragment the app put into the address,
// a fill of the current tab by the active tab of the focused window.
async function dispatch() {
  const now = Date.now();
  // While the desktop program types into the browser, nothing else is written into the page.
  if (status.suppressUntilMs > now) return;
  const map = await loadBindings();
  let changed = false;
  // A hand-off the bridge no longer lists was acknowledged, replaced or has expired. While the
  // bridge is unreachable nothing is known, so the tabs keep their hand-offs.
  if (status.connected) {
    for (const [tabId, b] of map) {
      if (!handoffs.some((h) => h.id === b.id)) { map.delete(tabId); changed = true; }
    }
  }
  if (changed) await saveBindings();
  const bound = new Set([...map.values()].map((b) => b.id));
  const open = handoffs.filter((h) => !bound.has(h.id));
  if (!open.length) return;

  if (open.some((h) => h.mode === 'launch')) {
    const tabs = await api.tabs.query({}).catch(() => []);
    for (const tab of tabs) {
      if (!tab.url || map.has(tab.id)) continue;
      const h = launchHandoffForTab(open, tab.url, now);
      if (h && !bound.has(h.id)) { bound.add(h.id); await bind(tab.id, h, tab.url); }
    }
  }
  if (open.some((h) => h.mode === 'fill_active_tab')) {
    const [tab] = await api.tabs.query({ active: true, lastFocusedWindow: true }).catch(() => []);
    if (tab && tab.url && !map.has(tab.id)) {
      const h = activeTabHandoff(open, tab.url, now);
      if (h && !bound.has(h.id)) await bind(tab.id, h, tab.url);
    }
  }
}

// A bound tab that loads a new page (the second step of a login, a redirect) is filled again
// from where it stopped, as long as it stays on the hand-off's site.
async function onTabUpdated(tabId, info, tab) {
  ensurePolling();
  if (info.status !== 'complete' || !tab.url) return;
  const map = await loadBindings();
  const binding = map.get(tabId);
  const handoff = binding && handoffs.find((h) => h.id === binding.id);
  if (handoff) {
    if (sameSite(handoff.url, tab.url) && status.suppressUntilMs <= Date.now()) await inject(tabId, binding, handoff);
    return;
  }
  if (handoffs.length) await dispatch();
}

async function onFillProgress(message, sender) {
  const tabId = sender.tab && sender.tab.id;
  const map = await loadBindings();
  const binding = map.get(tabId);
  if (!binding || binding.id !== message.id || sender.frameId !== 0) return;
  if (message.stage === 'done') {
    map.delete(tabId);
    toAck.add(binding.id);
    finished.add(binding.id);
    handoffs = handoffs.filter((h) => h.id !== binding.id);
    await saveBindings();
    await sendAcks();
  } else if (message.stage === 'user' || message.stage === 'otp') {
    binding.stage = message.stage;
    await saveBindings();
  }
}

function publicStatus() {
  const online = status.connected && Date.now() - status.lastContactMs < 8000;
  return { connected: online, desktopVersion: status.desktopVersion, extVersion: VERSION, lastContactMs: status.lastContactMs };
}

api.runtime.onMessage.addListener((message, sender, sendResponse) => {
  if (sender.id !== api.runtime.id || !message || typeof message.type !== 'string') return false;
  const fromOwnPage = typeof sender.url === 'string' && sender.url.startsWith(api.runtime.getURL(''));
  // The filler in a web page reports its progress; only about its own tab's hand-off.
  if (!fromOwnPage) {
    if (message.type === 'ql-fill-progress' && sender.tab) onFillProgress(message, sender);
    return false;
  }
  // The popup.
  if (message.type === 'ql-status') {
    const fresh = status.connected && Date.now() - status.lastContactMs < POLL_MS * 2;
    if (fresh) {
      sendResponse(publicStatus());
      return false;
    }
    pollOnce().then(() => { ensurePolling(); sendResponse(publicStatus()); });
    return true;
  }
  if (message.type === 'ql-reconnect') {
    clearTimeout(timer);
    timer = null;
    pollOnce().then(() => { ensurePolling(); sendResponse(publicStatus()); });
    return true;
  }
  return false;
});

api.tabs.onUpdated.addListener(onTabUpdated);
api.tabs.onRemoved.addListener(async (tabId) => {
  const map = await loadBindings();
  if (map.delete(tabId)) await saveBindings();
});
api.windows.onCreated.addListener(ensurePolling);
api.runtime.onStartup.addListener(ensurePolling);
api.runtime.onInstalled.addListener(ensurePolling);
api.alarms.onAlarm.addListener((alarm) => { if (alarm.name === WAKE_ALARM) ensurePolling(); });
api.alarms.get(WAKE_ALARM).then((a) => { if (!a) api.alarms.create(WAKE_ALARM, { periodInMinutes: 0.5 }); });
ensurePolling();
