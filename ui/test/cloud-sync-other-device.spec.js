// What another computer does to the server's copy, seen from this page against our real sync
// server: a master password changed there (enter it here: merged and re-encrypted, nothing
// lost; or change this one to match), and a concurrent edit whose losing password is kept.
import { test, expect } from '../../tests/support/page-test.js';
import { recordToasts, clearRecordedToasts } from '../../tests/support/toasts.js';
import { createAccount, adoptSessionScript } from '../../tests/support/cloud.js';
import { setupVault, useSyncServer } from './page-helpers.js';
import { makeItem } from './list-helpers.js';
import { createHttpRemote, pullRemoteOnce, pushRemoteOnce, createVaultDocument, decryptJson } from '../../core/src/index.js';

test.describe.configure({ timeout: 240_000 });
const server = useSyncServer();

const titles = (page) => page.evaluate(() => vaultItems.filter((i) => !i.isDeleted).map((i) => i.title).sort());
const idle = (page) => page.waitForFunction(() => !window.desktopCloudSyncRunning, null, { timeout: 60_000 });
const answer = async (page, value) => {
  await expect(page.locator('#appPromptModal')).toBeVisible();
  await page.fill('#appPromptInput', value);
  await page.click('#appPromptOkBtn');
};

async function signedIn(page) {
  await recordToasts(page);
  const phrase = await setupVault(page, { items: [makeItem({ id: 'a1', title: 'Alpha', fields: { username: 'a', password: 'pa' } })] });
  const account = await createAccount(server.base);
  await page.evaluate(`(function(){${adoptSessionScript}}).apply(null, ${JSON.stringify([server.base, account.token, account.username])})`);
  expect(await page.evaluate(() => desktopCloudSync('merge', { silent: true }))).toBe(true);
  await page.waitForFunction(() => !!getDesktopCloudSession().email, null, { timeout: 30_000 });
  await page.evaluate(async () => { await (desktopPersistChain || Promise.resolve()).catch(() => {}); cancelDesktopCloudSync(); });
  await idle(page);
  await clearRecordedToasts(page);
  return { phrase, other: createHttpRemote({ base: server.base, token: account.token }) };
}

// The other computer changes its master password and adds an item: the server's copy is now
// under the new password.
async function otherComputerChangesPassword(other, phrase, next) {
  const { doc } = await pullRemoteOnce(other, phrase);
  const items = [...doc.items, { id: 'b1', category: 'web', title: 'Beta from B', username: 'b', password: 'pb', url: '', totpKey: '', notes: '', vault: 'personal', updatedAt: new Date().toISOString() }];
  await pushRemoteOnce(other, next, createVaultDocument(items, doc.identityPresets, doc.extras));
}

test('master password changed on another computer: entering it here merges both sides and re-encrypts this vault, the old one kept as a snapshot', async ({ page }) => {
  const { phrase, other } = await signedIn(page);
  const NEW = 'set on computer B 2027';
  await otherComputerChangesPassword(other, phrase, NEW);
  // Meanwhile this computer adds an item of its own.
  await page.evaluate(async () => {
    vaultItems.push({ id: 'c1', type: 'login', title: 'Gamma here', vault: 'personal', isFavorite: false, updatedAt: '2027-01-01 10:00', fields: { username: 'c', password: 'pc', url: '' }, notes: '' });
    await persistDesktopVaultStrict({ holdSync: true });
  });
  const before = await page.evaluate(() => localStorage.getItem('tarnwick_vault_envelope'));

  // The background run fails and the header says so, without retrying a password problem.
  expect(await page.evaluate(() => desktopCloudSync('merge', { silent: true }))).toBe(false);
  await expect(page.locator('#syncFailMark')).toBeVisible();
  expect(await page.evaluate(() => isDesktopCloudRetryScheduled())).toBe(false);
  // Its click asks the question, with the way out in place.
  await page.click('#syncFailMark');
  await expect(page.locator('#appConfirmTitle')).toContainText('远程数据使用的是另一个主口令');
  await page.click('[data-action="adoptRemoteMasterPassword"]');
  await expect(page.locator('#appPromptTitle')).toContainText('输入新的主口令');
  // A wrong one changes nothing.
  await answer(page, 'not the new one 1');
  await expect.poll(() => page.evaluate(() => window.__toasts.at(-1))).toBe('❌ 这个主口令也无法解密远程数据，本机未做任何修改');
  expect(await page.evaluate(() => [desktopMasterPass, localStorage.getItem('tarnwick_vault_envelope')])).toEqual([phrase, before]);

  await page.evaluate(() => { adoptRemoteMasterPassword('server'); });
  await answer(page, NEW);
  await expect.poll(() => page.evaluate(() => window.__toasts.at(-1)), { timeout: 60_000 }).toBe('✅ 已改用新的主口令：远程数据已合并，本机保险库已用新主口令重新加密');
  await idle(page);
  const all = ['Alpha', 'Beta from B', 'Gamma here'];
  expect(await titles(page)).toEqual(all);
  expect(await page.evaluate(() => desktopMasterPass)).toBe(NEW);
  // Saved under the new password here and on the server; the old local copy kept as it was.
  const saved = await page.evaluate(() => localStorage.getItem('tarnwick_vault_envelope'));
  expect((await decryptJson(JSON.parse(saved), NEW)).items.map((r) => r.title).sort()).toEqual(all);
  const snapshot = await page.evaluate(() => localStorage.getItem('tarnwick_vault_envelope_before_master_change'));
  expect(JSON.parse(snapshot)).toEqual(JSON.parse(before));
  expect((await pullRemoteOnce(other, NEW)).doc.items.filter((r) => !r.tombstone).map((r) => r.title).sort()).toEqual(all);
  await expect(page.locator('#syncFailMark')).toBeHidden();
});

