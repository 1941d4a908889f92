// The built companion extension in Debian's Chromium beside the real app: "🚀 跳转并自动登录"
// queues a hand-off on the app's bridge, the address the app hands to the default browser is
// opened in the extension's browser, and the extension fills and submits real login forms
// served on loopback. Runs inside the test network namespace (the bridge port is fixed).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import http from 'node:http';
import https from 'node:https';
import net from 'node:net';
import path from 'node:path';
import { execFileSync } from 'node:child_process';
import { chromium } from 'playwright-core';
import { launch, waitFor, sleep, installFakeOpener, buildDir } from '../e2e/harness.js';
import { APP_VERSION } from '../support/version.js';
import { isReference, fragmentValue } from '../../extension/src/match.js';

const EXTENSION_DIR = path.join(buildDir, 'extension/chromium');
const EXTENSION_ID = 'jbilfpbgfgkccajaaehanapdkhobcblm';
const BRIDGE = 'http://127.0.0.1:37892';
const TOTP_SECRET = 'JBSWY3DPEHPK3PXP';
const manifest = () => JSON.parse(fs.readFileSync(path.join(EXTENSION_DIR, 'manifest.json'), 'utf8'));

// ---- the login site -------------------------------------------------------------------------

const PAGES = {
  // A plain form with a one-time code box.
  '/plain': `<form method="post" action="/done/plain">
      <label>账号 <input name="user" autocomplete="username"></label>
      <label>密码 <input name="pass" type="password" autocomplete="current-password"></label>
      <label>动态码 <input name="code" autocomplete="one-time-code" inputmode="numeric"></label>
      <button>登录</button></form>`,
  // The password box appears only after the user name was sent.
  '/twostep': `<form id="f"><label for="u">邮箱</label><input id="u" name="identifier" type="email">
      <div id="pw" hidden><label for="p">密码</label><input id="p" type="password" name="pass"></div>
      <button id="next">下一步</button></form>
      <script>
        let step = 1;
        document.getElementById('f').addEventListener('submit', (e) => {
          e.preventDefault();
          if (step === 1) {
            if (!document.getElementById('u').value) return;
            step = 2;
            setTimeout(() => { document.getElementById('pw').hidden = false; document.getElementById('next').textContent = '登录'; }, 300);
            return;
          }
          fetch('/done/twostep', { method: 'POST', body: new URLSearchParams({ identifier: document.getElementById('u').value, pass: document.getElementById('p').value, steps: String(step) }) });
        });
      </script>`,
  // The form lives in a same-origin frame; a frame of another origin holds a form too.
  '/frame': `<h1>Sign in</h1><iframe id="same" src="/frame-inner" width="400" height="200"></iframe>
      <iframe id="foreign" src="http://127.0.0.2:{PORT}/trap" width="400" height="200"></iframe>`,
  '/frame-inner': `<form method="post" action="/done/frame"><input name="login" placeholder="用户名">
      <input type="password" name="secret"><input type="submit" value="登录"></form>`,
  '/trap': `<form method="post" action="/done/trap"><input name="user" autocomplete="username">
      <input type="password" name="pass"><button>登录</button></form>`,
  // Controlled inputs as script frameworks make them: the value property is watched, the page
  // keeps its own state, re-renders the boxes from it and posts the state, not the boxes.
  '/react': `<div id="app"><input id="name" aria-label="Username"><input id="secret" type="password" aria-label="Password">
      <button id="go" type="button" disabled>Sign in</button></div>
      <script>
        const state = { name: '', secret: '' };
        const native = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value');
        function control(el, key) {
          let tracked = '';
          Object.defineProperty(el, 'value', { configurable: true,
            get() { return native.get.call(this); }, set(v) { tracked = String(v); native.set.call(this, v); } });
          el.addEventListener('input', () => {
            const now = native.get.call(el);
            if (now !== tracked) { tracked = now; state[key] = now; }
            render();
          });
        }
        function render() {
          document.getElementById('name').value = state.name;
          document.getElementById('secret').value = state.secret;
          document.getElementById('go').disabled = !(state.name && state.secret);
        }
        control(document.getElementById('name'), 'name');
        control(document.getElementById('secret'), 'secret');
        document.getElementById('go').addEventListener('click', () => {
          fetch('/done/react', { method: 'POST', body: new URLSearchParams(state) });
        });
      </script>`,
};

