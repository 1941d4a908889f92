// Live sync: while this device is signed in to a sync server with automatic sync on, it keeps one
// event stream open to that server (GET /api/v1/vault/events, Server-Sent Events read with fetch,
// the bearer token in its header). The server says when the account's backup, a shared vault it
// is in or an emergency grant naming it changed, with kinds and checksums only; a change this
// device did not make itself starts a silent merge, the usual sync run. While locked nothing
// runs: unlocking merges anyway. While the stream is down the device reconnects with growing
// pauses and asks for the backup's checksum (metaOnly) every minute instead. A run waits while
// the item editor is open, so a merge never lands under the text being edited.
import { state } from '../../app/state.js';
import { serverFetch } from '../../app/host.js';

const EVENTS_PATH = '/api/v1/vault/events';
const META_PATH = '/api/v1/vault/backup?metaOnly=1';
export const LIVE_RECONNECT_MS = [1000, 2000, 5000, 10000, 30000, 60000];
export const LIVE_FALLBACK_MS = 60000;
// The server sends a keep-alive comment every 25 s: a stream silent for longer is dead.
const SILENT_STREAM_MS = 75000;
const SUPERVISE_MS = 2000;
const RUN_DELAY_MS = 250;
const WAIT_MS = 1000;

/** @type {null | { wanted: () => boolean, session: () => any, knownSha: () => string, failedRunWaiting: () => boolean, merge: () => Promise<boolean>, request: (path: string) => Promise<any>, editorOpen: () => boolean, changed?: () => void }} */
let deps = null;
let conn = null; // { key, ctl }
let connected = false;
let attempt = 0;
let reconnectTimer = null;
let fallbackTimer = null;
let runTimer = null;
// A merge asked for: the checksum that asked (null: whatever the checksum).
let pending = null;
const stats = { opened: 0, events: 0, merges: 0, fallbackChecks: 0 };

export function initLiveSync(d) {
  deps = d;
  setInterval(superviseLiveSync, SUPERVISE_MS);
  superviseLiveSync();
}

function target() {
  if (!deps || !deps.wanted()) return null;
  const s = deps.session();
  if (!s?.token || !s.base) return null;
  return { base: s.base, token: s.token, key: `${s.base}\n${s.token}` };
}

// Opens, keeps or closes the stream to match the session and preferences in effect; called now
// and then, and at once after a login, logout or mode change.
export function superviseLiveSync() {
  const t = target();
  if (conn && (!t || conn.key !== t.key)) closeStream();
  if (!t) {
    clearTimeout(reconnectTimer);
    reconnectTimer = null;
    attempt = 0;
    stopFallback();
    pending = null;
    return;
  }
  if (!conn && !reconnectTimer) openStream(t);
}

// The stream went up or down: the sync dialog's line follows.
function setConnected(on) {
  if (connected === on) return;
  connected = on;
  deps?.changed?.();
}

function closeStream() {
  const c = conn;
  conn = null;
  setConnected(false);
  c?.ctl.abort();
}

async function openStream(t) {
  const ctl = new AbortController();
  const c = { key: t.key, ctl };
  conn = c;
  let watchdog = null;
  const feed = () => {
    clearTimeout(watchdog);
    watchdog = setTimeout(() => ctl.abort(), SILENT_STREAM_MS);
  };
  try {
    feed();
    const res = await serverFetch(t.base + EVENTS_PATH, {
      headers: { Authorization: `Bearer ${t.token}`, Accept: 'text/event-stream' },
      cache: 'no-store',
      signal: ctl.signal,
    });
    if (res.status === 401) {
      // The login ended: the usual request path signs the session out and says so.
      deps.request(META_PATH).catch(() => {});
    }
    if (!res.ok || !res.body) throw new Error(`events ${res.status}`);
    setConnected(true);
    attempt = 0;
    stats.opened += 1;
    stopFallback();
    await readEvents(res.body, (ev) => { if (conn === c) onEvent(ev); }, feed);
  } catch { /* closed, refused or unreachable: below */ }
  clearTimeout(watchdog);
  if (conn !== c) return; // closed on purpose
  conn = null;
  connected = false;
  deps?.changed?.();
  startFallback();
  const delay = LIVE_RECONNECT_MS[Math.min(attempt, LIVE_RECONNECT_MS.length - 1)];
  attempt += 1;
  reconnectTimer = setTimeout(() => { reconnectTimer = null; superviseLiveSync(); }, delay);
}