test('in that state, changing this computer\'s master password is allowed after a confirmation and merges once the passwords agree', async ({ page }) => {
  const { phrase, other } = await signedIn(page);
  const NEW = 'set on computer B 2027';
  await otherComputerChangesPassword(other, phrase, NEW);
  const change = page.evaluate(() => promptSetDesktopMasterPassword());
  await answer(page, phrase);
  await answer(page, NEW);
  await answer(page, NEW);
  await expect(page.locator('#appConfirmTitle')).toContainText('云端数据使用的是另一个主口令');
  await page.click('#appConfirmOkBtn');
  expect(await change).toBe(true);
  expect(await page.evaluate(() => window.__toasts.at(-1))).toBe('✅ 主口令已修改，与云端的主口令一致，云端数据已合并到本机');
  expect(await titles(page)).toEqual(['Alpha', 'Beta from B']);
  expect((await pullRemoteOnce(other, NEW)).doc.items.filter((r) => !r.tombstone).length).toBe(2);

  // A third password that matches neither: the server's copy is left as it is.
  const remoteBefore = JSON.stringify((await other.getRemote()).encryptedBlob);
  await pushRemoteOnce(other, 'yet another one 99', (await pullRemoteOnce(other, NEW)).doc);
  const foreign = JSON.stringify((await other.getRemote()).encryptedBlob);
  expect(foreign).not.toBe(remoteBefore);
  const again = page.evaluate(() => promptSetDesktopMasterPassword());
  await answer(page, NEW);
  await answer(page, 'mine only now 2027');
  await answer(page, 'mine only now 2027');
  await page.click('#appConfirmOkBtn');
  expect(await again).toBe(true);
  expect(await page.evaluate(() => window.__toasts.at(-1))).toBe('⚠️ 主口令已修改，本机保险库已用新主口令重新加密；云端数据仍使用另一个主口令，未被覆盖');
  expect(JSON.stringify((await other.getRemote()).encryptedBlob)).toBe(foreign);
});

test('a concurrent edit: the password the merge drops is kept in the item\'s history on both sides', async ({ page }) => {
  const { phrase, other } = await signedIn(page);
  // This computer changes the password first; the other computer later sets another one.
  await page.evaluate(async () => {
    const it = vaultItems.find((i) => i.id === 'a1');
    it.fields.password = 'typed here';
    await persistDesktopVaultStrict({ holdSync: true });
  });
  const { doc } = await pullRemoteOnce(other, phrase);
  const later = new Date(Date.now() + 60_000).toISOString();
  const items = doc.items.map((r) => (r.id === 'a1' ? { ...r, password: 'typed there', fields: { ...r.fields, password: 'typed there' }, updatedAt: later } : r));
  await pushRemoteOnce(other, phrase, createVaultDocument(items, doc.identityPresets, doc.extras));

  expect(await page.evaluate(() => desktopCloudSync('merge', { silent: true }))).toBe(true);
  await idle(page);
  const here = await page.evaluate(() => { const it = vaultItems.find((i) => i.id === 'a1'); return [it.fields.password, (it.passwordHistory || []).map((h) => h.password)]; });
  expect(here[0]).toBe('typed there');
  expect(here[1]).toContain('typed here');
  const there = (await pullRemoteOnce(other, phrase)).doc.items.find((r) => r.id === 'a1');
  expect([there.password, there.passwordHistory.map((h) => h.password)]).toEqual(['typed there', here[1]]);
  // The detail pane lists it.
  await page.evaluate(() => { selectedItemId = 'a1'; renderVaultWorkspace(); });
  await expect(page.locator('[data-detail-section="history"]')).toBeVisible();
});