function makeCert(dir) {
  const key = path.join(dir, 'site.key');
  const cert = path.join(dir, 'site.crt');
  execFileSync('openssl', ['req', '-x509', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:P-256', '-nodes', '-days', '1',
    '-subj', '/CN=127.0.0.1', '-addext', 'subjectAltName=IP:127.0.0.1,IP:127.0.0.2', '-keyout', key, '-out', cert], { stdio: 'ignore' });
  return { key: fs.readFileSync(key), cert: fs.readFileSync(cert) };
}

// One port, two loopback addresses, plain HTTP and TLS on the same socket (told apart by the
// first byte), so that two pages differ in exactly one of scheme or host.
async function startSite(dir) {
  const posts = [];
  let port;
  const handler = (req, res) => {
    const scheme = req.socket.encrypted ? 'https' : 'http';
    const url = new URL(req.url, `${scheme}://${req.headers.host}`);
    if (req.method === 'POST') {
      let data = '';
      req.on('data', (c) => { data += c; });
      req.on('end', () => {
        posts.push({ page: url.pathname.replace('/done/', ''), origin: `${scheme}://${req.headers.host}`, fields: Object.fromEntries(new URLSearchParams(data)) });
        res.writeHead(200, { 'content-type': 'text/html; charset=utf-8' });
        res.end('<!doctype html><meta charset="utf-8"><title>done</title><p>欢迎</p>');
      });
      return;
    }
    const body = PAGES[url.pathname];
    if (!body) { res.writeHead(404); res.end(); return; }
    res.writeHead(200, { 'content-type': 'text/html; charset=utf-8' });
    res.end(`<!doctype html><meta charset="utf-8"><title>Sign in</title>${body.replaceAll('{PORT}', String(port))}`);
  };
  const plain = http.createServer(handler);
  const secure = https.createServer(makeCert(dir), handler);
  const servers = [];
  const listen = (host, p) => new Promise((resolve, reject) => {
    const s = net.createServer((socket) => {
      socket.once('readable', () => {
        const first = socket.read(1);
        if (!first) { socket.destroy(); return; }
        socket.unshift(first);
        (first[0] === 0x16 ? secure : plain).emit('connection', socket);
      });
    });
    s.once('error', reject);
    s.listen(p, host, () => { servers.push(s); resolve(s.address().port); });
  });
  port = await listen('127.0.0.1', 0);
  await listen('127.0.0.2', port);
  return {
    port, posts,
    close: () => { for (const s of servers) s.close(); plain.close(); secure.close(); },
  };
}

// ---- the app and the bridge -----------------------------------------------------------------

// The bridge as the desktop's own user sees it (no Origin): what is still queued.
function pendingHandoffs() {
  return new Promise((resolve, reject) => {
    http.get(`${BRIDGE}/api/ql-bridge/poll`, (res) => {
      let data = '';
      res.on('data', (c) => { data += c; });
      res.on('end', () => { try { resolve(JSON.parse(data).handoffs); } catch (e) { reject(e); } });
    }).on('error', reject);
  });
}

const booted = (app) => waitFor(() => app.execute('return window.__quilletBootDone === true && window.desktopStorageInitialized === true'),
  { timeout: 30000, message: 'page boot' });

