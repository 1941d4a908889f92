// Background of the companion extension: polls the desktop program's loopback bridge, matches
// hand-offs to tabs and fills them.
//
// Polling: every 2 s through a chain of timers while the background runs. Each round calls an
// extension API (the list of browser windows, which also decides whether to poll at all), and
// such calls keep an MV3 background alive; an alarm every 30 s, browser start, a new window and
// tab changes restart the chain whenever the browser suspended the background anyway.
import { activeTabHandoff, allowedOrigins, launchHandoffForTab, originParts, sameSite, validHandoff } from './match.js';
import { fillLoginForm } from './fill.js';
import { clearPairing, deriveKeys, loadPairing, newKeyPair, openAnswer, pairingCode, savePairing, sealRequest, toBase64 } from './channel.js';

const api = globalThis.browser ?? globalThis.chrome;
const BRIDGE = 'http://127.0.0.1:37892';
const POLL_MS = 2000;
const WAKE_ALARM = 'ql-bridge-wake';
const VERSION = api.runtime.getManifest().version;

const status = { connected: false, desktopVersion: '', lastContactMs: 0, suppressUntilMs: 0, pairing: 'none' };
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
  const res = await fetch(BRIDGE + path, { cache: 'no-store', credentials: 'omit', referrerPolicy: 'no-referrer', ...init });
  return { status: res.status, body: await res.json().catch(() => null) };
}

// ---- the paired channel ----------------------------------------------------------------------

let pairing; // undefined: not read yet; null: none
async function currentPairing() {
  if (pairing === undefined) pairing = await loadPairing();
  return pairing;
}

class Unauthenticated extends Error {}

// One request through the paired channel; the inner answer, or an error. Nothing from an
// answer that does not prove the pairing key is used.
async function secureCall(method, path, body = '') {
  const p = await currentPairing();
  if (!p) throw new Unauthenticated('not paired');
  const request = await sealRequest(p, method, path, typeof body === 'string' ? body : JSON.stringify(body));
  const res = await bridgeFetch('/api/ql-bridge/secure', {
    method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(request),
  });
  if (res.status === 401 && res.body && res.body.error === 'unpaired') {
    // The app does not know this pairing (removed there, or this is not our app). The keys stay
    // until the user pairs again: an unauthenticated answer changes nothing we trust.
    status.pairing = 'unknown';
    throw new Unauthenticated('unpaired');
  }
  const inner = res.status === 200 ? await openAnswer(p, request, res.body) : null;
  if (!inner) throw new Unauthenticated('answer not authenticated');
  return inner;
}

function browserName() {
  const ua = navigator.userAgent;
  const ff = /Firefox\/(\d+)/.exec(ua);
  const cr = /Chrom(?:e|ium)\/(\d+)/.exec(ua);
  const os = /Windows/.test(ua) ? 'Windows' : /Mac OS X/.test(ua) ? 'macOS' : /Linux/.test(ua) ? 'Linux' : '';
  const name = ff ? `Firefox ${ff[1]}` : cr ? `Chromium ${cr[1]}` : 'Browser';
  return os ? `${name} · ${os}` : name;
}

// Starts a pairing: our key to the app, its key back, the code for the user to compare.
async function startPairing() {
  const { privateKey, publicRaw } = await newKeyPair();
  const res = await bridgeFetch('/api/ql-bridge/pair', {
    method: 'POST', headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ name: browserName(), publicKey: toBase64(publicRaw) }),
  });
  const b = res.body;
  if (res.status !== 200 || !b || typeof b.requestId !== 'string' || typeof b.publicKey !== 'string') throw new Error('pairing refused');
  let hostRaw;
  try { hostRaw = Uint8Array.from(atob(b.publicKey), (c) => c.charCodeAt(0)); } catch { throw new Error('pairing refused'); }
  const keys = await deriveKeys(privateKey, publicRaw, hostRaw);
  const code = await pairingCode(publicRaw, hostRaw);
  pairing = { id: b.requestId, state: 'pending', code, keys, name: browserName(), createdMs: Date.now() };
  await savePairing(pairing);
  status.pairing = 'pending';
  return pairing;
}

