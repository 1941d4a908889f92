// One-click login and quick search through the real app: a stand-in extension polls the real
// bridge, a real Chromium window receives typed credentials, and the global shortcut summons
// the panel over another window.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import http from 'node:http';
import fs from 'node:fs';
import path from 'node:path';
import { spawn, execFileSync } from 'node:child_process';
import { launch, waitFor, sleep, installFakeOpener } from './harness.js';
import { pageBooted, vaultOpen } from '../support/app-gate.js';
import { deriveKeys, fromBase64, newKeyPair, openAnswer, pairingCode, sealRequest, toBase64 } from '../../extension/src/channel.js';

const BRIDGE = 'http://127.0.0.1:37892';
// The bridge trusts only our own extension's id from the build settings.
const EXTENSION_ID = JSON.parse(fs.readFileSync(new URL('../../data/settings.json', import.meta.url), 'utf8'))
  .EXTENSION_IDS.split(',')[0].trim();
const TOTP_SECRET = 'JBSWY3DPEHPK3PXP';

// The browser extension's side of the bridge: our extension's origin, and the paired channel
// the extension speaks (its own code, from the extension's sources).
function bridgeRequest(method, pathName, body) {
  const payload = body ? JSON.stringify(body) : '';
  return new Promise((resolve, reject) => {
    const req = http.request(`${BRIDGE}${pathName}`, {
      method,
      headers: { Origin: `chrome-extension://${EXTENSION_ID}`, 'content-type': 'application/json',
        'content-length': Buffer.byteLength(payload) },
    }, (res) => {
      let data = '';
      res.on('data', (c) => { data += c; });
      res.on('end', () => { try { resolve(JSON.parse(data)); } catch (e) { reject(e); } });
    });
    req.on('error', reject);
    req.end(payload);
  });
}

let pairing = null;
async function secure(method, pathName, body = '') {
  const request = await sealRequest(pairing, method, pathName, body ? JSON.stringify(body) : '');
  const inner = await openAnswer(pairing, request, await bridgeRequest('POST', '/api/ql-bridge/secure', request));
  if (!inner) throw new Error('answer not authenticated');
  return inner;
}
const poll = () => secure('GET', '/api/ql-bridge/poll?extVer=9.9.9');
const ack = (ids) => secure('POST', '/api/ql-bridge/ack', { ids });

// Pairs the stand-in: its key to the bridge, the user accepts the same code in the app's dialog.
async function pair(app) {
  const { privateKey, publicRaw } = await newKeyPair();
  const r = await bridgeRequest('POST', '/api/ql-bridge/pair', { name: 'Stand-in', publicKey: toBase64(publicRaw) });
  const hostRaw = fromBase64(r.publicKey);
  pairing = { id: r.requestId, keys: await deriveKeys(privateKey, publicRaw, hostRaw) };
  const code = await pairingCode(publicRaw, hostRaw);
  const shown = await waitFor(() => app.execute(`const m = document.getElementById('appConfirmModal');
    const c = m && !m.classList.contains('hidden') && m.querySelector('[data-pair-code]');
    return c ? c.dataset.pairCode : null;`), { timeout: 15000, message: 'pairing dialog' });
  assert.equal(shown, code);
  await app.execute("document.getElementById('appConfirmOkBtn').click()");
  await waitFor(async () => (await secure('GET', '/api/ql-bridge/pair/state')).state === 'accepted', { message: 'paired' });
}

// A new vault with the proposed pass phrase, holding `items`.
async function newVault(app, items) {
  await pageBooted(app);
  await app.execute("document.getElementById('desktopGateSubmit').click()");
  await vaultOpen(app);
  await app.executeAsync(`const done = arguments[arguments.length - 1];
    window.vaultItems = arguments[0];
    Promise.resolve(window.persistDesktopVaultStrict()).then(() => { window.renderVaultWorkspace(); done(true); }, (e) => done(String(e)));`, items);
}

