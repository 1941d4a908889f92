// A remembered account whose token the server refused (its password was changed on another
// computer) is offered as needing its password, never as a one-click switch. Our real server.
import { test, expect } from '../../tests/support/page-test.js';
import { recordToasts, recordedToasts } from '../../tests/support/toasts.js';
import { createAccount, call, adoptSessionScript } from '../../tests/support/cloud.js';
import { setupVault, useSyncServer } from './page-helpers.js';

test.describe.configure({ timeout: 240_000 });
const server = useSyncServer();

const adopt = (page, a) => page.evaluate(`(function(){${adoptSessionScript}}).apply(null, ${JSON.stringify([server.base, a.token, a.username])})`);
const row = (page, a) => page.locator(`[data-saved-account="${server.base}|${a.username}"]`);
// The account's password changed elsewhere: every token it had is ended by the server.
const changePasswordElsewhere = async (a) => {
  const r = await call(server.base, 'POST', '/api/v1/vault/auth/password', { token: a.token, body: { oldPassword: a.password, newPassword: `${a.password} changed` } });
  expect(r.status).toBe(200);
};

test('a refused token turns the remembered account into one that needs its password, whether the refusal came from a sync or from the switch', async ({ page }) => {
  await recordToasts(page);
  await setupVault(page);
  const first = await createAccount(server.base, { prefix: 'refa' });
  const second = await createAccount(server.base, { prefix: 'refb' });
  const third = await createAccount(server.base, { prefix: 'refc' });
  for (const a of [first, second, third]) {
    await adopt(page, a);
    await page.evaluate(() => rememberDesktopSavedAccount());
  }

  // Refused at the switch: the remembered entry still looked usable; choosing it asks the server
  // first, which refuses, so the form is filled instead and the session stays the current one.
  await changePasswordElsewhere(first);
  await page.evaluate(() => openAuthModal({ forceSwitchAccount: true }));
  await expect(row(page, first)).toContainText('一键切换');
  await page.evaluate(() => { window.__toasts = []; });
  await row(page, first).locator('[data-action="chooseSavedAccount"]').click();
  await expect.poll(() => recordedToasts(page)).toContain(`👤 已填入账号 ${first.username}，请输入密码按回车登录`);
  expect(await page.inputValue('#loginAccountInput')).toBe(first.username);
  expect(await page.evaluate(() => getDesktopCloudSession().username)).toBe(third.username);
  await expect(row(page, first)).toContainText('需输入登录密码');
  await expect(row(page, first)).toContainText('选此账号');
  await expect(row(page, first)).not.toContainText('一键切换');
  await page.click('[data-action="closeAccountModal"]');

  // Refused during a sync of the signed-in account: its entry needs the password too.
  await changePasswordElsewhere(third);
  expect(await page.evaluate(() => desktopCloudSync('merge', { silent: true }))).toBe(false);
  await page.evaluate(() => openAuthModal({ forceSwitchAccount: true }));
  await expect(row(page, third)).toContainText('需输入登录密码');
  await expect(row(page, second)).toContainText('一键切换');
  const saved = await page.evaluate(() => getDesktopClientPrefs().savedAccounts.map((e) => [e.username, !!e.token]));
  expect(Object.fromEntries(saved)).toEqual({ [first.username]: false, [second.username]: true, [third.username]: false });
});
