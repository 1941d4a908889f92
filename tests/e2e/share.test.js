// One-time share links end to end: the real app, signed in to our real sync server on loopback,
// makes the links; real browsers (Chromium through Playwright, Firefox through WebDriver BiDi)
// open them on the server's recipient page. The server's clock is moved for expiry, and its
// database is read to see what it keeps.
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { createHmac } from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { chromium } from 'playwright';
import puppeteer from 'puppeteer-core';
import { launch, waitFor, buildDir } from './harness.js';
import { pageBooted, vaultOpen } from '../support/app-gate.js';
import { createAccount, adoptSessionScript, call } from '../support/cloud.js';
import { startServer, sqliteStorage, TestClock, tempDir } from '../../server/test/harness.mjs';

const ITEM = {
  id: 'mail-login', type: 'login', title: '公司邮箱', vault: '', isFavorite: false, updatedAt: '2026-01-01 10:00',
  fields: { username: 'ann@example.org', password: 'Sh4re-Me-0nce!', url: 'https://mail.example.org', totp: 'JBSWY3DPEHPK3PXP' },
  customFields: [], tags: [], notes: 'never in a link', passwordHistory: [], attachments: [],
};
const GONE = '这个分享链接已失效：它可能已过期、已被打开过允许的次数，或已被分享者撤回。请联系分享者重新分享。';
// Not under test-results: the page suites' runner empties that folder when it starts, which can
// be while this file runs.
const shots = path.join(buildDir, 'e2e-shots', 'share');

let server;
let clock;
let dataDir;
let app;
let browser;
const serverRequests = [];

// Makes a link in the app's share dialog, as a user would fill it in.
async function shareFromApp({ lifetime = '86400', views = '1', passphrase = '', totp = false } = {}) {
  await app.execute(`
    selectVaultItem(arguments[0]);
    document.querySelector('[data-action="detailShare"]').click();`, ITEM.id);
  await waitFor(() => app.execute("return !!document.getElementById('shareCreateBtn') && document.getElementById('secureShareList').textContent !== '正在读取…'"),
    { message: 'share dialog' });
  await app.execute(`
    const set = (id, v) => { const el = document.getElementById(id); el.value = v; el.dispatchEvent(new Event('change', { bubbles: true })); };
    set('shareLifetime', arguments[0]); set('shareMaxViews', arguments[1]); set('sharePassphrase', arguments[2]);
    document.getElementById('shareOptTotp').checked = arguments[3];
    document.getElementById('shareCreateBtn').click();`, lifetime, views, passphrase, totp);
  return waitFor(() => app.execute("return document.getElementById('secureShareLink')?.value || ''"), { timeout: 30000, message: 'share link' });
}

// Opens a link in a fresh Chromium page; with a passphrase list, tries each in turn.
async function openInChromium(link, { passphrases = [], click = true } = {}) {
  const context = await browser.newContext();
  const page = await context.newPage();
  const requests = [];
  page.on('request', (r) => requests.push(r.url()));
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto(link);
  if (click) await page.click('#share-open-btn');
  const notices = [];
  for (const p of passphrases) {
    await page.waitForSelector('#share-pass:not([hidden])');
    await page.fill('#share-pass-input', p);
    await page.click('#share-pass-btn');
    await page.waitForFunction(() => !document.getElementById('share-pass-error').hidden || !document.getElementById('share-content').hidden);
    notices.push(await page.evaluate(() => (document.getElementById('share-pass-error').hidden ? '' : document.getElementById('share-pass-error').textContent)));
  }
  await page.waitForFunction(() => !document.getElementById('share-content').hidden || document.getElementById('share-status').classList.contains('bad'));
  await page.waitForFunction(() => !/^-+$/.test(document.querySelector('[data-value="totp"]')?.textContent || ''));
  const shown = await page.evaluate(() => {
    for (const b of document.querySelectorAll('[data-field="password"] button')) if (b.textContent === '显示') b.click();
    const v = (name) => document.querySelector(`[data-value="${name}"]`)?.textContent ?? null;
    return {
      opened: !document.getElementById('share-content').hidden, status: document.getElementById('share-status').textContent,
      heading: document.getElementById('share-heading').textContent, username: v('username'), password: v('password'),
      url: v('url'), notes: v('notes'), totp: v('totp'), address: location.href,
    };
  });
  return { ...shown, notices, requests, errors, page, close: () => context.close() };
}

// The current six-digit code of the base32 secret JBSWY3DPEHPK3PXP, for a given time.
function totpAt(ms) {
  const key = Buffer.from([0x48, 0x65, 0x6c, 0x6c, 0x6f, 0x21, 0xde, 0xad, 0xbe, 0xef]);
  const msg = Buffer.alloc(8);
  msg.writeBigUInt64BE(BigInt(Math.floor(ms / 30000)));
  const h = createHmac('sha1', key).update(msg).digest();
  const o = h[h.length - 1] & 15;
  return String((h.readUInt32BE(o) & 0x7fffffff) % 1e6).padStart(6, '0');
}