const loginItem = (over = {}) => ({
  id: 'e2e-login', type: 'login', title: 'Example', vault: '', isFavorite: false, updatedAt: '2026-12-01 10:00',
  fields: { url: 'https://shop.example.com/login', username: 'alice@example.com', password: 'S3cret-不可说', totp: TOTP_SECRET },
  customFields: [], tags: [], notes: '', passwordHistory: [], ...over,
});

function totpWindow() {
  const now = Math.floor(Date.now() / 1000);
  return [-30, 0, 30].map((d) => execFileSync('oathtool', ['--totp', '-b', `--now=@${now + d}`, TOTP_SECRET]).toString().trim());
}

test('extension route: the hand-off reaches a polling extension with the current code; open_only queues nothing', { timeout: 240000 }, async () => {
  let opener;
  const app = await launch({ prepare: (dirs) => { opener = installFakeOpener(dirs); } });
  const stop = { done: false };
  try {
    await newVault(app, [loginItem()]);
    // A plain poll with our extension's origin is no extension: only a paired one counts.
    await bridgeRequest('GET', '/api/ql-bridge/poll?extVer=9.9.9');
    assert.equal((await app.invoke('get_extension_bridge_status')).value.extensionOnline, false);
    await pair(app);
    // Keep the stand-in extension alive on the bridge.
    const keepAlive = (async () => { while (!stop.done) { await poll().catch(() => {}); await sleep(1000); } })();
    await waitFor(async () => (await app.invoke('get_extension_bridge_status')).value?.extensionOnline === true,
      { timeout: 15000, message: 'extension online' });

    await app.executeAsync("const done = arguments[arguments.length - 1]; window.launchWebsiteWithAutofill('e2e-login', 'smart').then(() => done(true), (e) => done(String(e)));");
    const body = await waitFor(async () => { const r = await poll(); return r.handoffs.length ? r : null; }, { message: 'hand-off' });
    const h = body.handoffs[0];
    assert.match(h.url, /^https:\/\/shop\.example\.com\/login#ql_autofill=ql_[0-9a-f]{32}$/);
    assert.equal(h.host, 'shop.example.com');
    assert.equal(h.username, 'alice@example.com');
    assert.equal(h.password, 'S3cret-不可说');
    assert.equal(h.mode, 'launch');
    assert.equal(h.autoSubmit, true);
    assert.ok(totpWindow().includes(h.totp), `code ${h.totp}`);

    const opened = await waitFor(() => opener.opened().find((u) => u.includes('ql_autofill=')), { message: 'opened address' });
    // The browser gets the queued address: a reference to the hand-off, no credentials.
    assert.equal(opened, h.url);
    await ack([h.id]);
    assert.equal((await poll()).handoffs.length, 0);

    const before = opener.opened().length;
    await app.executeAsync("const done = arguments[arguments.length - 1]; window.launchWebsiteWithAutofill('e2e-login', 'open_only').then(() => done(true));");
    await waitFor(() => opener.opened().length > before, { message: 'plain address opened' });
    assert.equal(opener.opened().at(-1), 'https://shop.example.com/login');
    await sleep(500);
    assert.equal((await poll()).handoffs.length, 0);
  } finally {
    stop.done = true;
    await app.close();
  }
});

// A login page served on loopback; what the form posts is recorded.
function startLoginSite() {
  const posts = [];
  const server = http.createServer((req, res) => {
    if (req.method === 'POST') {
      let data = '';
      req.on('data', (c) => { data += c; });
      req.on('end', () => { posts.push(new URLSearchParams(data)); res.end('ok'); });
      return;
    }
    res.writeHead(200, { 'content-type': 'text/html; charset=utf-8' });
    res.end(`<!doctype html><meta charset="utf-8"><title>Sign in</title>
      <form method="post" action="/signin"><input name="user" id="user" autofocus><input name="pass" type="password"><button>Go</button></form>
      <script>addEventListener('load', () => document.getElementById('user').focus())</script>`);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve({ server, posts, url: `http://127.0.0.1:${server.address().port}/login` })));
}

test('typing route: without an extension, user, Tab, password and Enter arrive in a real browser window', { timeout: 240000 }, async () => {
  const site = await startLoginSite();
  let opener;
  const app = await launch({ prepare: (dirs) => { opener = installFakeOpener(dirs); } });
  let browser;
  try {
    await newVault(app, [loginItem({ fields: { url: site.url, username: 'bob', password: 'pä$$ 密码' } })]);
    const profile = fs.mkdtempSync(path.join(app.dirs.root, 'chromium-'));
    browser = spawn('chromium', ['--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync', '--password-store=basic', `--user-data-dir=${profile}`,
      `--app=${site.url}`], { env: app.env, stdio: 'ignore', detached: true });
    await waitFor(async () => (await app.xdotool('search', '--class', 'chromium')).stdout.trim() !== '', { timeout: 60000, message: 'browser window' });
    await sleep(3000);
    await app.executeAsync("const done = arguments[arguments.length - 1]; window.launchWebsiteWithAutofill('e2e-login', 'smart').then(() => done(true));");
    await waitFor(() => opener.opened().includes(site.url), { message: 'address opened' });
    // The browser asked to open the address comes to the front, as a real default browser does;
    // the host types after its 2.6 s delay into the window in front.
    const wid = (await app.xdotool('search', '--onlyvisible', '--class', 'chromium')).stdout.trim().split('\n').pop();
    await app.xdotool('windowactivate', '--sync', wid);
    const form = await waitFor(() => site.posts[0], { timeout: 30000, message: 'form posted' }).catch(async (e) => {
      if (process.env.QUILLET_E2E_KEEP) execFileSync('import', ['-window', 'root', path.join(app.dirs.root, 'typing.png')], { env: app.env });
      throw e;
    });
    assert.equal(form.get('user'), 'bob');
    assert.equal(form.get('pass'), 'pä$$ 密码');
  } finally {
    // The whole process group: the browser's own child processes too, which would otherwise go on
    // writing into its profile while the app's folders are removed.
    if (browser) { try { process.kill(-browser.pid, 'SIGKILL'); } catch { /* gone */ } }
    site.server.close();
    await app.close();
  }
});

test('global shortcut over another window: panel opens, Enter copies the password, window minimises', { timeout: 240000 }, async () => {
  const app = await launch();
  let other;
  try {
    await newVault(app, [loginItem()]);
    await waitFor(() => app.execute('return window.quickShortcutActive'), { timeout: 15000, message: 'shortcut registered' });
    other = spawn('xmessage', ['-geometry', '400x200+50+50', 'another application'], { env: app.env, stdio: 'ignore' });
    const otherId = await waitFor(async () => (await app.xdotool('search', '--class', 'xmessage')).stdout.trim().split('\n')[0], { message: 'other window' });
    await app.xdotool('windowactivate', '--sync', otherId);
    const active = async () => (await app.xdotool('getactivewindow')).stdout.trim();
    await waitFor(async () => (await active()) === otherId, { message: 'other window active' });

    await app.xdotool('key', 'ctrl+alt+space');
    const wid = await app.windowId();
    // On a loaded machine the key press, the window manager and the app's main loop can each lag.
    await waitFor(async () => (await active()) === wid, { timeout: 30000, message: 'app brought forward' });
    await waitFor(() => app.execute('return window.isQuickAccessOpen() && window.quickOpenedByGlobalHotkey === true'), { message: 'panel open' });
    await waitFor(() => app.execute("return document.activeElement && document.activeElement.id === 'quickSearchInput'"), { message: 'input focus' });

    await app.xdotool('key', 'Return');
    await waitFor(async () => /_NET_WM_STATE_HIDDEN/.test(await app.xprop('_NET_WM_STATE')), { timeout: 5000, message: 'minimised' });
    const clip = () => { try { return execFileSync('xclip', ['-selection', 'clipboard', '-o'], { env: app.env }).toString(); } catch { return ''; } };
    await waitFor(() => clip() === 'S3cret-不可说', { message: `password on the clipboard (have ${JSON.stringify(clip())})` });
    assert.equal(await app.execute('return window.isQuickAccessOpen()'), false);
  } finally {
    if (other) other.kill('SIGKILL');
    await app.close();
  }
});