// Server-Sent Events: blocks separated by a blank line; "data:" lines carry one JSON object;
// comment lines (":") keep the connection alive.
async function readEvents(body, onEvent, onBytes) {
  const reader = body.getReader();
  const decoder = new TextDecoder();
  let buf = '';
  for (;;) {
    const { value, done } = await reader.read();
    if (done) return;
    onBytes();
    buf += decoder.decode(value, { stream: true });
    for (let m; (m = /\r?\n\r?\n/.exec(buf));) {
      const block = buf.slice(0, m.index);
      buf = buf.slice(m.index + m[0].length);
      const data = block.split(/\r?\n/).filter((l) => l.startsWith('data:')).map((l) => l.slice(5).replace(/^ /, '')).join('\n');
      if (!data) continue;
      let ev = null;
      try { ev = JSON.parse(data); } catch { /* not ours */ }
      if (ev && typeof ev === 'object') onEvent(ev);
    }
  }
}

function onEvent(ev) {
  stats.events += 1;
  const sha = (v) => (typeof v === 'string' ? v : '');
  switch (ev.kind) {
    case 'hello':
      // (Re)connected: catch up with whatever changed while the stream was down, and send up
      // what a failed run left here (the server is back).
      askMerge(deps.failedRunWaiting() ? null : sha(ev.backup));
      break;
    case 'backup':
      askMerge(sha(ev.sha));
      break;
    case 'shared':
    case 'emergency':
    case 'resync':
      askMerge(null);
      break;
    default:
      break; // kinds a later server adds
  }
}

// A merge is wanted unless the checksum named is the one this device synced last.
function askMerge(sha) {
  if (sha !== null && sha === deps.knownSha()) return;
  // The latest checksum counts; a change without one (a shared vault, a gap) always merges.
  pending = sha === null || pending?.sha === null ? { sha: null } : { sha };
  clearTimeout(runTimer);
  runTimer = setTimeout(runPending, RUN_DELAY_MS);
}

function runPending() {
  runTimer = null;
  if (!pending) return;
  if (!deps.wanted() || !state.desktopVaultUnlocked) {
    // Locked: unlocking runs a merge of its own.
    pending = null;
    return;
  }
  if (state.desktopCloudSyncRunning || deps.editorOpen()) {
    runTimer = setTimeout(runPending, WAIT_MS);
    return;
  }
  const p = pending;
  pending = null;
  // Our own upload, told before its answer came back: nothing to take in.
  if (p.sha !== null && p.sha === deps.knownSha()) return;
  stats.merges += 1;
  deps.merge().catch(() => {});
}

function startFallback() {
  if (fallbackTimer) return;
  fallbackTimer = setInterval(fallbackCheck, LIVE_FALLBACK_MS);
}
function stopFallback() {
  clearInterval(fallbackTimer);
  fallbackTimer = null;
}

async function fallbackCheck() {
  if (connected || !target() || !state.desktopVaultUnlocked) return;
  stats.fallbackChecks += 1;
  try {
    const res = await deps.request(META_PATH);
    const d = res?.body?.data;
    if (res?.ok && d && typeof d === 'object') askMerge(typeof d.payloadSha256 === 'string' ? d.payloadSha256 : '');
  } catch { /* still unreachable */ }
}

// For the sync dialog and tests: whether the stream is open, and what it has done.
export function liveSyncState() {
  return { connected, connecting: !!conn && !connected, wanted: !!target(), ...stats };
}