const parse = (link) => {
  const u = new URL(link);
  return { id: u.pathname.split('/').pop(), key: u.hash.slice(1) };
};

describe('one-time share links', { timeout: 600000 }, () => {
  before(async () => {
    fs.mkdirSync(shots, { recursive: true });
    dataDir = tempDir('quillet-share-e2e-');
    clock = new TestClock(dataDir);
    server = await startServer({ storage: sqliteStorage(dataDir), clock });
    const account = await createAccount(server.base, { prefix: 'sharer' });
    app = await launch();
    await pageBooted(app);
    await app.execute("document.getElementById('desktopGateSubmit').click()");
    await vaultOpen(app);
    await app.executeAsync(`const done = arguments[arguments.length - 1];
      window.vaultItems = [arguments[0]];
      window.persistDesktopVaultStrict().then(() => { window.renderVaultWorkspace(); done(true); }, (e) => done(String(e)));`, ITEM);
    const signed = await app.executeAsync(`const done = arguments[arguments.length - 1];
      (function () { ${adoptSessionScript} }).apply(null, arguments).then(done, (e) => done(String(e)));`,
    server.base, account.token, account.username);
    assert.equal(signed, true);
    browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--no-sandbox', '--disable-gpu'] });
  });

  after(async () => {
    await browser?.close();
    await app?.close();
    await server?.stop();
  });

  test('"1 view, 1 hour": Chromium shows the login once, the second opening is told it is used up', async () => {
    const link = await shareFromApp({ lifetime: '3600', views: '1' });
    const { id, key } = parse(link);
    assert.equal(new URL(link).origin, server.base);
    assert.match(key, /^[A-Za-z0-9_-]{43}$/);
    assert.equal(await app.execute("return document.getElementById('secureShareValidity').textContent"), '对方打开一次后链接就失效。60 分钟后自动失效。');
    await app.screenshot(path.join(shots, 'app-share-dialog.png'));

    const first = await openInChromium(link);
    try {
      assert.deepEqual([first.opened, first.heading, first.username, first.password, first.url, first.notes],
        [true, '公司邮箱', 'ann@example.org', 'Sh4re-Me-0nce!', 'https://mail.example.org', null]);
      assert.equal(first.totp, null);
      assert.deepEqual(first.errors, []);
      // Nothing of the key travels: not in any requested address, and the page drops it from its own.
      for (const r of first.requests) assert.ok(!r.includes(key), r);
      assert.deepEqual(first.requests.filter((r) => r.includes('/api/')), [`${server.base}/api/v1/vault/share/${id}/open`]);
      assert.equal(first.address, `${server.base}/s/${id}`);
      await first.page.screenshot({ path: path.join(shots, 'recipient-opened.png') });
    } finally {
      await first.close();
    }
    const second = await openInChromium(link);
    try {
      assert.equal(second.opened, false);
      assert.equal(second.status, GONE);
      assert.equal(second.username, null);
      await second.page.screenshot({ path: path.join(shots, 'recipient-gone.png') });
    } finally {
      await second.close();
    }
  });

  test('a passphrase share refuses a wrong passphrase, then opens with the right one on one opening', async () => {
    const link = await shareFromApp({ lifetime: '86400', views: '3', passphrase: 'blue horse 42', totp: true });
    const { id } = parse(link);
    const before = Date.now();
    const r = await openInChromium(link, { passphrases: ['green horse', 'blue horse 42'] });
    try {
      assert.deepEqual(r.notices, ['访问口令不对', '']);
      assert.deepEqual([r.opened, r.username, r.password], [true, 'ann@example.org', 'Sh4re-Me-0nce!']);
      // The two-step secret was shared: the page shows the current code, not the secret.
      assert.ok([totpAt(before), totpAt(Date.now())].includes(r.totp), r.totp);
      assert.equal(r.requests.filter((u) => u.includes('/open')).length, 1);
    } finally {
      await r.close();
    }
    // The app's list says two openings are left.
    await app.execute('refreshDesktopShareList()');
    await waitFor(async () => (await app.execute(`return document.querySelector('[data-share-row="${id}"]')?.textContent || ''`)).includes('还能开 2 次'),
      { message: 'list shows 2 openings left' });
    assert.match(await app.execute(`return document.querySelector('[data-share-row="${id}"]').textContent`), /公司邮箱[\s\S]*有口令/);
  });

  test('a damaged key spends no opening; a wrong key is told apart from a dead link', async () => {
    const link = await shareFromApp({ views: '3' });
    const { id, key } = parse(link);
    const damaged = await openInChromium(link.slice(0, -1), { click: false });
    try {
      assert.deepEqual([damaged.opened, damaged.status], [false, '链接不完整：缺少或损坏了「#」后面的密钥']);
      assert.equal(await damaged.page.locator('#share-open-btn').isVisible(), false);
      assert.deepEqual(damaged.requests.filter((u) => u.includes('/api/')), []);
    } finally {
      await damaged.close();
    }
    const otherKey = (key[0] === 'A' ? 'B' : 'A') + key.slice(1);
    const wrong = await openInChromium(link.replace(key, otherKey));
    try {
      assert.deepEqual([wrong.opened, wrong.status], [false, '链接里的密钥不对，无法解开']);
    } finally {
      await wrong.close();
    }
    const token = await app.execute('return getDesktopCloudSession().token');
    const listed = await call(server.base, 'GET', '/api/v1/vault/share', { token });
    assert.equal(listed.body.data.shares.find((s) => s.id === id).viewsLeft, 2);
  });

  test('a link revoked from the app\'s list is dead', async () => {
    const link = await shareFromApp({ views: '5' });
    const { id } = parse(link);
    await waitFor(() => app.execute(`return !!document.querySelector('[data-share-row="${id}"] [data-action="revokeDesktopShare"]')`), { message: 'list row' });
    await app.execute(`document.querySelector('[data-share-row="${id}"] [data-action="revokeDesktopShare"]').click()`);
    await waitFor(async () => !(await app.execute(`return !!document.querySelector('[data-share-row="${id}"]')`)), { message: 'row gone' });
    const r = await openInChromium(link);
    try {
      assert.deepEqual([r.opened, r.status], [false, GONE]);
    } finally {
      await r.close();
    }
  });

  test('expiry: after the server\'s clock passes the hour, the link is dead', async () => {
    const link = await shareFromApp({ lifetime: '3600', views: '10' });
    clock.advance(3540);
    const still = await openInChromium(link);
    await still.close();
    assert.equal(still.opened, true);
    clock.advance(61);
    const late = await openInChromium(link);
    try {
      assert.deepEqual([late.opened, late.status], [false, GONE]);
    } finally {
      await late.close();
      clock.set(0);
    }
  });

  test('the stored row holds only the envelope; Firefox opens a link too', async () => {
    const link = await shareFromApp({ lifetime: '604800', views: '3', passphrase: 'tell by phone' });
    const { id, key } = parse(link);
    const db = path.join(dataDir, 'quillet.db');
    const rows = JSON.parse(execFileSync('sqlite3', ['-json', db, `SELECT * FROM shares WHERE id = '${id}'`], { encoding: 'utf8' }));
    assert.equal(rows.length, 1);
    const env = JSON.parse(rows[0].envelope);
    assert.deepEqual(Object.keys(env).sort(), ['ct', 'iter', 'iv', 'salt', 'v']);
    assert.equal(env.iter, 300000);
    // Neither the secret, nor the key, nor the passphrase is anywhere in the database files.
    for (const f of fs.readdirSync(dataDir).filter((n) => n.startsWith('quillet.db'))) {
      const bytes = fs.readFileSync(path.join(dataDir, f));
      for (const secret of ['Sh4re-Me-0nce!', 'ann@example.org', key, 'tell by phone', '公司邮箱']) {
        assert.equal(bytes.includes(Buffer.from(secret)), false, `${secret} in ${f}`);
      }
    }
    assert.ok(!server.stderr().includes(key));

    const firefox = await puppeteer.launch({ browser: 'firefox', executablePath: '/usr/bin/firefox-esr', headless: true });
    try {
      const page = await firefox.newPage();
      await page.goto(link);
      await page.click('#share-open-btn');
      await page.waitForSelector('#share-pass:not([hidden])');
      await page.type('#share-pass-input', 'tell by phone');
      await page.click('#share-pass-btn');
      await page.waitForSelector('#share-content:not([hidden])');
      const got = await page.evaluate(() => {
        document.querySelector('[data-field="password"] button').click();
        return ['username', 'password', 'url'].map((n) => document.querySelector(`[data-value="${n}"]`).textContent);
      });
      assert.deepEqual(got, ['ann@example.org', 'Sh4re-Me-0nce!', 'https://mail.example.org']);
      await page.screenshot({ path: path.join(shots, 'recipient-firefox.png') });
    } finally {
      await firefox.close();
    }
    const left = await call(server.base, 'GET', '/api/v1/vault/share', { token: await app.execute('return getDesktopCloudSession().token') });
    assert.equal(left.body.data.shares.find((s) => s.id === id).viewsLeft, 2);
  });
});
