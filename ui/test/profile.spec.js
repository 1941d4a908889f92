// The profile dialog and the account password against our real sync server; a stand-in route
// plays a server without profiles.
import { test, expect } from '../../tests/support/page-test.js';
import { recordToasts, recordedToasts, clearRecordedToasts } from '../../tests/support/toasts.js';
import { createAccount, adoptSessionScript, call } from '../../tests/support/cloud.js';
import { setupVault, useSyncServer } from './page-helpers.js';

// Real key derivation and a real server: more time than a plain page test.
test.describe.configure({ timeout: 120_000 });

const server = useSyncServer();

const toasts = recordedToasts;
const clearToasts = clearRecordedToasts;
const session = (page) => page.evaluate(() => ({ ...getDesktopCloudSession() }));
// The profile as the vault file carries it: the stored envelope, decrypted with the master password.
const storedProfile = (page, phrase) => page.evaluate(async (pass) => {
  const env = JSON.parse(localStorage.getItem('tarnwick_vault_envelope'));
  const doc = await QuilletCore.decryptJson(env, pass);
  return doc.extras.userProfile;
}, phrase);

async function signedIn(page, prefix) {
  await recordToasts(page);
  const phrase = await setupVault(page);
  const acct = await createAccount(server.base, { prefix });
  await page.evaluate(`(function () { ${adoptSessionScript} }).apply(null, ${JSON.stringify([server.base, acct.token, acct.username])})`);
  return { phrase, acct };
}

async function fillProfile(page, v) {
  await page.fill('#profileNicknameInput', v.nickname);
  await page.fill('#profileEmailInput', v.email);
  await page.fill('#profilePhoneInput', v.phone);
  await page.fill('#profileBioInput', v.bio);
}

test('profile round trip through the server, the e-mail rule, and what a fetched profile may change', async ({ page }) => {
  const { phrase, acct } = await signedIn(page, 'prof');
  await page.evaluate(() => openDesktopUserProfileModal());
  await expect(page.locator('#desktopUserProfileModal')).toBeVisible();
  await expect(page.locator('#profileUsernameInput')).toHaveValue(acct.username);
  await expect(page.locator('#profileBadge')).toHaveText('自建服务通行证');
  await expect(page.locator('#profileServerLine')).toHaveText(`所属服务节点：${server.base}`);
  await expect(page.locator('#profileBackupLine')).toHaveText('☁️ 云端暂无备份（可执行双向同步上传）');
  // The e-mail fetched from the server fills the session.
  expect((await session(page)).email).toBe(acct.email);

  const emailCases = [['name@example', false], ['na me@example.org', false], ['a@b@c', false], ['first.last@example.org', true]];
  const v = { nickname: '小王', email: '', phone: '13900000002', bio: '一句话简介' };
  for (const [email, ok] of emailCases) {
    await fillProfile(page, { ...v, email });
    await clearToasts(page);
    if (ok) break;
    await page.click('#profileSaveBtn');
    await expect.poll(() => toasts(page), email).toEqual(['⚠️ 请输入格式正确的电子邮箱']);
  }
  await page.click('[data-action="selectDesktopProfileAvatarColor"][data-color="rose"]');
  await expect(page.locator('#profilePreviewName')).toHaveText('小王');
  await page.press('#profileBioInput', 'Enter');
  await expect.poll(() => toasts(page), { timeout: 20000 }).toContain('✅ 个人信息已保存并同步更新');
  await expect(page.locator('#desktopUserProfileModal')).toBeHidden();
  const want = { nickname: '小王', email: 'first.last@example.org', phone: '13900000002', bio: '一句话简介', avatarColor: 'rose' };
  expect(await session(page)).toMatchObject(want);
  await expect(page.locator('#headerAccountName')).toHaveText('小王');
  const remote = await call(server.base, 'GET', '/api/v1/vault/auth/profile', { token: acct.token });
  expect(remote.body.data).toMatchObject(want);
  expect(await storedProfile(page, phrase)).toMatchObject(want);
  const presets = await page.evaluate(() => ['emails', 'phones', 'usernames'].map((l) => identityPresets[l].map((e) => e.value)));
  expect(presets[0]).toContain('first.last@example.org');
  expect(presets[1]).toContain('13900000002');
  expect(presets[2]).toContain('小王');

  // A fetched profile with an empty nickname keeps ours; an empty e-mail clears it.
  await page.route('**/api/v1/vault/auth/profile', (route) => route.fulfill({
    status: 200, contentType: 'application/json', headers: { 'access-control-allow-origin': '*' },
    body: JSON.stringify({ success: true, message: '', data: { username: acct.username, nickname: '', email: '', phone: '', bio: '', avatarColor: 'blue', backupSummary: { hasBackup: true, itemCount: 7, identityCount: 3 } } }),
  }));
  await page.evaluate(() => openDesktopUserProfileModal('basic'));
  await expect(page.locator('#profileBackupLine')).toHaveText('☁️ 云端密文：7 条凭据 · 3 项身份');
  expect(await session(page)).toMatchObject({ nickname: '小王', email: '', phone: '13900000002', bio: '一句话简介', avatarColor: 'blue', remoteHasBackup: true, remoteItemCount: 7 });
  await expect(page.locator('#profileEmailInput')).toHaveValue('');
});

