// Family sharing and emergency access between two accounts on our real sync server, each in its
// own browser context: safety codes, a shared vault with an item and a member, removal with a new
// key, and an emergency grant from request to the opened snapshot.
import { test, expect, onTestClock } from '../../tests/support/page-test.js';
import { openWorkspace, makeItem, lastToast } from './list-helpers.js';
import { recordToasts } from '../../tests/support/toasts.js';
import { createAccount, adoptSessionScript, call } from '../../tests/support/cloud.js';
import { useSyncServer } from './page-helpers.js';

test.use({ permissions: ['clipboard-read', 'clipboard-write'] });
test.describe.configure({ mode: 'serial' });

const server = useSyncServer();

const ALICE_ITEMS = [
  makeItem({ id: 'a-bank', title: 'Family bank', fields: { username: 'fam', password: 'b4nk-Secret', url: 'https://bank.example' } }),
  makeItem({ id: 'a-note', title: 'Diary', type: 'note', fields: {}, notes: 'private' }),
];

// Every person's browser context closes after its test, whatever the outcome.
const opened = [];
test.afterEach(async () => {
  for (const context of opened.splice(0)) await context.close();
});

async function person(browser, account, items, master = 'master pass 1') {
  const context = await onTestClock(await browser.newContext({ permissions: ['clipboard-read', 'clipboard-write'] }));
  const page = await context.newPage();
  await recordToasts(page);
  const errors = await openWorkspace(page, items);
  // Questions go to the app's own dialog; a box of the browser's own is a fault.
  page.on('dialog', (d) => { errors.push(`native ${d.type()}: ${d.message()}`); d.dismiss(); });
  await page.evaluate(([src, args, pw]) => { window.desktopMasterPass = pw; return new Function(src).apply(null, args); },
    [adoptSessionScript, [server.base, account.token, account.username], master]);
  opened.push(context);
  return { page, errors, account };
}

const root = (page) => page.locator('#qlFamilyRoot');
const toasts = (page) => page.evaluate(() => window.__toasts);
// Answers the app's confirmation dialog, which must show `message` above the panel.
async function answer(page, message, yes = true) {
  await expect(page.locator('#appConfirmModal')).toBeVisible();
  await expect(page.locator('#appConfirmBody')).toHaveText(message);
  await page.click(yes ? '#appConfirmOkBtn' : '#appConfirmCancelBtn');
  await expect(page.locator('#appConfirmModal')).toBeHidden();
}
const tab = (page, name) => root(page).locator(`[data-qlf="tab"][data-tab="${name}"]`).click();

test('without a login or an unlocked vault the panel only points the way', async ({ page }) => {
  await recordToasts(page);
  await openWorkspace(page, ALICE_ITEMS);
  await page.click('[data-action="openFamilySharingPanel"]');
  await expect(root(page)).toContainText('请先登录同步账号');
  await root(page).locator('text=去登录同步账号').click();
  await expect(root(page)).toHaveCount(0);
  await expect(page.locator('#syncSettingsModal')).toBeVisible();
  await page.evaluate(() => lockDesktopVaultNow());
  await page.evaluate(() => openDesktopFamilyPanel());
  await expect.poll(() => lastToast(page)).toBe('🔒 请先解锁保险库');
  await expect(root(page)).toHaveCount(0);
});

