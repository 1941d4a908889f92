// Live sync against our real sync server: another device's upload reaches this page over its
// event stream and is merged without any click; not under an open editor; while locked, at the
// unlock; after the server was down, once it is back; and with the stream refused, by the
// once-a-minute check.
import { test, expect } from '../../tests/support/page-test.js';
import { recordToasts, clearRecordedToasts } from '../../tests/support/toasts.js';
import { createAccount, adoptSessionScript, startSyncServer } from '../../tests/support/cloud.js';
import { testNow } from '../../tests/support/test-clock.js';
import { freePort } from '../../server/test/harness.mjs';
import { setupVault, unlockVault, useSyncServer } from './page-helpers.js';
import { makeItem } from './list-helpers.js';
import { createHttpRemote, pullRemoteOnce, pushRemoteOnce, createVaultDocument } from '../../core/src/index.js';

test.describe.configure({ timeout: 240_000 });
const server = useSyncServer();

const titles = (page) => page.evaluate(() => vaultItems.filter((i) => !i.isDeleted).map((i) => i.title).sort());
const live = (page) => page.evaluate(() => liveSyncState());

// Signed in and synced once, the live stream open; `other` is the same account on another device.
async function signedIn(page, base = server.base) {
  await recordToasts(page);
  const phrase = await setupVault(page, { items: [makeItem({ id: 'a1', title: 'Alpha', fields: { username: 'a', password: 'pa' } })] });
  const account = await createAccount(base);
  await page.evaluate(`(function(){${adoptSessionScript}}).apply(null, ${JSON.stringify([base, account.token, account.username])})`);
  expect(await page.evaluate(() => desktopCloudSync('merge', { silent: true }))).toBe(true);
  await expect.poll(() => live(page).then((s) => s.connected), { timeout: 30_000 }).toBe(true);
  await clearRecordedToasts(page);
  return { phrase, account, other: createHttpRemote({ base, token: account.token }) };
}

// The other device adds one item to the server's copy.
async function otherAdds(other, phrase, id, title) {
  const { doc } = await pullRemoteOnce(other, phrase);
  const items = [...doc.items, { id, category: 'web', title, username: id, password: `p-${id}`, url: '', totpKey: '', notes: '', vault: 'personal', updatedAt: new Date(testNow() + 1000).toISOString() }];
  await pushRemoteOnce(other, phrase, createVaultDocument(items, doc.identityPresets, doc.extras));
}

test('another device\'s change is merged here with no click, silently, and this page\'s own uploads start no run', async ({ page }) => {
  const { phrase, other } = await signedIn(page);
  const before = await live(page);
  await otherAdds(other, phrase, 'b1', 'Beta from B');
  await expect.poll(() => titles(page), { timeout: 60_000 }).toEqual(['Alpha', 'Beta from B']);
  expect(await page.evaluate(() => window.__toasts)).toEqual([]);
  // A save here goes up; the news of that upload is this page's own and merges nothing.
  await page.waitForFunction(() => !desktopCloudSyncRunning);
  const merges = (await live(page)).merges;
  expect(merges).toBe(before.merges + 1);
  await page.evaluate(async () => { vaultItems[0].title = 'Alpha 2'; await persistDesktopVaultStrict(); cancelDesktopCloudSync(); return desktopCloudSync('merge', { silent: true }); });
  const sha = (await other.getRemote()).payloadSha256;
  await expect.poll(() => live(page).then((s) => s.events), { timeout: 30_000 }).toBeGreaterThan(before.events + 1);
  await page.waitForTimeout(1500);  // a run it would start begins within a quarter second
  expect((await live(page)).merges).toBe(merges);
  expect((await pullRemoteOnce(other, phrase)).doc.items.map((r) => r.title).sort()).toEqual(['Alpha 2', 'Beta from B']);
  expect((await other.getRemote()).payloadSha256).toBe(sha);
});

