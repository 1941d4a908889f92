// An account the server's administrator disabled while this device was signed in: the sync is
// told the server's reason, the login is kept (it is no expiry) and nothing is retried. Our real
// sync server (SQLite, loopback) and its administrator command.
import { spawnSync } from 'node:child_process';
import { test, expect } from '../../tests/support/page-test.js';
import { recordToasts, recordedToasts, clearRecordedToasts } from '../../tests/support/toasts.js';
import { startSyncServer, createAccount, adoptSessionScript } from '../../tests/support/cloud.js';
import { BIN, sqliteStorage } from '../../server/test/harness.mjs';
import { setupVault } from './page-helpers.js';
import { makeItem } from './list-helpers.js';

test.describe.configure({ timeout: 240_000 });

test('a disabled account is told the server\'s reason on sync, stays signed in and is not retried', async ({ page }) => {
  const storage = sqliteStorage();
  const server = await startSyncServer({ storage });
  try {
    await recordToasts(page);
    await setupVault(page, { items: [makeItem({ id: 'a1', title: 'Alpha', fields: { username: 'a', password: 'pa' } })] });
    const account = await createAccount(server.base);
    await page.evaluate(`(function(){${adoptSessionScript}}).apply(null, ${JSON.stringify([server.base, account.token, account.username])})`);
    expect(await page.evaluate(() => desktopCloudSync('merge'))).toBe(true);
    await page.waitForFunction(() => !desktopCloudSyncRunning && !!getDesktopCloudSession().email, null, { timeout: 30_000 });
    await page.evaluate(() => cancelDesktopCloudSync());

    const off = spawnSync(BIN, ['user', 'disable', account.username, ...storage.args], { encoding: 'utf8' });
    expect(off.status, off.stderr).toBe(0);
    await clearRecordedToasts(page);
    expect(await page.evaluate(() => desktopCloudSync('merge'))).toBe(false);
    expect(await recordedToasts(page)).toEqual(['☁️ 正在双向加密同步...', '❌ 同步失败：这个账号已被停用，请联系服务器管理员']);
    expect(await page.evaluate(() => [!!getDesktopCloudSession().token, getDesktopCloudSyncFailure()?.retrying, isDesktopCloudRetryScheduled()]))
      .toEqual([true, false, false]);
  } finally {
    await server.stop();
  }
});