test('a shared vault: safety codes, items, a member who saves a copy, and removal with a new key', async ({ browser }) => {
  const alice = await person(browser, await createAccount(server.base, { prefix: 'alice' }), ALICE_ITEMS);
  const bob = await person(browser, await createAccount(server.base, { prefix: 'bob' }), []);
  // Bob opens the panel once, so his key pair exists; his safety code is what Alice must see.
  await bob.page.evaluate(() => openDesktopFamilyPanel('key'));
  const bobCode = await root(bob.page).locator('[data-qlf-own-code]').textContent();
  expect(bobCode).toMatch(/^[0-9A-F]{4}( [0-9A-F]{4}){5}$/);

  const a = alice.page;
  await a.evaluate(() => openDesktopFamilyPanel());
  await expect(root(a)).toContainText('还没有共享库。');
  await root(a).locator('[data-qlf-new-name]').fill('Home');
  await root(a).locator('[data-qlf="createVault"]').click();
  await expect(root(a).locator('[data-qlf-vault-name]')).toHaveText('Home');
  expect(await toasts(a)).toContain('已创建「Home」，现在可以添加密码和家人了');
  await expect(root(a)).toContainText('这个共享库还是空的。');

  // The picker offers no notes; picking nothing is refused.
  await root(a).locator('[data-qlf="picker"]').click();
  await expect(root(a).locator('[data-qlf-pick-list]')).toContainText('Family bank');
  await expect(root(a).locator('[data-qlf-pick-list]')).not.toContainText('Diary');
  await root(a).locator('[data-qlf="pickSave"]').click();
  await expect.poll(() => lastToast(a)).toBe('请先勾选要共享的条目');
  await root(a).locator('[data-qlf-pick-list] input[value="a-bank"]').check();
  await root(a).locator('[data-qlf="pickSave"]').click();
  await expect(root(a).locator('[data-shared-item="a-bank"]')).toContainText('Family bank');
  expect(await toasts(a)).toContain('已把 1 条放进共享库');

  // Adding Bob (read-only) shows his safety code first; only the confirmation adds him.
  await root(a).locator('[data-qlf-member-name]').fill(bob.account.username);
  await root(a).locator('[data-qlf-member-role]').selectOption('viewer');
  await root(a).locator('[data-qlf="addMember"]').click();
  await expect(root(a).locator('[data-qlf-peer-code]')).toHaveText(bobCode);
  await root(a).locator('[data-qlf="peerOk"]').click();
  await expect(root(a).locator(`[data-member="${bob.account.username}"]`)).toContainText('只能查看');
  expect(await toasts(a)).toContain(`已添加 ${bob.account.username}`);

  // Bob sees the vault under its name and saves the item into his own vault.
  const b = bob.page;
  await tab(b, 'family');
  await expect(root(b).locator('[data-vault-title]')).toHaveText('Home（1 条）');
  await expect(root(b).locator('[data-vault-row]')).toContainText('只能查看');
  await root(b).locator('[data-qlf="openVault"]').click();
  // A viewer can take copies but not change the vault.
  await expect(root(b).locator('[data-shared-item="a-bank"]')).toBeVisible();
  await expect(root(b).locator('[data-qlf="removeItem"], [data-qlf="picker"], [data-qlf="deleteVault"]')).toHaveCount(0);
  await expect(root(b).locator('[data-qlf="leaveVault"]')).toBeVisible();
  await root(b).locator('[data-shared-item="a-bank"] [data-qlf="saveMine"]').click();
  await expect.poll(() => toasts(b)).toContain('已把「Family bank」存到你的保险箱');
  const mine = await b.evaluate(() => vaultItems.map((i) => [i.id, i.title, i.fields.password]));
  expect(mine).toHaveLength(1);
  expect(mine[0][0]).toMatch(/^item_[0-9a-z]+$/);
  expect(mine[0].slice(1)).toEqual(['Family bank', 'b4nk-Secret']);
  await root(b).locator('[data-qlf="copyPass"]').click();
  expect(await b.evaluate(() => navigator.clipboard.readText())).toBe('b4nk-Secret');

  // Alice removes Bob: he can no longer open the vault. Cancelling the question keeps him, and
  // Escape meanwhile answers nothing and leaves the panel open.
  const removeBob = root(a).locator(`[data-member="${bob.account.username}"] [data-qlf="removeMember"]`);
  const removeQuestion = `把 ${bob.account.username} 移出共享库？移除后会换一把新密钥，TA 以后看不到新内容。`;
  await removeBob.click();
  await a.keyboard.press('Escape');
  await expect(root(a)).toBeVisible();
  await answer(a, removeQuestion, false);
  await expect(root(a).locator(`[data-member="${bob.account.username}"]`)).toBeVisible();
  await removeBob.click();
  await answer(a, removeQuestion);
  await expect(root(a).locator(`[data-member="${bob.account.username}"]`)).toHaveCount(0);
  expect(await toasts(a)).toContain(`已移除 ${bob.account.username}，并更换了共享密钥`);
  await root(b).locator('[data-qlf="back"]').click();
  await expect(root(b)).toContainText('还没有共享库。');
  await root(a).locator('[data-qlf="deleteVault"]').click();
  await answer(a, '删除共享库「Home」？所有成员都会看不到里面的内容，无法恢复。');
  await expect(root(a)).toContainText('还没有共享库。');
  expect(await toasts(a)).toContain('共享库已删除');
  expect([...alice.errors, ...bob.errors]).toEqual([]);
});