test('a server without profiles (404) keeps the edit in the session and the vault file', async ({ page }) => {
  const { phrase } = await signedIn(page, 'nopro');
  await page.route('**/api/v1/vault/auth/profile', (route) => route.fulfill({
    status: 404, contentType: 'application/json', headers: { 'access-control-allow-origin': '*' }, body: '{"success":false,"message":"not found"}',
  }));
  await page.evaluate(() => openDesktopUserProfileModal('basic'));
  await fillProfile(page, { nickname: 'Local Nick', email: 'local@example.org', phone: '', bio: 'kept here' });
  await clearToasts(page);
  await page.click('#profileSaveBtn');
  await expect.poll(() => toasts(page), { timeout: 20000 }).toContain('✅ 个人信息已保存至本机与加密档案');
  expect(await session(page)).toMatchObject({ nickname: 'Local Nick', email: 'local@example.org', bio: 'kept here' });
  expect(await storedProfile(page, phrase)).toMatchObject({ nickname: 'Local Nick', email: 'local@example.org', bio: 'kept here' });
  // That save scheduled a silent sync, which would change the session's sync fields below: drop
  // it (or let a started one end) before the session is compared.
  await page.evaluate(() => cancelDesktopCloudSync());
  await page.waitForFunction(() => !desktopCloudSyncRunning, null, { timeout: 60_000 });
  // Another server error is reported and changes nothing.
  await page.unroute('**/api/v1/vault/auth/profile');
  await page.route('**/api/v1/vault/auth/profile', (route) => (route.request().method() === 'POST'
    ? route.fulfill({ status: 409, contentType: 'application/json', headers: { 'access-control-allow-origin': '*' }, body: '{"success":false,"message":"这个电子邮箱或手机号已被其他账号使用"}' })
    : route.continue()));
  await page.evaluate(() => openDesktopUserProfileModal('basic'));
  // The server's profile (its nickname) has arrived before the edit.
  await expect(page.locator('#profileBackupLine')).toHaveText('☁️ 云端暂无备份（可执行双向同步上传）');
  const before = await session(page);
  await page.fill('#profileNicknameInput', 'Other');
  await clearToasts(page);
  await page.click('#profileSaveBtn');
  await expect.poll(() => toasts(page)).toEqual(['❌ 这个电子邮箱或手机号已被其他账号使用']);
  await expect(page.locator('#desktopUserProfileModal')).toBeVisible();
  expect(await session(page)).toEqual(before);
});

test('account password: checks before any request, a wrong old password keeps the login, success replaces the token', async ({ page }) => {
  const { acct } = await signedIn(page, 'pwd');
  const requests = [];
  page.on('request', (r) => { if (r.url().endsWith('/auth/password')) requests.push(r.method()); });
  await page.evaluate(() => openDesktopUserProfileModal('security'));
  await expect(page.locator('#profilePanelSecurity')).toBeVisible();
  const cases = [
    [['', 'newpass1', 'newpass1'], '⚠️ 请输入当前同步账号登录密码'],
    [[acct.password, '12345', '12345'], '⚠️ 新登录密码至少需要 6 位字符'],
    [[acct.password, '123456', '123457'], '⚠️ 两次输入的新登录密码不一致'],
  ];
  for (const [[oldPw, newPw, confirm], message] of cases) {
    await page.fill('#profileOldPwdInput', oldPw);
    await page.fill('#profileNewPwdInput', newPw);
    await page.fill('#profileConfirmPwdInput', confirm);
    await clearToasts(page);
    await page.click('#profilePwdBtn');
    await expect.poll(() => toasts(page)).toEqual([message]);
  }
  expect(requests).toEqual([]);

  await page.click('text=⚡ 随机生成强密码');
  const generated = await page.inputValue('#profileNewPwdInput');
  expect(generated).toMatch(/^[A-HJ-NP-Za-km-z2-9!@#$%&*]{16}$/);
  expect(await page.inputValue('#profileConfirmPwdInput')).toBe(generated);

  await page.fill('#profileOldPwdInput', 'wrong old password');
  await clearToasts(page);
  await page.click('#profilePwdBtn');
  await expect.poll(() => toasts(page)).toEqual(['❌ 当前登录密码不正确']);
  expect((await session(page)).token).toBe(acct.token);
  await expect(page.locator('#headerAccountName')).toHaveText(acct.username);
  expect(await page.inputValue('#profileNewPwdInput')).toBe(generated);

  await page.fill('#profileOldPwdInput', acct.password);
  await clearToasts(page);
  await page.press('#profileConfirmPwdInput', 'Enter');
  await expect.poll(() => toasts(page)).toEqual(['✅ 同步服务登录密码已修改成功']);
  await expect(page.locator('#profilePanelBasic')).toBeVisible();
  for (const id of ['#profileOldPwdInput', '#profileNewPwdInput', '#profileConfirmPwdInput']) expect(await page.inputValue(id)).toBe('');
  const token = (await session(page)).token;
  expect(token).not.toBe(acct.token);
  expect((await call(server.base, 'GET', '/api/v1/vault/auth/profile', { token })).status).toBe(200);
  expect((await call(server.base, 'GET', '/api/v1/vault/auth/profile', { token: acct.token })).status).toBe(401);
  const login = await call(server.base, 'POST', '/api/v1/vault/auth/login', { body: { username: acct.username, password: generated } });
  expect(login.status).toBe(200);
  // The remembered entry follows the new token.
  const entry = await page.evaluate((n) => getDesktopClientPrefs().savedAccounts.find((e) => e.username === n), acct.username);
  expect(entry.token).toBe(token);
});
