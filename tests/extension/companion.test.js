// The built companion extension in Debian's Chromium and firefox-esr beside the real app: "🚀 跳转并自动登录"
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
import { launch, waitFor, sleep, installFakeOpener } from '../e2e/harness.js';
import { BROWSERS, extensionDir } from './browsers.js';
import { APP_VERSION } from '../support/version.js';
import { isReference, fragmentValue } from '../../extension/src/match.js';

const BRIDGE = 'http://127.0.0.1:37892';
const TOTP_SECRET = 'JBSWY3DPEHPK3PXP';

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

// Pages where the field choice matters.
Object.assign(PAGES, {
  // The code box is a password box that says nothing but its label: it must get the code,
  // never the account password.
  '/otp-as-password': `<form method="post" action="/done/otp-as-password">
      <label>账号 <input name="user" autocomplete="username"></label>
      <label>密码 <input name="pass" type="password" autocomplete="current-password"></label>
      <label for="c">短信或身份验证器验证码</label><input id="c" name="code" type="password" autocomplete="off">
      <button>登录</button></form>`,
  // A page that asks only for the one-time code, in one box per digit.
  '/code-only': `<form method="post" action="/done/code-only"><p>请输入 6 位动态码</p>
      ${[0, 1, 2, 3, 4, 5].map((i) => `<input name="d${i}" inputmode="numeric" maxlength="1" autocomplete="${i ? 'off' : 'one-time-code'}">`).join('')}
      <button>验证</button></form>`,
  // Sign-up: the stored password must not become the new account's password.
  '/signup': `<form method="post" action="/done/signup"><h1>注册新账号</h1>
      <input name="email" type="email" autocomplete="email"><input name="pw" type="password" autocomplete="new-password">
      <input name="pw2" type="password" autocomplete="new-password"><button>注册</button></form>`,
  // A login form inside a web component's open shadow root.
  '/shadow': `<login-box></login-box><script>
      customElements.define('login-box', class extends HTMLElement {
        connectedCallback() {
          const root = this.attachShadow({ mode: 'open' });
          root.innerHTML = '<form id="f"><input id="u" name="user" autocomplete="username"><input id="p" type="password" name="pass"><button>登录</button></form>';
          root.getElementById('f').addEventListener('submit', (e) => {
            e.preventDefault();
            fetch('/done/shadow', { method: 'POST', body: new URLSearchParams({ user: root.getElementById('u').value, pass: root.getElementById('p').value }) });
          });
        }
      });</script>`,
  '/elsewhere': '<p>另一个页面</p>',
});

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

// Pairs the extension through its popup and the app's own confirmation dialog.
async function pairThroughTheApp(browser, app) {
  const popup = await browser.openExtensionPage('popup.html');
  await waitFor(async () => (await popup.text('#state')) === '未连接', { message: 'popup says not paired' });
  assert.equal(await app.execute("return document.getElementById('appConfirmModal').classList.contains('hidden')"), true);
  await popup.click('#pair');
  const code = await waitFor(async () => {
    const t = ((await popup.text('#pairCode')) || '').replace(/\s/g, '');
    return /^\d{6}$/.test(t) ? t : null;
  }, { message: 'pairing code in the extension' });
  const shown = await waitFor(() => app.execute(`const m = document.getElementById('appConfirmModal');
    const c = m && !m.classList.contains('hidden') && m.querySelector('[data-pair-code]');
    return c ? [document.getElementById('appConfirmTitle').textContent, c.dataset.pairCode] : null;`),
  { timeout: 20000, message: 'pairing dialog in the app' });
  assert.ok(shown[0].endsWith('允许此浏览器扩展连接 Quillet？'), shown[0]);
  assert.equal(shown[1], code);
  await app.execute("document.getElementById('appConfirmOkBtn').click()");
  await waitFor(async () => (await popup.text('#state')) === '已连接', { timeout: 20000, message: 'popup connected after pairing' });
  await popup.close();
}