test('emergency access: grant, request, approve, open the snapshot and keep its items', async ({ browser }) => {
  const alice = await person(browser, await createAccount(server.base, { prefix: 'grantor' }), ALICE_ITEMS);
  const bob = await person(browser, await createAccount(server.base, { prefix: 'grantee' }), []);
  await bob.page.evaluate(() => openDesktopFamilyPanel('emergency'));
  await expect(root(bob.page)).toContainText('还没有人把你设为紧急联系人。');
  const a = alice.page;
  await a.evaluate(() => openDesktopFamilyPanel('emergency'));
  await expect(root(a)).toContainText('还没有设置紧急联系人。');
  await root(a).locator('[data-qlf-grantee]').fill(bob.account.username);
  await root(a).locator('[data-qlf-wait]').selectOption('1');
  await root(a).locator('[data-qlf="grant"]').click();
  await root(a).locator('[data-qlf="peerOk"]').click();
  await expect(root(a).locator('[data-qlf-granted]')).toContainText(bob.account.username);
  await expect(root(a).locator('[data-qlf-granted]')).toContainText('等待 1 天');

  const b = bob.page;
  await tab(b, 'emergency');
  await expect(root(b).locator('[data-qlf-received]')).toContainText('申请后需等待 1 天，期间 TA 可以拒绝');
  await root(b).locator('[data-qlf="request"]').click();
  await answer(b, '确定申请紧急访问？对方会看到你的申请，等待期内可以拒绝。');
  await expect(root(b).locator('[data-qlf-received]')).toContainText(/(24 小时|1 天)后可以查看/);
  expect(await toasts(b)).toContain('已申请，等待期过后就能查看');

  // The grantor is told after a sync, once per page load.
  await a.evaluate(() => window.afterDesktopSyncFamily().then(() => window.afterDesktopSyncFamily()));
  const told = (await toasts(a)).filter((t) => t.includes('申请了紧急访问你的保险库'));
  expect(told).toEqual([`⚠️ ${bob.account.username} 申请了紧急访问你的保险库，请到「家庭共享与紧急访问」处理`]);
  await tab(a, 'emergency');
  await expect(root(a).locator('.qlf-banner')).toContainText(`${bob.account.username} 申请了紧急访问`);
  await root(a).locator('[data-qlf="approve"]').click();
  await answer(a, '现在就让对方打开你的保险箱？');
  await expect.poll(() => toasts(a)).toContain('已同意');

  await tab(b, 'emergency');
  await root(b).locator('[data-qlf="view"]').click();
  await expect(root(b).locator('[data-qlf-snapshot]')).toContainText(`${alice.account.username} 的保险箱（2 条，只读）`);
  await root(b).locator('[data-qlf="snapImport"]').click();
  await answer(b, '把这 2 条存到你自己的保险箱？');
  await expect.poll(() => toasts(b)).toContain('已存入 2 条');
  const got = await b.evaluate(() => vaultItems.map((i) => [i.id, i.title, i.notes]));
  expect(got.map((g) => g[1]).sort()).toEqual(['Diary', 'Family bank']);
  for (const [id, , notes] of got) {
    expect(id).toMatch(/^em_[0-9a-z]+_\d$/);
    expect(notes.endsWith(`（来自 ${alice.account.username} 的紧急访问）`)).toBe(true);
  }

  // A lock right after saying yes: the copy that finishes afterwards puts nothing back into
  // the locked page.
  await root(b).locator('[data-qlf="snapImport"]').click();
  await expect(b.locator('#appConfirmModal')).toBeVisible();
  await b.evaluate(() => { document.getElementById('appConfirmOkBtn').click(); lockDesktopVaultNow(); });
  await expect(root(b)).toHaveCount(0);
  await b.waitForTimeout(300);
  expect(await b.evaluate(() => [desktopVaultUnlocked, vaultItems.length])).toEqual([false, 0]);
  expect([...alice.errors, ...bob.errors]).toEqual([]);
});

