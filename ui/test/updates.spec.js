// Start-up ping and update check against a local stand-in for the maker's service.
import { test, expect } from '../../tests/support/page-test.js';
import http from 'node:http';
import { APP_VERSION } from '../../tests/support/version.js';

function startService() {
  const state = { pings: [], feedHits: [], feed: { tag_name: `v${APP_VERSION}` }, hang: false };
  const server = http.createServer((req, res) => {
    const cors = { 'access-control-allow-origin': '*', 'access-control-allow-headers': 'content-type',
      'access-control-allow-methods': 'GET, POST, OPTIONS' };
    if (req.method === 'OPTIONS') { res.writeHead(204, cors); res.end(); return; }
    const url = new URL(req.url, 'http://x');
    if (url.pathname === '/api/v1/vault/telemetry/ping' && req.method === 'POST') {
      let body = '';
      req.on('data', (c) => { body += c; });
      req.on('end', () => {
        state.pings.push({ type: req.headers['content-type'], body: JSON.parse(body) });
        res.writeHead(200, { ...cors, 'content-type': 'application/json' });
        res.end('{"success":true}');
      });
      return;
    }
    if (url.pathname === '/downloads/quillet/latest.json') {
      state.feedHits.push(url.search);
      if (state.hang) return; // never answers
      res.writeHead(200, { ...cors, 'content-type': 'application/json' });
      res.end(JSON.stringify(state.feed));
      return;
    }
    res.writeHead(404, cors); res.end();
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => {
    const base = `http://127.0.0.1:${server.address().port}`;
    resolve({ state, base, close: () => { server.closeAllConnections(); server.close(); } });
  }));
}

let svc;
test.beforeEach(async ({ page }) => {
  svc = await startService();
  await page.addInitScript((base) => {
    window.__QUILLET_SETTINGS__ = {
      STATS_ENDPOINT: `${base}/api/v1/vault/telemetry/ping`,
      UPDATE_FEED: `${base}/downloads/quillet/latest.json`,
      RELEASE_PAGE: `${base}/quillet.html#download`,
    };
  }, svc.base);
});
test.afterEach(() => svc.close());

async function boot(page) {
  await page.goto('/index.html');
  await page.waitForFunction(() => typeof window.checkForUpdates === 'function');
}

test('the ping goes once per UTC day and version, reusing a stored upper-case identifier', async ({ page }) => {
  await page.addInitScript(() => {
    if (!localStorage.getItem('quillet_anon_install_id')) localStorage.setItem('quillet_anon_install_id', 'ABCDEF0123456789ABCDEF0123456789');
    localStorage.setItem('quillet_auto_update_check', '0');
  });
  await boot(page);
  await page.clock.runFor(6500);
  await expect.poll(() => svc.state.pings.length).toBe(1);
  // The page records the day once the answer has arrived; reloading earlier would lose it.
  await expect.poll(() => page.evaluate(() => localStorage.getItem('quillet_telemetry_last_ver'))).toBe(APP_VERSION);
  expect(svc.state.pings[0].type).toBe('application/json');
  expect(svc.state.pings[0].body).toEqual({ installId: 'ABCDEF0123456789ABCDEF0123456789', os: 'windows',
    arch: 'x64', appVersion: APP_VERSION, channel: 'portable' });

  // Second start the same day with the same version: nothing is sent.
  await boot(page);
  await page.clock.runFor(6500);
  expect(await page.evaluate(() => window.sendInstallPing())).toBe(false);
  expect(svc.state.pings.length).toBe(1);

  // A version change since the last ping sends again the same day.
  await page.evaluate(() => localStorage.setItem('quillet_telemetry_last_ver', '2.5.26'));
  expect(await page.evaluate(() => window.sendInstallPing())).toBe(true);
  expect(svc.state.pings.length).toBe(2);
});

test('a fresh identifier is 32 lower-case hex digits and is kept', async ({ page }) => {
  await boot(page);
  const [a, b] = await page.evaluate(async () => [await window.getAnonInstallId(), await window.getAnonInstallId()]);
  expect(a).toMatch(/^[0-9a-f]{32}$/);
  expect(b).toBe(a);
});

test('version comparison, asset choice and channel', async ({ page }) => {
  await boot(page);
  const r = await page.evaluate(() => {
    return {
      newer: [['2.6.0-beta.1', '2.5.27'], ['v2.5.27', '2.5.27'], ['V2.10.0', '2.9.9'], ['2.5', '2.5.0'], ['x.y', '0.0.1']]
        .map(([a, b]) => window.isNewerVersion(a, b)),
      channels: ['C:\\Users\\a\\AppData\\Local\\Programs\\Quillet\\data\\vault_items.json',
        'D:\\Program Files\\Quillet\\vault_items.json', '/opt/quillet/Quillet-data/vault_items.json',
        '/home/a/Quillet/Quillet-data/vault_items.json'].map((p) => window.getInstallChannel(p)),
    };
  });
  expect(r.newer).toEqual([true, false, true, false, false]);
  expect(r.channels).toEqual(['setup', 'setup', 'setup', 'portable']);
});