async function newVault(app, items) {
  await booted(app);
  await app.execute("document.getElementById('desktopGateSubmit').click()");
  await waitFor(() => app.execute("return window.desktopVaultUnlocked === true && !window.desktopGateBusy && document.getElementById('desktopVaultGate').classList.contains('hidden')"),
    { timeout: 60000, message: 'unlocked' });
  await app.executeAsync(`const done = arguments[arguments.length - 1];
    window.vaultItems = arguments[0];
    Promise.resolve(window.persistDesktopVaultStrict()).then(() => { window.renderVaultWorkspace(); done(true); }, (e) => done(String(e)));`, items);
}

const loginItem = (id, url, username, password, totp = '') => ({
  id, type: 'login', title: id, vault: '', isFavorite: false, updatedAt: '2026-12-01 10:00',
  fields: { url, username, password, totp }, customFields: [], tags: [], notes: '', passwordHistory: [],
});

// Selects the item and presses "🚀 跳转并自动登录" in its detail pane; returns the address the
// app gave the default browser.
async function goAndLogIn(app, opener, id) {
  const before = opener.opened().length;
  await waitFor(() => app.execute(`const row = document.querySelector('[data-action="selectVaultItem"][data-item-id="${id}"]');
    if (row) row.click(); return !!row;`), { message: `row ${id}` });
  await waitFor(() => app.execute(`const b = document.querySelector('[data-action="login-launch"][data-item-id="${id}"]');
    if (!b || b.textContent !== '🚀 跳转并自动登录') return false; b.click(); return true;`), { message: `launch button of ${id}` });
  return waitFor(() => opener.opened().length > before && opener.opened()[before], { message: 'address given to the browser' });
}

function totpWindow() {
  const now = Math.floor(Date.now() / 1000);
  return [-30, 0, 30].map((d) => execFileSync('oathtool', ['--totp', '-b', `--now=@${now + d}`, TOTP_SECRET]).toString().trim());
}

const withOrigin = (address, origin) => {
  const u = new URL(address);
  return `${origin}${u.pathname}${u.search}${u.hash}`;
};

