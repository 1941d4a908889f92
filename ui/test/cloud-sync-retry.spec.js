// A background sync that fails is shown in the header and tried again with back-off until the
// server answers again or the user signs out. Our real sync server (SQLite, loopback), stopped
// and started again on the same port and data; the page's timers run on page.clock.
import { test, expect } from '../../tests/support/page-test.js';
import { recordToasts, recordedToasts, clearRecordedToasts } from '../../tests/support/toasts.js';
import { createAccount, adoptSessionScript } from '../../tests/support/cloud.js';
import { startServer, sqliteStorage } from '../../server/test/harness.mjs';
import { setupVault } from './page-helpers.js';
import { makeItem } from './list-helpers.js';
import { createHttpRemote, pullRemoteOnce } from '../../core/src/index.js';

test.describe.configure({ timeout: 240_000 });

const idle = (page) => page.waitForFunction(() => !window.desktopCloudSyncRunning, null, { timeout: 60_000 });
// Full reads of the backup (a sync attempt), not the summary's.
const attempts = (page) => page.evaluate(() => window.__syncReads);
const mark = (page) => page.locator('#syncFailMark');

test('a failed background sync marks the header and is retried after 5 s, 30 s, 2 min, then every 5 min until the server is back', async ({ page }) => {
  const storage = sqliteStorage();
  let server = await startServer({ storage });
  const port = new URL(server.base).port;
  try {
    await recordToasts(page);
    const phrase = await setupVault(page, { items: [makeItem({ id: 'a1', title: 'Alpha', fields: { username: 'a', password: 'pa' } })] });
    const account = await createAccount(server.base);
    await page.evaluate(`(function(){${adoptSessionScript}}).apply(null, ${JSON.stringify([server.base, account.token, account.username])})`);
    expect(await page.evaluate(() => desktopCloudSync('merge'))).toBe(true);
    // The first run taught the page the account's e-mail, whose save scheduled one more run.
    await page.waitForFunction(() => !!getDesktopCloudSession().email, null, { timeout: 30_000 });
    await page.evaluate(async () => {
      await (desktopPersistChain || Promise.resolve()).catch(() => {});
      cancelDesktopCloudSync();
    });
    await idle(page);
    await page.evaluate(() => {
      window.__syncReads = 0;
      const orig = window.fetch;
      window.fetch = (url, init) => {
        if (/\/api\/v1\/vault\/backup$/.test(String(url)) && (init?.method || 'GET') === 'GET') window.__syncReads += 1;
        return orig(url, init);
      };
    });
    await clearRecordedToasts(page);
    // From here the test clock (installed for every page) moves only as the test says; the
    // idle lock, which would end the run after some minutes of fake time, is off.
    await page.evaluate(() => { getDesktopClientPrefs().autoLockMinutes = 0; resetDesktopIdleTimer(); });
    await page.clock.pauseAt(await page.evaluate(() => Date.now() + 1000));

    // The server goes away; an edit's background sync fails.
    await server.stop();
    await page.evaluate(() => { vaultItems[0].title = 'Offline edit'; return persistDesktopVaultStrict(); });
    await page.clock.runFor(3000);
    await expect(mark(page)).toBeVisible({ timeout: 30_000 });
    await idle(page);
    await expect(mark(page)).toHaveAttribute('title', '同步失败：无法连接同步服务器，请检查网络或服务器地址（将自动重试）');
    expect(await page.locator('#btnSyncSettings').getAttribute('title')).toContain('上次同步失败：无法连接同步服务器');
    expect(await recordedToasts(page)).toEqual([]);
    expect(await attempts(page)).toBe(1);

    // Each retry comes at its delay and not before.
    let seen = 1;
    for (const delay of [5000, 30000, 120000, 300000, 300000]) {
      await page.clock.runFor(delay - 1000);
      expect(await attempts(page)).toBe(seen);
      await page.clock.runFor(1000);
      await expect.poll(() => attempts(page), { timeout: 30_000 }).toBe(seen + 1);
      await idle(page);
      seen += 1;
      await expect(mark(page)).toBeVisible();
    }
    // Clicking the mark tells the reason and tries at once.
    await mark(page).click();
    await expect.poll(() => recordedToasts(page)).toContain('⚠️ 后台同步失败：无法连接同步服务器，请检查网络或服务器地址（将自动重试）');
    await expect.poll(() => attempts(page), { timeout: 30_000 }).toBe(seen + 1);
    await idle(page);

    // The server is back: the next retry succeeds, the mark goes and no retry is left.
    server = await startServer({ storage, args: ['--listen', `127.0.0.1:${port}`] });
    await page.clock.runFor(300000);
    await expect(mark(page)).toBeHidden({ timeout: 60_000 });
    await idle(page);
    expect(await page.evaluate(() => [isDesktopCloudRetryScheduled(), getDesktopCloudSyncFailure()])).toEqual([false, null]);
    const other = createHttpRemote({ base: server.base, token: account.token });
    expect((await pullRemoteOnce(other, phrase)).doc.items.map((r) => r.title)).toEqual(['Offline edit']);

    // Failing again, then signing out: no mark and no more attempts.
    await server.stop();
    await page.evaluate(() => { vaultItems[0].title = 'Offline again'; return persistDesktopVaultStrict(); });
    await page.clock.runFor(3000);
    await expect(mark(page)).toBeVisible({ timeout: 30_000 });
    await idle(page);
    const before = await attempts(page);
    await page.evaluate(() => desktopCloudLogout());
    await expect(mark(page)).toBeHidden();
    await page.clock.runFor(600000);
    expect(await attempts(page)).toBe(before);
    expect(await page.evaluate(() => isDesktopCloudRetryScheduled())).toBe(false);
  } finally {
    await server.stop();
  }
});