test('skipping a version hides its card for automatic checks only', async ({ page }) => {
  await boot(page);
  svc.state.feed = { tag_name: '2.6.0' };
  const card = page.locator('#update-release-card');
  await page.evaluate(() => window.checkForUpdates({ manual: true }));
  await expect(card).toBeVisible();
  await page.locator('[data-action="update-card-skip"]').click();
  await expect(card).toBeHidden();
  expect(await page.evaluate(() => localStorage.getItem('quillet_skipped_update_ver'))).toBe('2.6.0');

  const automatic = () => page.evaluate(() => {
    localStorage.setItem('quillet_last_update_check_at', '0');
    return window.checkForUpdates({ manual: false });
  });
  await automatic();
  await expect(card).toBeHidden();
  await page.evaluate(() => window.checkForUpdates({ manual: true }));
  await expect(card).toBeVisible();
  await page.locator('[data-action="update-card-close"]').click();

  svc.state.feed = { tag_name: '2.6.1' };
  await automatic();
  await expect(card).toBeVisible();
});

test('automatic checks respect the switch and the 24-hour gate; the manual button always checks', async ({ page }) => {
  await page.addInitScript(() => localStorage.setItem('quillet_auto_update_check', '0'));
  await boot(page);
  await page.clock.runFor(3000);
  expect(svc.state.feedHits.length).toBe(0);
  expect(await page.evaluate(() => window.checkForUpdates({ manual: false }))).toBeNull();
  expect(svc.state.feedHits.length).toBe(0);
  await page.evaluate(() => window.checkForUpdates({ manual: true }));
  expect(svc.state.feedHits.length).toBe(1);

  await page.evaluate(() => localStorage.setItem('quillet_auto_update_check', '1'));
  expect(await page.evaluate(() => window.checkForUpdates({ manual: false }))).toBeNull(); // checked < 24 h ago
  expect(svc.state.feedHits.length).toBe(1);
});

async function openAbout(page) {
  await page.evaluate(() => { window.openCompanyModal?.(); window.renderUpdateSection(); });
}

test('feed answers: no update for the current tag, pre-releases ignored, portable gets the windows asset', async ({ page }) => {
  await boot(page);
  await openAbout(page);
  svc.state.feed = { tag_name: `v${APP_VERSION}` };
  let info = await page.evaluate(() => window.checkForUpdates({ manual: true }));
  expect(info.hasUpdate).toBe(false);
  await expect(page.locator('#update-status-line')).toHaveText(`已是最新版本 v${APP_VERSION}`);
  expect(svc.state.feedHits.at(-1)).toMatch(/^\?t=\d+$/);

  svc.state.feed = { tag_name: '2.6.0-beta.1', prerelease: true };
  info = await page.evaluate(() => window.checkForUpdates({ manual: true }));
  expect(info.hasUpdate).toBe(false);

  svc.state.feed = { tag_name: '2.6.0-beta.1', html_url: 'https://example.invalid/r', assets: [
    { name: 'Quillet-2.6.0-setup.exe', browser_download_url: 'https://example.invalid/s.exe', size: 1 },
    { name: 'Quillet-2.6.0-windows.exe', browser_download_url: 'https://example.invalid/w.exe', size: 2 }] };
  info = await page.evaluate(() => window.checkForUpdates({ manual: true }));
  expect(info).toMatchObject({ hasUpdate: true, latestVersion: '2.6.0-beta.1', assetName: 'Quillet-2.6.0-windows.exe', assetSize: 2 });
  await expect(page.locator('#update-status-line')).toHaveText(`当前版本 v${APP_VERSION} · 发现新版本 v2.6.0-beta.1`);
  await expect(page.locator('#update-card-title')).toHaveText('Tessik密码本 v2.6.0-beta.1 已发布');
});

test('a server that never answers: manual check reports failure after the abort, automatic stays silent', async ({ page }) => {
  test.setTimeout(60_000);
  svc.state.hang = true;
  await boot(page);
  await openAbout(page);
  const silent = await page.evaluate(async () => {
    localStorage.setItem('quillet_last_update_check_at', '0');
    const r = await window.checkForUpdates({ manual: false });
    return { r, toast: document.body.innerText.includes('无法连接更新服务器') };
  });
  expect(silent).toEqual({ r: null, toast: false });
  await page.evaluate(() => window.checkForUpdates({ manual: true }));
  await expect(page.locator('#update-status-line')).toHaveText(`当前版本 v${APP_VERSION} · 检查更新失败，请检查网络连接`);
  await expect(page.locator('#update-check-btn')).toHaveText('检查更新');
});