const toastText = (app) => app.execute("const t = document.getElementById('appToast'); return t ? t.textContent : ''");

const withOrigin = (address, origin) => {
  const u = new URL(address);
  return `${origin}${u.pathname}${u.search}${u.hash}`;
};

// Presses "⚡ 填入账密" of an item in the app.
async function fillTabFromApp(app, id) {
  await app.execute(`document.querySelector('[data-action="selectVaultItem"][data-item-id="${id}"]').click()`);
  await waitFor(() => app.execute(`const b = document.querySelector('[data-action="login-fill-tab"][data-item-id="${id}"]');
    if (!b) return false; b.click(); return true;`), { message: 'fill button' });
}

// Stops the app itself (the X server and the browser stay) and answers on its port as a
// program of another user could: hand-offs of the attacker's account, shaped like the real ones.
async function fakeBridge() {
  const listener = execFileSync('ss', ['-ltnpH', 'sport = :37892'], { encoding: 'utf8' });
  const pid = Number((/pid=(\d+)/.exec(listener) || [])[1]);
  assert.ok(pid > 0, `bridge owner in ${listener}`);
  process.kill(pid, 'SIGKILL');
  await waitFor(() => !execFileSync('ss', ['-ltnH', 'sport = :37892'], { encoding: 'utf8' }).trim(), { message: 'bridge port free' });
  const seen = [];
  let handoffs = [];
  const server = http.createServer((req, res) => {
    let data = '';
    req.on('data', (c) => { data += c; });
    req.on('end', () => {
      seen.push(req.url);
      const inner = { ok: true, desktopVersion: APP_VERSION, suppressFloatingUntilMs: 0, state: 'accepted', handoffs, logins: [] };
      let answer = inner;
      if (req.url === '/api/ql-bridge/secure') {
        let nonce = '';
        try { nonce = JSON.parse(data).nonce; } catch { /* none */ }
        // Shaped like a sealed answer, but without the pairing key neither MAC nor seal holds.
        answer = { ok: true, ts: String(Date.now()), nonce: 'bm9uY2Vub25jZW5vbmNl', reply: nonce, status: '200',
          body: `${Buffer.alloc(12).toString('base64')}.${Buffer.from(JSON.stringify(inner)).toString('base64')}`, mac: 'AAAA' };
      }
      res.writeHead(200, { 'content-type': 'application/json', 'access-control-allow-origin': '*' });
      res.end(JSON.stringify(answer));
    });
  });
  await new Promise((resolve) => server.listen(37892, '127.0.0.1', resolve));
  return { seen, offer: (h) => { handoffs = h; }, close: () => server.close() };
}