test('an open editor keeps its text: the merge waits until it closes; while locked the change is merged at the unlock', async ({ page }) => {
  const { phrase, other } = await signedIn(page);
  await page.evaluate(() => openEditItemModal('a1'));
  await page.fill('#newItemTitle', 'Alpha being edited');
  await otherAdds(other, phrase, 'b1', 'Beta from B');
  await expect.poll(() => live(page).then((s) => s.events), { timeout: 30_000 }).toBeGreaterThan(1);
  await page.waitForTimeout(2000);
  expect(await titles(page)).toEqual(['Alpha']);
  await expect(page.locator('#newItemTitle')).toHaveValue('Alpha being edited');
  await page.evaluate(() => closeNewItemModal());
  await expect.poll(() => titles(page), { timeout: 60_000 }).toEqual(['Alpha', 'Beta from B']);

  await page.waitForFunction(() => !desktopCloudSyncRunning);
  await page.evaluate(() => lockDesktopVaultNow());
  await otherAdds(other, phrase, 'c1', 'Gamma from B');
  await unlockVault(page, phrase);
  await expect.poll(() => titles(page), { timeout: 60_000 }).toEqual(['Alpha', 'Beta from B', 'Gamma from B']);
});

test('the server stopped and started again: the page reconnects and takes in what changed meanwhile', async ({ page }) => {
  const port = await freePort();
  const args = ['--listen', `127.0.0.1:${port}`];
  let s = await startSyncServer({ clock: server.clock, args });
  const data = s.proc.spawnargs[s.proc.spawnargs.indexOf('--data') + 1];
  try {
    const { phrase, other } = await signedIn(page, s.base);
    // The sync dialog says whether the stream is up, and follows it while open.
    await page.evaluate(() => openSyncSettingsModal());
    const line = page.locator('#syncLiveLine');
    await expect(line).toHaveAttribute('data-live', 'connected');
    await expect(line).toContainText('已连接');
    await s.stop();
    await expect.poll(() => live(page).then((st) => st.connected), { timeout: 30_000 }).toBe(false);
    await expect(line).toContainText('连接中断');
    s = await startSyncServer({ clock: server.clock, args: [...args, '--data', data] });
    await otherAdds(other, phrase, 'b1', 'Beta from B');
    await expect.poll(() => titles(page), { timeout: 90_000 }).toEqual(['Alpha', 'Beta from B']);
    expect((await live(page)).connected).toBe(true);
    await expect(line).toHaveAttribute('data-live', 'connected');
    // Automatic sync off: no stream, and the line says so.
    await page.evaluate(() => toggleDesktopAutoCloudSync(false));
    await expect(line).toHaveAttribute('data-live', 'off');
    await expect.poll(() => live(page).then((st) => st.connected)).toBe(false);
  } finally {
    await s.stop();
  }
});

test('with the stream refused, a change is found by the once-a-minute check', async ({ page }) => {
  await page.route('**/api/v1/vault/events', (route) => route.abort('connectionrefused'));
  await recordToasts(page);
  const phrase = await setupVault(page, { items: [makeItem({ id: 'a1', title: 'Alpha', fields: { username: 'a', password: 'pa' } })] });
  const account = await createAccount(server.base);
  await page.evaluate(`(function(){${adoptSessionScript}}).apply(null, ${JSON.stringify([server.base, account.token, account.username])})`);
  expect(await page.evaluate(() => desktopCloudSync('merge', { silent: true }))).toBe(true);
  const other = createHttpRemote({ base: server.base, token: account.token });
  await otherAdds(other, phrase, 'b1', 'Beta from B');
  await page.waitForTimeout(3000);
  expect(await titles(page)).toEqual(['Alpha']);
  expect((await live(page)).connected).toBe(false);
  await page.clock.fastForward(61_000);
  await expect.poll(() => titles(page), { timeout: 60_000 }).toEqual(['Alpha', 'Beta from B']);
  expect((await live(page)).fallbackChecks).toBeGreaterThan(0);
});