test('companion extension in Chromium fills real login forms handed over by the app', { timeout: 600000 }, async (t) => {
  assert.ok(fs.existsSync(path.join(EXTENSION_DIR, 'manifest.json')), `no built extension at ${EXTENSION_DIR}; run scripts/build`);
  let opener;
  const app = await launch({ prepare: (dirs) => { opener = installFakeOpener(dirs); } });
  const site = await startSite(app.dirs.root);
  const profile = path.join(app.dirs.root, 'chromium-profile');
  // Developer mode makes the browser collect the extension's errors for the check at the end.
  fs.mkdirSync(path.join(profile, 'Default'), { recursive: true });
  fs.writeFileSync(path.join(profile, 'Default/Preferences'), JSON.stringify({ extensions: { ui: { developer_mode: true } } }));
  let context;
  try {
    const base = `http://127.0.0.1:${site.port}`;
    const secureBase = `https://127.0.0.1:${site.port}`;
    await newVault(app, [
      loginItem('plain', `${secureBase}/plain`, 'alice@example.com', 'S3cret-不可说 &#=', TOTP_SECRET),
      loginItem('twostep', `${base}/twostep`, 'bob@example.com', 'tw0-step pass'),
      loginItem('frame', `${base}/frame`, 'carol', 'fr@me-pass'),
      loginItem('react', `${base}/react`, 'dave', 'c0ntrolled!'),
    ]);

    context = await chromium.launchPersistentContext(profile, {
      executablePath: '/usr/bin/chromium',
      headless: false,
      env: { ...process.env, ...app.env },
      ignoreHTTPSErrors: true,
      args: ['--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-component-update',
        '--disable-sync', '--password-store=basic', `--disable-extensions-except=${EXTENSION_DIR}`, `--load-extension=${EXTENSION_DIR}`],
    });
    const worker = context.serviceWorkers()[0] || await context.waitForEvent('serviceworker', { timeout: 30000 });
    await t.test('Chromium gives the built extension its fixed id', () => {
      assert.equal(new URL(worker.url()).host, EXTENSION_ID);
    });

    await t.test('the app sees the extension online with its version', async () => {
      const s = await waitFor(async () => {
        const r = (await app.invoke('get_extension_bridge_status')).value;
        return r && r.extensionOnline && r.extVersion === manifest().version ? r : null;
      }, { timeout: 20000, message: 'extension online in the app' });
      assert.equal(s.extension_online, true);
    });

    const opened = [];
    const postsFor = (page) => site.posts.filter((p) => p.page === page);
    const acknowledged = () => waitFor(async () => (await pendingHandoffs()).length === 0, { message: 'hand-off acknowledged' });
    // One-click login from the app for a test page, then the address opened in a new tab.
    const logInAndOpen = async (id) => {
      const address = await goAndLogIn(app, opener, id);
      opened.push(address);
      const page = await context.newPage();
      await page.goto(address);
      return page;
    };

    await t.test('plain form with a one-time code, and only on the exact origin of the hand-off', async () => {
      const address = await goAndLogIn(app, opener, 'plain');
      opened.push(address);
      assert.ok(address.startsWith(`${secureBase}/plain#ql_autofill=`), address);
      assert.ok((await pendingHandoffs()).some((h) => h.url.startsWith(`${secureBase}/plain`)), 'hand-off queued');
      // The same address downgraded to http, and on another loopback name: never filled.
      const downgraded = await context.newPage();
      await downgraded.goto(withOrigin(address, base));
      const otherHost = await context.newPage();
      await otherHost.goto(withOrigin(address, `https://127.0.0.2:${site.port}`));
      // Give the extension several polls with those tabs open before the right one appears.
      await sleep(5000);
      const page = await context.newPage();
      await page.goto(address);
      const post = await waitFor(() => postsFor('plain')[0], { message: 'plain form posted' });
      assert.equal(post.origin, `https://127.0.0.1:${site.port}`);
      assert.equal(post.fields.user, 'alice@example.com');
      assert.equal(post.fields.pass, 'S3cret-不可说 &#=');
      assert.ok(totpWindow().includes(post.fields.code), `code ${post.fields.code}`);
      await acknowledged();
      assert.equal(postsFor('plain').length, 1);
      for (const p of [downgraded, otherHost]) {
        assert.deepEqual(await p.evaluate(() => [...document.querySelectorAll('input')].map((i) => i.value)), ['', '', ''], p.url());
        await p.close();
      }
    });

    await t.test('two-step page: user name first, password once its box appears', async () => {
      const page = await logInAndOpen('twostep');
      const post = await waitFor(() => postsFor('twostep')[0], { message: 'two-step form posted' });
      assert.deepEqual(post.fields, { identifier: 'bob@example.com', pass: 'tw0-step pass', steps: '2' });
      await acknowledged();
      // Our parameter is gone from the address bar; the history entry keeps the page.
      assert.equal(fragmentValue(page.url()), null);
    });

    await t.test('form inside a same-origin frame; the foreign frame stays empty', async () => {
      const page = await logInAndOpen('frame');
      const post = await waitFor(() => postsFor('frame')[0], { message: 'framed form posted' });
      assert.equal(post.origin, `http://127.0.0.1:${site.port}`);
      assert.deepEqual(post.fields, { login: 'carol', secret: 'fr@me-pass' });
      await acknowledged();
      const foreign = page.frames().find((f) => f.url().startsWith(`http://127.0.0.2:${site.port}/trap`));
      assert.ok(foreign, 'foreign frame loaded');
      assert.deepEqual(await foreign.evaluate(() => [...document.querySelectorAll('input')].map((i) => i.value)), ['', '']);
      assert.equal(postsFor('trap').length, 0);
    });

    await t.test('controlled inputs of a script framework take the values', async () => {
      const page = await logInAndOpen('react');
      const post = await waitFor(() => postsFor('react')[0], { message: 'controlled form posted' });
      assert.deepEqual(post.fields, { name: 'dave', secret: 'c0ntrolled!' });
      await acknowledged();
    });

    await t.test('"⚡ 填入账密" fills the tab in front when it shows the item\'s site', async () => {
      const page = await context.newPage();
      await page.goto(`${base}/react`);
      await page.bringToFront();
      const before = postsFor('react').length;
      await app.execute(`document.querySelector('[data-action="selectVaultItem"][data-item-id="react"]').click()`);
      await waitFor(() => app.execute(`const b = document.querySelector('[data-action="login-fill-tab"][data-item-id="react"]');
        if (!b) return false; b.click(); return true;`), { message: 'fill button' });
      const post = await waitFor(() => postsFor('react')[before], { message: 'front tab posted' });
      assert.deepEqual(post.fields, { name: 'dave', secret: 'c0ntrolled!' });
      await acknowledged();
      await page.close();
    });

    await t.test('popup: connection, app version and reconnect, in light and dark', async () => {
      const page = await context.newPage();
      await page.goto(`chrome-extension://${EXTENSION_ID}/popup.html`);
      await waitFor(async () => (await page.textContent('#state')) === '已连接', { message: 'popup connected' });
      assert.equal(await page.textContent('#appVersion'), `v${APP_VERSION}`);
      await page.click('text=重新连接');
      await waitFor(async () => (await page.textContent('#state')) === '已连接', { message: 'popup reconnected' });
      const background = () => page.evaluate(() => getComputedStyle(document.body).backgroundColor);
      await page.emulateMedia({ colorScheme: 'light' });
      const light = await background();
      await page.emulateMedia({ colorScheme: 'dark' });
      assert.notEqual(await background(), light);
      await page.close();
    });

    await t.test('the background keeps polling while the browser sits idle', async () => {
      // One window stays open, as with a user who walked away from the browser.
      const idle = await context.newPage();
      for (const p of context.pages()) if (p !== idle) await p.close().catch(() => {});
      // Longer than the browser's 30-second idle limit for extension backgrounds.
      await sleep(40000);
      const r = (await app.invoke('get_extension_bridge_status')).value;
      assert.equal(r.extensionOnline, true);
    });

    await t.test('the extension reported no errors', async () => {
      const page = await context.newPage();
      await page.goto('chrome://extensions');
      const info = await page.evaluate((id) => new Promise((resolve) => chrome.developerPrivate.getExtensionInfo(id, resolve)), EXTENSION_ID);
      assert.deepEqual(info.installWarnings, []);
      assert.deepEqual(info.manifestErrors, []);
      assert.deepEqual(info.runtimeErrors.map((e) => e.message), []);
      await page.close();
    });

    await context.close();
    context = null;

    await t.test('no password in the browser history', () => {
      const passwords = ['S3cret-不可说 &#=', 'tw0-step pass', 'fr@me-pass', 'c0ntrolled!'];
      const copy = path.join(app.dirs.root, 'History.copy');
      fs.copyFileSync(path.join(profile, 'Default/History'), copy);
      const urls = execFileSync('sqlite3', [copy, 'select url from urls'], { encoding: 'utf8' }).split('\n').filter(Boolean);
      assert.ok(urls.some((u) => u.includes('/plain')), 'history holds the visited pages');
      for (const u of urls) {
        for (const p of passwords) {
          assert.ok(!u.includes(p) && !u.includes(encodeURIComponent(p)), `password in ${u}`);
        }
      }
      const tokens = opened.map(fragmentValue).filter((v) => v !== null && !isReference(v));
      assert.deepEqual(tokens, [], 'the app opens addresses that carry only a hand-off reference');
      for (const u of urls) {
        const v = fragmentValue(u);
        assert.ok(v === null || isReference(v), `only a reference in ${u}`);
      }
    });
  } finally {
    if (context) await context.close().catch(() => {});
    site.close();
    await app.close();
  }
});