test('emergency requests leave a mark until dealt with, and a rejected request is told to the one who made it', async ({ browser }) => {
  const alice = await person(browser, await createAccount(server.base, { prefix: 'grantor' }), ALICE_ITEMS);
  const bob = await person(browser, await createAccount(server.base, { prefix: 'grantee' }), []);
  const a = alice.page;
  const b = bob.page;
  const mark = (page) => page.locator('#familyAttentionBadge');
  // Bob's first visit makes his key pair, which Alice needs to name him.
  await b.evaluate(() => openDesktopFamilyPanel('emergency'));
  await expect(root(b)).toContainText('还没有人把你设为紧急联系人。');
  await b.keyboard.press('Escape');
  await a.evaluate(() => openDesktopFamilyPanel('emergency'));
  await root(a).locator('[data-qlf-grantee]').fill(bob.account.username);
  await root(a).locator('[data-qlf="grant"]').click();
  await root(a).locator('[data-qlf="peerOk"]').click();
  await expect(root(a).locator('[data-qlf-granted]')).toContainText(bob.account.username);
  await a.keyboard.press('Escape');
  await b.evaluate(() => openDesktopFamilyPanel('emergency'));
  await root(b).locator('[data-qlf="request"]').click();
  await answer(b, '确定申请紧急访问？对方会看到你的申请，等待期内可以拒绝。');
  await expect.poll(() => toasts(b)).toContain('已申请，等待期过后就能查看');
  await b.keyboard.press('Escape');

  // The grantor's mark stays after the toast has gone, and after later syncs.
  await expect(mark(a)).toBeHidden();
  await a.evaluate(() => window.afterDesktopSyncFamily().then(() => window.afterDesktopSyncFamily()));
  await expect(mark(a)).toHaveText('1');
  await expect(mark(a)).toHaveAttribute('title', `${bob.account.username} 申请了紧急访问你的保险库，等你处理`);
  await a.click('[data-action="openFamilySharingPanel"]');
  await tab(a, 'emergency');
  await root(a).locator('[data-qlf="reject"]').click();
  await expect.poll(() => toasts(a)).toContain('已拒绝这次申请');
  await a.keyboard.press('Escape');
  await expect(mark(a)).toBeHidden();

  // The one who asked learns it at the next sync, once, with a mark until the panel is opened.
  await b.evaluate(() => window.afterDesktopSyncFamily().then(() => window.afterDesktopSyncFamily()));
  const told = (await toasts(b)).filter((t) => t.includes('拒绝了你的紧急访问申请'));
  expect(told).toEqual([`⚠️ ${alice.account.username} 拒绝了你的紧急访问申请`]);
  await expect(mark(b)).toHaveText('1');
  await b.click('[data-action="openFamilySharingPanel"]');
  await expect(mark(b)).toBeHidden();
  await tab(b, 'emergency');
  await expect(root(b).locator('[data-qlf-received] [data-qlf-rejected]')).toContainText('拒绝了你的申请，可以再次申请');
  // Asking again clears the refusal.
  await root(b).locator('[data-qlf="request"]').click();
  await answer(b, '确定申请紧急访问？对方会看到你的申请，等待期内可以拒绝。');
  await expect(root(b).locator('[data-qlf-received]')).toContainText('后可以查看');
  await expect(root(b).locator('[data-qlf-rejected]')).toHaveCount(0);
  await b.keyboard.press('Escape');
  await b.evaluate(() => window.afterDesktopSyncFamily());
  await expect(mark(b)).toBeHidden();
  // A lock takes the marks away with everything else of the account.
  await a.evaluate(() => window.afterDesktopSyncFamily());
  await expect(mark(a)).toHaveText('1');
  await a.evaluate(() => lockDesktopVaultNow());
  await expect(mark(a)).toBeHidden();
  expect([...alice.errors, ...bob.errors]).toEqual([]);
});