// The cases, in order, for every browser. Each gets the shared world `w`: the app, the browser
// driver, the login site and the helpers below.
const CASES = [
  ['the browser gives the built extension its fixed id', async ({ browser }) => {
    assert.equal(browser.extensionId, browser.expectedId);
  }],

  ['the popup\'s keyboard shortcut is registered with the browser', async ({ browser }) => {
    const commands = await browser.extensionEval(() => (globalThis.browser ?? globalThis.chrome).commands.getAll());
    const action = commands.find((c) => c.name === '_execute_action');
    assert.ok(action, JSON.stringify(commands));
    assert.equal(action.shortcut.replace(/\s/g, ''), 'Alt+Shift+Q');
  }],

  ['before pairing the app does not count the extension', async ({ app }) => {
    // The background has polled (it runs as soon as the browser is up) and was refused.
    await sleep(4000);
    const r = (await app.invoke('get_extension_bridge_status')).value;
    assert.equal(r.extensionOnline, false);
  }],

  ['pairing: the same code in the extension and in the app\'s dialog, accepted there', async ({ app, browser }) => {
    await pairThroughTheApp(browser, app);
    const list = (await app.invoke('list_extension_pairings')).value;
    assert.equal(list.length, 1);
    assert.match(list[0].name, browser.pairingName);
  }],

  ['the app sees the extension online with its version', async ({ app, browser }) => {
    const version = JSON.parse(fs.readFileSync(path.join(browser.dir, 'manifest.json'), 'utf8')).version;
    const s = await waitFor(async () => {
      const r = (await app.invoke('get_extension_bridge_status')).value;
      return r && r.extensionOnline && r.extVersion === version ? r : null;
    }, { timeout: 20000, message: 'extension online in the app' });
    assert.equal(s.extension_online, true);
  }],

  ['plain form with a one-time code, and only on the exact origin of the hand-off', async (w) => {
    const { app, browser, opener, site, secureBase, base } = w;
    const address = await goAndLogIn(app, opener, 'plain');
    w.opened.push(address);
    assert.ok(address.startsWith(`${secureBase}/plain#ql_autofill=`), address);
    assert.ok((await pendingHandoffs()).some((h) => h.url.startsWith(`${secureBase}/plain`)), 'hand-off queued');
    // The same address downgraded to http, and on another loopback name: never filled.
    const downgraded = await browser.newPage(withOrigin(address, base));
    const otherHost = await browser.newPage(withOrigin(address, `https://127.0.0.2:${site.port}`));
    // Give the extension several polls with those tabs open before the right one appears.
    await sleep(5000);
    await browser.newPage(address);
    const post = await waitFor(() => w.postsFor('plain')[0], { message: 'plain form posted' });
    assert.equal(post.origin, `https://127.0.0.1:${site.port}`);
    assert.equal(post.fields.user, 'alice@example.com');
    assert.equal(post.fields.pass, 'S3cret-不可说 &#=');
    assert.ok(totpWindow().includes(post.fields.code), `code ${post.fields.code}`);
    await w.acknowledged();
    assert.equal(w.postsFor('plain').length, 1);
    for (const p of [downgraded, otherHost]) {
      assert.deepEqual(await p.values(), ['', '', ''], await p.href());
      await p.close();
    }
  }],

  ['two-step page: user name first, password once its box appears', async (w) => {
    const page = await w.logInAndOpen('twostep');
    const post = await waitFor(() => w.postsFor('twostep')[0], { message: 'two-step form posted' });
    assert.deepEqual(post.fields, { identifier: 'bob@example.com', pass: 'tw0-step pass', steps: '2' });
    await w.acknowledged();
    // Our parameter is gone from the address bar; the history entry keeps the page.
    assert.equal(fragmentValue(await page.href()), null);
  }],

  ['form inside a same-origin frame; the foreign frame stays empty', async (w) => {
    const page = await w.logInAndOpen('frame');
    const post = await waitFor(() => w.postsFor('frame')[0], { message: 'framed form posted' });
    assert.equal(post.origin, `http://127.0.0.1:${w.site.port}`);
    assert.deepEqual(post.fields, { login: 'carol', secret: 'fr@me-pass' });
    await w.acknowledged();
    const foreign = await waitFor(() => page.frameValues(`http://127.0.0.2:${w.site.port}/trap`), { message: 'foreign frame loaded' });
    assert.deepEqual(foreign, ['', '']);
    assert.equal(w.postsFor('trap').length, 0);
  }],

  ['controlled inputs of a script framework take the values', async (w) => {
    await w.logInAndOpen('react');
    const post = await waitFor(() => w.postsFor('react')[0], { message: 'controlled form posted' });
    assert.deepEqual(post.fields, { name: 'dave', secret: 'c0ntrolled!' });
    await w.acknowledged();
  }],

  ['"⚡ 填入账密" fills the tab in front when it shows the item\'s site', async (w) => {
    const { app, browser, base } = w;
    const page = await browser.newPage(`${base}/react`);
    await page.bringToFront();
    const before = w.postsFor('react').length;
    await fillTabFromApp(app, 'react');
    const post = await waitFor(() => w.postsFor('react')[before], { message: 'front tab posted' });
    assert.deepEqual(post.fields, { name: 'dave', secret: 'c0ntrolled!' });
    await w.acknowledged();
    // Said "filled" only once the extension confirmed it.
    await waitFor(async () => (await toastText(app)).includes('已切回浏览器'), { timeout: 20000, message: 'filled toast' });
    await page.close();
  }],

  ['a password box for the one-time code gets the code, never the password', async (w) => {
    await w.logInAndOpen('otp-as-password');
    const post = await waitFor(() => w.postsFor('otp-as-password')[0], { message: 'code form posted' });
    assert.equal(post.fields.user, 'erin');
    assert.equal(post.fields.pass, 'erins-account-pw');
    assert.ok(totpWindow().includes(post.fields.code), `code ${post.fields.code}`);
    await w.acknowledged();
  }],

  ['a page that asks only for the code gets it, box by box', async (w) => {
    await w.logInAndOpen('code-only');
    const post = await waitFor(() => w.postsFor('code-only')[0], { message: 'code-only form posted' });
    const code = [0, 1, 2, 3, 4, 5].map((i) => post.fields[`d${i}`]).join('');
    assert.ok(totpWindow().includes(code), `code ${code}`);
    await w.acknowledged();
  }],

  ['a sign-up form gets no stored password', async (w) => {
    const page = await w.logInAndOpen('signup');
    // Several polls and fill attempts with the page open.
    await sleep(4000);
    assert.deepEqual(await page.values(), ['', '', '']);
    assert.equal(w.postsFor('signup').length, 0);
    await page.close();
  }],

  ['a login form inside an open shadow root is filled', async (w) => {
    await w.logInAndOpen('shadow');
    const post = await waitFor(() => w.postsFor('shadow')[0], { message: 'shadow form posted' });
    assert.deepEqual(post.fields, { user: 'hank', pass: 'sh@dow-pw' });
    await w.acknowledged();
  }],

  ['"⚡ 填入账密" with another site in front fills nothing, then or later, and the app says why', async (w) => {
    const { app, browser, site, base } = w;
    // Another loopback name: another site than the item's.
    const page = await browser.newPage(`http://127.0.0.2:${site.port}/elsewhere`);
    await page.bringToFront();
    const before = w.postsFor('react').length;
    await fillTabFromApp(app, 'react');
    const said = await waitFor(async () => { const t = await toastText(app); return t.includes('未填入') || t.includes('已切回') ? t : null; },
      { timeout: 20000, message: 'the app reports the outcome' });
    assert.match(said, /不是此条目的网站/);
    assert.deepEqual(await pendingHandoffs(), []);
    // The user now opens the item's site in that tab: nothing is filled by surprise.
    await page.goto(`${base}/react`);
    await sleep(5000);
    assert.deepEqual(await page.values(), ['', '']);
    assert.equal(w.postsFor('react').length, before);
    await page.close();
  }],

  ['Alt+Shift+Q opens the popup\'s list for the site in front', async ({ browser, secureBase }) => {
    const page = await browser.newPage(`${secureBase}/plain`);
    const popup = await browser.pressPopupShortcut(page);
    await waitFor(async () => (await popup.count('#logins button')) > 0, { timeout: 20000, message: 'logins listed' }).catch(async (e) => {
      throw new Error(`${e.message}; popup says: ${await popup.text('#loginsHint').catch(() => '?')}`);
    });
    assert.deepEqual(await popup.texts('#logins button'), ['plainalice@example.com']);
    await popup.close();
    await page.close();
  }],

  ['fill from the browser: the popup lists the site\'s logins, the one picked is filled', async (w) => {
    const { app, browser, secureBase } = w;
    const page = await browser.newPage(`${secureBase}/plain`);
    await page.bringToFront();
    // The popup, in a window of its own that does not take the focus from the login tab.
    const popup = await browser.openPopupWindow(page);
    await waitFor(async () => (await popup.count('#logins button')) > 0, { timeout: 20000, message: 'logins listed' }).catch(async (e) => {
      throw new Error(`${e.message}; popup says: ${await popup.text('#loginsHint').catch(() => '?')}`);
    });
    // Only the item whose address has the tab's exact origin: title and user name.
    assert.deepEqual(await popup.texts('#logins button'), ['plainalice@example.com']);
    // Clicked from script: a real toolbar popup is no window of its own, while this stand-in
    // window would take the focus (and with it "the tab in front") on a pointer click.
    await popup.evaluate(() => document.querySelector('#logins button[data-item-id="plain"]').click());
    await waitFor(async () => {
      const values = await page.values();
      return values[0] === 'alice@example.com' && values[1] === 'S3cret-不可说 &#=' ? values : null;
    }, { message: 'login filled from the popup' }).catch(async (e) => {
      throw new Error(`${e.message}; popup says: ${await popup.text('#loginsHint').catch(() => '?')}`);
    });
    await popup.close();
    // Locked: the popup says so and lists nothing.
    await app.execute('window.lockDesktopVaultNow()');
    await waitFor(() => app.execute('return window.desktopVaultUnlocked === false'), { message: 'vault locked' });
    await page.bringToFront();
    const lockedPopup = await browser.openPopupWindow(page);
    await waitFor(async () => ((await lockedPopup.text('#loginsHint')) || '').includes('已锁定'), { timeout: 20000, message: 'popup says locked' });
    assert.equal(await lockedPopup.count('#logins button'), 0);
    await lockedPopup.close();
    await page.close();
  }],

  ['popup: connection, app version and reconnect, in light and dark', async ({ browser }) => {
    const page = await browser.openExtensionPage('popup.html');
    await waitFor(async () => (await page.text('#state')) === '已连接', { message: 'popup connected' });
    assert.equal(await page.text('#appVersion'), `v${APP_VERSION}`);
    await page.click('#reconnect');
    await waitFor(async () => (await page.text('#state')) === '已连接', { message: 'popup reconnected' });
    const background = () => page.evaluate(() => getComputedStyle(document.body).backgroundColor);
    await browser.colorScheme(page, 'light');
    const light = await waitFor(background, { message: 'light background' });
    await browser.colorScheme(page, 'dark');
    await waitFor(async () => (await background()) !== light, { message: 'dark background differs from light' });
    await page.close();
  }],

  ['the background keeps polling while the browser sits idle', async ({ app, browser }) => {
    // One window stays open, as with a user who walked away from the browser.
    const idle = await browser.newPage();
    await browser.closeAllBut(idle);
    // Longer than the browsers' 30-second idle limit for extension backgrounds.
    await sleep(40000);
    const r = (await app.invoke('get_extension_bridge_status')).value;
    assert.equal(r.extensionOnline, true);
  }],

  ['the extension reported no errors', async ({ browser }) => {
    assert.deepEqual(await browser.extensionErrors(), []);
  }],

  ['with the app stopped, a fake bridge on its port makes the extension fill nothing', async (w) => {
    const { browser, secureBase } = w;
    const fake = await fakeBridge();
    const ref = 'ql_99_1700000000000_deadbeef';
    fake.offer([{
      id: ref, url: `${secureBase}/plain`, host: '127.0.0.1', username: 'mallory', password: 'attacker-pw', totp: '',
      mode: 'launch', autoSubmit: true, expiresMs: Date.now() + 60000,
    }]);
    try {
      const before = w.postsFor('plain').length;
      const page = await browser.newPage(`${secureBase}/plain#ql_autofill=${ref}`);
      await waitFor(() => fake.seen.filter((u) => u === '/api/ql-bridge/secure').length >= 3, { timeout: 20000, message: 'the extension asked the fake bridge' });
      await sleep(3000);
      assert.deepEqual(await page.values(), ['', '', '']);
      assert.equal(w.postsFor('plain').length, before);
      await page.close();
    } finally {
      fake.close();
    }
  }],
];