async function refreshPairingState() {
  const p = await currentPairing();
  if (!p) { status.pairing = 'none'; return; }
  if (p.state === 'accepted') return;
  try {
    const inner = await secureCall('GET', '/api/ql-bridge/pair/state');
    if (inner.state === 'accepted') {
      p.state = 'accepted';
      await savePairing(p);
    } else if (inner.state === 'refused') {
      pairing = null;
      await clearPairing();
    }
  } catch { /* the app is not there yet, or the request expired */ }
  status.pairing = pairing ? pairing.state : 'refused';
}

async function sendAcks() {
  if (!toAck.size) return;
  const ids = [...toAck];
  toAck.clear();
  try {
    await secureCall('POST', '/api/ql-bridge/ack', { ids });
  } catch {
    for (const id of ids) toAck.add(id); // sent again with the next poll
  }
}

// What became of a "fill the tab in front" hand-off, for the app to tell the user.
async function reportFill(id, result) {
  try { await secureCall('POST', '/api/ql-bridge/fill-result', { id, result }); } catch { /* the app will say it heard nothing */ }
}

async function pollOnce() {
  if (polling) return polling;
  polling = (async () => {
    await refreshPairingState();
    if (!pairing || pairing.state !== 'accepted') {
      status.connected = false;
      handoffs = [];
      return;
    }
    status.pairing = 'accepted';
    await sendAcks();
    try {
      const body = await secureCall('GET', `/api/ql-bridge/poll?extVer=${encodeURIComponent(VERSION)}`);
      status.connected = body.ok === true;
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
    mode: handoff.mode,
    origins: allowedOrigins(handoff.url),
  };
  try {
    await api.scripting.executeScript({ target: { tabId, frameIds: [0] }, func: fillLoginForm, args: [payload] });
  } catch { /* the tab closed or navigated away; its next load tries again */ }
}

async function bind(tabId, handoff, url) {
  const map = await loadBindings();
  for (const b of map.values()) if (b.id === handoff.id) return; // one tab per hand-off
  const binding = { id: handoff.id, stage: 'new', url: handoff.url, mode: handoff.mode };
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
  // A fill of the tab in front is for the tab in front now: when that tab shows another site,
  // or there is none, the hand-off is dropped and the app told why, never kept for later.
  const fills = open.filter((h) => h.mode === 'fill_active_tab' && h.expiresMs > now);
  if (fills.length) {
    const [tab] = await api.tabs.query({ active: true, lastFocusedWindow: true }).catch(() => []);
    const h = tab && tab.url ? activeTabHandoff(fills, tab.url, now) : null;
    for (const f of fills) if (f !== h) await drop(f, tab && tab.url ? 'other_site' : 'no_tab');
    if (h) {
      // The newest wish of the user for this tab replaces what the tab was waiting for.
      map.delete(tab.id);
      await bind(tab.id, h, tab.url);
    }
  }
}

// Takes a hand-off off the queue for good (acknowledged), telling the app what happened to a
// fill of the tab in front.
async function drop(handoff, result) {
  finished.add(handoff.id);
  toAck.add(handoff.id);
  handoffs = handoffs.filter((h) => h.id !== handoff.id);
  const map = await loadBindings();
  for (const [tabId, b] of map) if (b.id === handoff.id) map.delete(tabId);
  await saveBindings();
  if (handoff.mode === 'fill_active_tab' && result) await reportFill(handoff.id, result);
  await sendAcks();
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
    // The tab went to another site: this hand-off is not for it any more.
    if (!sameSite(handoff.url, tab.url)) { await drop(handoff, 'other_site'); return; }
    if (handoff.expiresMs <= Date.now()) { await drop(handoff, 'expired'); return; }
    if (status.suppressUntilMs <= Date.now()) await inject(tabId, binding, handoff);
    return;
  }
  if (handoffs.length) await dispatch();
}

async function onFillProgress(message, sender) {
  const tabId = sender.tab && sender.tab.id;
  const map = await loadBindings();
  const binding = map.get(tabId);
  if (!binding || binding.id !== message.id || sender.frameId !== 0) return;
  const handoff = handoffs.find((h) => h.id === binding.id) || { id: binding.id, mode: binding.mode };
  if (message.stage === 'done') {
    await drop(handoff, 'filled');
  } else if (message.stage === 'no-form') {
    await drop(handoff, 'no_form');
  } else if (message.stage === 'user' || message.stage === 'otp') {
    binding.stage = message.stage;
    await saveBindings();
  }
}

function publicStatus() {
  const online = status.connected && Date.now() - status.lastContactMs < 8000;
  return {
    connected: online, desktopVersion: status.desktopVersion, extVersion: VERSION, lastContactMs: status.lastContactMs,
    pairing: status.pairing, code: pairing && pairing.state === 'pending' ? pairing.code : '',
  };
}

async function activeTab() {
  const [tab] = await api.tabs.query({ active: true, lastFocusedWindow: true }).catch(() => []);
  return tab && tab.url && originParts(tab.url) ? tab : null;
}

// The popup's list: the vault's logins for the site of the tab in front (title and user name).
async function loginsForActiveTab() {
  const tab = await activeTab();
  if (!tab) return { ok: false, error: 'no_site' };
  try {
    return await secureCall('POST', '/api/ql-bridge/logins', { url: tab.url });
  } catch {
    return { ok: false, error: 'app_unavailable' };
  }
}

// The user picked a login in the popup: its credentials come through the channel, for the
// origin of the tab, and go into that tab only.
async function fillFromPopup(itemId) {
  const tab = await activeTab();
  if (!tab) return { ok: false, error: 'no_site' };
  let creds;
  try {
    creds = await secureCall('POST', '/api/ql-bridge/credentials', { url: tab.url, itemId: String(itemId) });
  } catch {
    return { ok: false, error: 'app_unavailable' };
  }
  if (!creds || creds.ok !== true) return { ok: false, error: (creds && creds.error) || 'refused' };
  const origin = new URL(tab.url).origin;
  const payload = {
    id: `ql_popup_${Date.now()}`, username: String(creds.username || ''), password: String(creds.password || ''),
    totp: String(creds.totp || ''), autoSubmit: false, expiresMs: Date.now() + 60000, stage: 'new', mode: 'popup', origins: [origin],
  };
  try {
    const [r] = await api.scripting.executeScript({ target: { tabId: tab.id, frameIds: [0] }, func: fillLoginForm, args: [payload] });
    return { ok: true, result: r && r.result };
  } catch {
    return { ok: false, error: 'no_access' };
  }
}

api.runtime.onMessage.addListener((message, sender, sendResponse) => {
  if (sender.id !== api.runtime.id || !message || typeof message.type !== 'string') return false;
  const fromOwnPage = typeof sender.url === 'string' && sender.url.startsWith(api.runtime.getURL(''));
  // The filler in a web page reports its progress; only about its own tab's hand-off.
  if (!fromOwnPage) {
    if (message.type === 'ql-fill-progress' && sender.tab) onFillProgress(message, sender);
    return false;
  }
  const answer = (promise) => { promise.then(sendResponse, () => sendResponse(null)); return true; };
  // The popup.
  if (message.type === 'ql-status') {
    const fresh = status.connected && Date.now() - status.lastContactMs < POLL_MS * 2;
    if (fresh) {
      sendResponse(publicStatus());
      return false;
    }
    return answer(pollOnce().then(() => { ensurePolling(); return publicStatus(); }));
  }
  if (message.type === 'ql-reconnect') {
    clearTimeout(timer);
    timer = null;
    return answer(pollOnce().then(() => { ensurePolling(); return publicStatus(); }));
  }
  if (message.type === 'ql-pair') {
    return answer(startPairing().then(() => { ensurePolling(); return publicStatus(); }, () => ({ ...publicStatus(), error: 'pair_failed' })));
  }
  if (message.type === 'ql-logins') return answer(loginsForActiveTab());
  if (message.type === 'ql-fill-login') return answer(fillFromPopup(message.itemId));
  return false;
});

api.tabs.onUpdated.addListener(onTabUpdated);
api.tabs.onRemoved.addListener(async (tabId) => {
  const map = await loadBindings();
  const binding = map.get(tabId);
  if (!binding) return;
  await drop(handoffs.find((h) => h.id === binding.id) || { id: binding.id, mode: binding.mode }, 'tab_closed');
});
api.windows.onCreated.addListener(ensurePolling);
api.runtime.onStartup.addListener(ensurePolling);
api.runtime.onInstalled.addListener(ensurePolling);
api.alarms.onAlarm.addListener((alarm) => { if (alarm.name === WAKE_ALARM) ensurePolling(); });
api.alarms.get(WAKE_ALARM).then((a) => { if (!a) api.alarms.create(WAKE_ALARM, { periodInMinutes: 0.5 }); });
ensurePolling();