test('a key sealed under another master password is reported until resealed; Escape, backdrop and a lock close the panel', async ({ browser }) => {
  const account = await createAccount(server.base, { prefix: 'locked' });
  const first = await person(browser, account, []);
  const other = await person(browser, account, [], 'another master');
  const f = first.page;
  await f.evaluate(() => openDesktopFamilyPanel('key'));
  const code = await root(f).locator('[data-qlf-own-code]').textContent();
  await other.page.evaluate(() => openDesktopFamilyPanel('family'));
  await expect(root(other.page).locator('[data-qlf-error]')).toHaveText('这个账号的安全密钥是用另一个主口令加密的。请先在其他设备上把主口令改成和这台一致');
  await other.page.keyboard.press('Escape');
  await expect(root(other.page)).toHaveCount(0);

  // The first device's master password changed: resealing makes the key open under it.
  await f.evaluate(() => { window.desktopMasterPass = 'another master'; });
  await root(f).locator('[data-qlf="reseal"]').click();
  await expect.poll(() => toasts(f)).toContain('已用当前主口令重新加密安全密钥');
  await other.page.evaluate(() => openDesktopFamilyPanel('key'));
  await expect(root(other.page).locator('[data-qlf-own-code]')).toHaveText(code);
  await root(other.page).click({ position: { x: 5, y: 5 } });
  await expect(root(other.page)).toHaveCount(0);

  await f.evaluate(() => lockDesktopVaultNow());
  await expect(root(f)).toHaveCount(0);
});

test('first use: a tab clicked while the key pair is being made shows that one key', async ({ browser }) => {
  const account = await createAccount(server.base, { prefix: 'first' });
  const p = await person(browser, account, []);
  await p.page.evaluate(() => {
    openDesktopFamilyPanel('family');
    document.querySelector('#qlFamilyRoot [data-qlf="tab"][data-tab="emergency"]').click();
    document.querySelector('#qlFamilyRoot [data-qlf="tab"][data-tab="key"]').click();
  });
  const shown = root(p.page).locator('[data-qlf-own-code]');
  await expect(shown).toHaveText(/^[0-9A-F]{4}( [0-9A-F]{4}){5}$/);
  await p.page.waitForTimeout(500);
  await expect(root(p.page).locator('[data-qlf-error]')).toHaveCount(0);
  await expect(shown).toHaveCount(1);
  const stored = (await call(server.base, 'GET', `/api/v1/vault/keys/user/${account.username}`, { token: account.token })).body.data;
  expect(await shown.textContent()).toBe(await p.page.evaluate((jwk) => QuilletCore.publicKeyFingerprint(jwk), stored.publicJwk));
  expect(p.errors).toEqual([]);
});

test('a master-password change re-seals the security key for the other devices', async ({ browser }) => {
  const account = await createAccount(server.base, { prefix: 'reseal' });
  const here = await person(browser, account, [], 'old master');
  const there = await person(browser, account, [], 'new master');
  const reseal = (page, oldPass, newPass) => page.evaluate(([o, n]) => resealDesktopFamilyIdentity(o, n)
    .then((v) => ({ v }), (e) => ({ code: e.code, message: e.message })), [oldPass, newPass]);
  const h = here.page;
  // No key made yet: nothing to re-seal, and none is made.
  expect(await reseal(h, 'old master', 'new master')).toEqual({ v: false });
  expect((await call(server.base, 'GET', '/api/v1/vault/keys/me', { token: account.token })).body.data.encryptedPrivate ?? null).toBeNull();

  await h.evaluate(() => openDesktopFamilyPanel('key'));
  const code = await root(h).locator('[data-qlf-own-code]').textContent();
  // A wrong old password leaves the stored key as it was.
  expect(await reseal(h, 'not the old one', 'new master')).toMatchObject({ code: 'IDENTITY_LOCKED' });
  await there.page.evaluate(() => openDesktopFamilyPanel('key'));
  await expect(root(there.page).locator('[data-qlf-error]')).toContainText('另一个主口令');

  expect(await reseal(h, 'old master', 'new master')).toEqual({ v: true });
  await there.page.evaluate(() => openDesktopFamilyPanel('key'));
  await expect(root(there.page).locator('[data-qlf-own-code]')).toHaveText(code);

  // Signed out: nothing to do.
  await h.evaluate(() => { const s = getDesktopCloudSession(); s.token = ''; });
  expect(await reseal(h, 'new master', 'third')).toEqual({ v: false });
  expect([...here.errors, ...there.errors]).toEqual([]);
});