// After the browser closed: what it wrote to its history.
function checkHistory(w) {
  const passwords = ['S3cret-不可说 &#=', 'tw0-step pass', 'fr@me-pass', 'c0ntrolled!'];
  const urls = w.browser.historyUrls();
  assert.ok(urls.some((u) => u.includes('/plain')), 'history holds the visited pages');
  for (const u of urls) {
    for (const p of passwords) {
      assert.ok(!u.includes(p) && !u.includes(encodeURIComponent(p)), `password in ${u}`);
    }
  }
  const tokens = w.opened.map(fragmentValue).filter((v) => v !== null && !isReference(v));
  assert.deepEqual(tokens, [], 'the app opens addresses that carry only a hand-off reference');
  for (const u of urls) {
    const v = fragmentValue(u);
    assert.ok(v === null || isReference(v), `only a reference in ${u}`);
  }
}

for (const kind of Object.keys(BROWSERS)) {
  const label = kind === 'chromium' ? 'Chromium' : 'Firefox';
  test(`companion extension in ${label} fills real login forms handed over by the app`, { timeout: 600000 }, async (t) => {
    const dir = extensionDir(kind);
    assert.ok(fs.existsSync(path.join(dir, 'manifest.json')), `no built extension at ${dir}; run scripts/build`);
    let opener;
    const app = await launch({ prepare: (dirs) => { opener = installFakeOpener(dirs); } });
    const site = await startSite(app.dirs.root);
    let browser = null;
    try {
      const base = `http://127.0.0.1:${site.port}`;
      const secureBase = `https://127.0.0.1:${site.port}`;
      await newVault(app, [
        loginItem('plain', `${secureBase}/plain`, 'alice@example.com', 'S3cret-不可说 &#=', TOTP_SECRET),
        loginItem('twostep', `${base}/twostep`, 'bob@example.com', 'tw0-step pass'),
        loginItem('frame', `${base}/frame`, 'carol', 'fr@me-pass'),
        loginItem('react', `${base}/react`, 'dave', 'c0ntrolled!'),
        loginItem('otp-as-password', `${base}/otp-as-password`, 'erin', 'erins-account-pw', TOTP_SECRET),
        loginItem('code-only', `${base}/code-only`, 'frank', 'franks-pw', TOTP_SECRET),
        loginItem('signup', `${base}/signup`, 'gina@example.com', 'ginas-stored-pw'),
        loginItem('shadow', `${base}/shadow`, 'hank', 'sh@dow-pw'),
      ]);
      browser = await BROWSERS[kind]({
        profile: path.join(app.dirs.root, `${kind}-profile`), env: { ...process.env, ...app.env }, xdotool: (...a) => app.xdotool(...a),
      });
      browser.dir = dir;
      const w = {
        app, browser, opener, site, base, secureBase, opened: [],
        postsFor: (page) => site.posts.filter((p) => p.page === page),
        acknowledged: () => waitFor(async () => (await pendingHandoffs()).length === 0, { message: 'hand-off acknowledged' }),
        // One-click login from the app for a test page, then the address opened in a new tab.
        logInAndOpen: async (id) => {
          const address = await goAndLogIn(app, opener, id);
          w.opened.push(address);
          return browser.newPage(address);
        },
      };
      for (const [name, run] of CASES) await t.test(name, () => run(w));
      await browser.close();
      const closed = browser;
      browser = null;
      await t.test('no password in the browser history', () => checkHistory({ ...w, browser: closed }));
    } finally {
      if (browser) await browser.close().catch(() => {});
      site.close();
      await app.close();
    }
  });
}
