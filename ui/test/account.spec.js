// The account side of server sync against our real sync server on loopback: registration and
// login through the dialog, failures that must leave the session alone, remember-me, the list of
// remembered accounts, switching and logout.
import { test, expect } from '../../tests/support/page-test.js';
import { testNow } from '../../tests/support/test-clock.js';
import { recordToasts, recordedToasts } from '../../tests/support/toasts.js';
import { createAccount, call, startSyncServer } from '../../tests/support/cloud.js';
import { openPage, setupVault, vaultReady, useSyncServer } from './page-helpers.js';
import { makeItem } from './list-helpers.js';

// Real key derivation and a real server: more time than a plain page test.
test.describe.configure({ timeout: 120_000 });

const server = useSyncServer();

const toasts = recordedToasts;
const session = (page) => page.evaluate(() => ({ ...getDesktopCloudSession() }));
const headerName = (page) => page.locator('#headerAccountName');

// The user's way to a self-hosted server: the sync dialog's self-hosted card, then its login button.
async function openLoginAt(page, base) {
  await page.evaluate(() => openSyncSettingsModal('self_hosted'));
  await page.fill('#selfHostBaseInput', base);
  await page.click('#syncPanelServer >> text=保存并启用自建地址');
  await page.click('#syncPanelServer >> text=去登录 / 注册');
  await expect(page.locator('#accountAuthModal')).toBeVisible();
  await expect(page.locator('#accountTargetLine')).toHaveText(`连接节点：${base}`);
}

async function loginViaDialog(page, account, password, { remember = true } = {}) {
  await page.click('#accountTabLogin');
  await page.fill('#loginAccountInput', account);
  await page.fill('#loginPasswordInput', password);
  await page.setChecked('#loginRememberMe', remember);
  await page.press('#loginPasswordInput', 'Enter');
}

test.beforeEach(async ({ page }) => {
  await recordToasts(page);
});

test('register, presets from the form, wrong password keeps the session, second login asks before merging, one-click switch back, logout with lock', async ({ page }) => {
  const pass = await setupVault(page, { items: [makeItem({ id: 'a1', title: 'Local item', fields: { username: 'x', password: 'y' } })] });
  expect(pass).toBeTruthy();
  await expect(headerName(page)).toHaveText('登录 / 注册');
  await openLoginAt(page, server.base);
  const email = `reg${process.pid}@example.org`;
  const name = `reg${process.pid}`;

  // The form's own checks come before any request.
  await page.click('#accountTabRegister');
  const cases = [
    [{ email: '', password: 'abc12345', confirm: 'abc12345' }, '⚠️ 请填写注册邮箱与账号密码'],
    [{ email, password: '', confirm: '' }, '⚠️ 请填写注册邮箱与账号密码'],
    [{ email, password: 'abc12345', confirm: 'abc12346' }, '⚠️ 两次输入的账号密码不一致'],
  ];
  for (const [f, message] of cases) {
    await page.fill('#regEmailInput', f.email);
    await page.fill('#regPasswordInput', f.password);
    await page.fill('#regConfirmInput', f.confirm);
    await page.evaluate(() => { window.__toasts = []; });
    await page.click('#registerSubmitBtn');
    await expect.poll(() => toasts(page)).toEqual([message]);
  }
  expect((await session(page)).token).toBe('');

  // Generated passwords fill both fields in clear text; the meter follows.
  await page.click('[data-action="fillRegisterPassword"][data-rule="pin6"]');
  expect(await page.inputValue('#regPasswordInput')).toMatch(/^\d{6}$/);
  await expect(page.locator('#regStrengthText')).toHaveText('密码强度: 较弱');
  await page.click('[data-action="fillRegisterPassword"][data-rule="strong"]');
  const generated = await page.inputValue('#regPasswordInput');
  expect(await page.inputValue('#regConfirmInput')).toBe(generated);
  expect(await page.getAttribute('#regPasswordInput', 'type')).toBe('text');
  // 18 random characters: length gives two points, the classes drawn give the rest.
  await expect(page.locator('#regStrengthText')).toHaveText(/^密码强度: (良好|极高安全)$/);
  await page.fill('#regPasswordInput', 'Abcdefgh-12345');
  await expect(page.locator('#regStrengthText')).toHaveText('密码强度: 极高安全');
  await page.fill('#regPasswordInput', 'abcdefgh123456');
  await expect(page.locator('#regStrengthText')).toHaveText('密码强度: 良好');
  await page.fill('#regPasswordInput', generated);

  await page.fill('#regEmailInput', email);
  await page.fill('#regPhoneInput', '13800000001');
  await page.fill('#regUsernameInput', name);
  await page.evaluate(() => { window.__toasts = []; });
  await page.press('#regConfirmInput', 'Enter');
  await expect(headerName(page)).toHaveText(name);
  await expect(page.locator('#accountAuthModal')).toBeHidden();
  expect(await toasts(page)).toContain('✅ 账号已创建并登录，正在同步...');
  let s = await session(page);
  expect(s).toMatchObject({ base: server.base, username: name, email, phone: '13800000001', nickname: name });
  expect(await page.evaluate(() => getEffectiveSyncMode())).toBe('self_hosted');
  // The account's e-mail, phone and name join the identity presets, each once.
  const presets = await page.evaluate(() => ['emails', 'phones', 'usernames'].map((l) => identityPresets[l].map((e) => [e.value, e.id.slice(0, 6)])));
  expect(presets).toEqual([[[email, 'id_em_']], [['13800000001', 'id_ph_']], [[name, 'id_un_']]]);
  const firstToken = s.token;
  // The sign-in's own merge finishes first, so its message does not land among the next ones.
  await page.waitForFunction(() => !desktopCloudSyncRunning, null, { timeout: 60_000 });

  // A wrong password shows the server's message and changes nothing.
  const other = await createAccount(server.base, { prefix: 'second' });
  await page.evaluate(() => openAuthModal({ forceSwitchAccount: true }));
  await expect(page.locator('#accountAuthTitle')).toHaveText('切换通行证账号');
  await expect(page.locator('#accountSavedList')).toContainText(`当前在线：${name}`);
  await page.evaluate(() => { window.__toasts = []; });
  await loginViaDialog(page, other.username, 'not the password', { remember: false });
  await expect.poll(() => toasts(page)).toEqual(['❌ 账号或密码不正确']);
  s = await session(page);
  expect([s.token, s.username]).toEqual([firstToken, name]);
  expect(await page.evaluate(() => rememberMe)).toBe(true);

  // Another account while items are open: the user is asked before anything is merged.
  await page.evaluate(() => { window.__toasts = []; });
  await loginViaDialog(page, other.username, other.password);
  await expect(page.locator('#appConfirmTitle')).toContainText(`已切换至账号：${other.username}`);
  await page.click('#appConfirmCancelBtn');
  await expect.poll(() => toasts(page)).toContain(`✅ 已切换至账号：${other.username}（可在「同步设置」中手动选择同步方向）`);
  await expect(headerName(page)).toHaveText(other.username);

  // Logged in, the dialog shows the account's summary.
  await page.evaluate(() => openAuthModal());
  await expect(page.locator('#accountAuthTitle')).toHaveText('个人通行证与云同步状态');
  await expect(page.locator('#accountSummaryCard')).toContainText(`连接节点：${server.base}`);
  await expect(page.locator('#accountSummaryCard')).toContainText(`已解锁（共 1 条加密凭据）`);
  await page.click('#accountSummaryCard >> text=切换其他账号');
  await expect(page.locator('#accountAuthTitle')).toHaveText('切换通行证账号');
  await page.click('[data-action="closeAccountModal"]');

  // The first account is remembered with its token: one click, no password.
  await page.click('#btnAccount');
  const menu = page.locator('#desktopAccountMenu');
  await expect(menu).toBeVisible();
  const entries = await menu.locator('[role="menuitem"]').allInnerTexts();
  expect(entries.map((t) => t.replace(/\s+/g, ' ').trim())).toEqual([
    '个人信息', '自动锁屏设置 5 分钟', '立即云端同步', '立即锁定保险库 Ctrl+L', '修改登录密码', '切换账号 2 个账号', '退出登录',
  ]);
  await menu.locator('text=切换账号').click();
  const row = page.locator(`[data-saved-account="${server.base}|${name}"]`);
  await expect(row).toContainText('已记住设备会话');
  await row.locator('text=一键切换').click();
  await page.click('#appConfirmOkBtn');
  await expect(headerName(page)).toHaveText(name);
  expect((await session(page)).token).toBe(firstToken);

  // Logout, also locking: the remembered entry loses its token, the mode returns to local only.
  await page.click('#btnAccount');
  await menu.locator('text=退出登录').click();
  await expect(page.locator('#appConfirmTitle')).toContainText('确认退出当前账号');
  await expect(page.locator('#accountLogoutAlsoLock')).toBeChecked();
  await page.evaluate(() => { window.__toasts = []; });
  await page.click('#appConfirmOkBtn');
  await expect(headerName(page)).toHaveText('登录 / 注册');
  await expect.poll(() => toasts(page)).toContain('🚪 已退出登录并锁定本机密码保险库（本机加密数据完好保留）');
  const after = await page.evaluate(() => ({
    unlocked: desktopVaultUnlocked, mode: getEffectiveSyncMode(), token: getDesktopCloudSession().token,
    base: getDesktopCloudSession().base, map: Object.keys(getDesktopClientPrefs().sessionsMap),
  }));
  expect(after.unlocked).toBe(false);
  expect([after.mode, after.token, after.base]).toEqual(['pure_local', '', server.base]);
  expect(after.map).not.toContain(server.base);
  const entry = await page.evaluate((n) => getDesktopClientPrefs().savedAccounts.find((e) => e.username === n), name);
  expect([entry.token, entry.expiresAt]).toEqual(['', 0]);
  // The server ended the session as well.
  await expect.poll(async () => (await call(server.base, 'GET', '/api/v1/vault/auth/profile', { token: firstToken })).status).toBe(401);
  // Logging out twice only says so.
  await page.evaluate(() => { window.__toasts = []; confirmDesktopCloudLogout(); });
  await expect.poll(() => toasts(page)).toEqual(['当前尚未登录云端账号']);
});

test('logout ends the session locally even when the server cannot be reached', async ({ page }) => {
  const acct = await createAccount(server.base, { prefix: 'offline' });
  await setupVault(page);
  await openLoginAt(page, server.base);
  await loginViaDialog(page, acct.username, acct.password);
  await expect(headerName(page)).toHaveText(acct.username);
  const token = (await session(page)).token;
  let asked = 0;
  await page.route('**/api/v1/vault/auth/logout', (route) => { asked += 1; return route.abort('connectionrefused'); });
  await page.evaluate(() => { window.__toasts = []; confirmDesktopCloudLogout(); });
  await page.uncheck('#accountLogoutAlsoLock');
  await page.click('#appConfirmOkBtn');
  await expect.poll(() => toasts(page)).toContain('🚪 已退出当前账号，已切换为纯本地离线模式（本机数据完好保留）');
  await expect(headerName(page)).toHaveText('登录 / 注册');
  expect((await session(page)).token).toBe('');
  expect(asked).toBe(1);
  // Unreached, the server still knows the token: only this device forgot it.
  expect((await call(server.base, 'GET', '/api/v1/vault/auth/profile', { token })).status).toBe(200);
});

test('remember-me decides whether a reload keeps the login; logout without lock keeps the vault open', async ({ page }) => {
  const acct = await createAccount(server.base, { prefix: 'remember' });
  for (const remember of [false, true]) {
    await page.evaluate(() => localStorage.clear()).catch(() => {});
    const phrase = await setupVault(page);
    await openLoginAt(page, server.base);
    await loginViaDialog(page, acct.username, acct.password, { remember });
    await expect(headerName(page)).toHaveText(acct.username);
    const stored = await page.evaluate(() => JSON.parse(localStorage.getItem('tarnwick_cloud_session')));
    expect(stored.username).toBe(acct.username);
    expect(stored.token === '', `remember ${remember}`).toBe(!remember);
    await page.reload();
    await page.waitForFunction(() => window.__quilletBootDone === true);
    await expect(headerName(page)).toHaveText(remember ? acct.username : '登录 / 注册');
    expect(await page.evaluate(() => getEffectiveSyncMode())).toBe(remember ? 'self_hosted' : 'pure_local');
    if (remember) {
      await page.fill('#desktopGateInput', phrase);
      await page.click('#desktopGateSubmit');
      await vaultReady(page);
      await page.evaluate(() => { window.__toasts = []; });
      await page.evaluate(() => { confirmDesktopCloudLogout(); });
      await page.uncheck('#accountLogoutAlsoLock');
      await page.click('#appConfirmOkBtn');
      await expect.poll(() => toasts(page)).toContain('🚪 已退出当前账号，已切换为纯本地离线模式（本机数据完好保留）');
      expect(await page.evaluate(() => desktopVaultUnlocked)).toBe(true);
      await expect(headerName(page)).toHaveText('登录 / 注册');
    }
  }
});

test('nine accounts leave the eight newest remembered; an expired one prefills the form instead of switching', async ({ page }) => {
  const accounts = [];
  for (let i = 0; i < 9; i += 1) accounts.push(await createAccount(server.base, { prefix: `nine${i}x` }));
  await openPage(page);
  await openLoginAt(page, server.base);
  for (const a of accounts) {
    await page.evaluate(() => openAuthModal({ forceSwitchAccount: true }));
    await loginViaDialog(page, a.username, a.password);
    await expect(page.locator('#accountAuthModal')).toBeHidden();
    await expect(headerName(page)).toHaveText(a.username);
  }
  const saved = await page.evaluate(() => getDesktopClientPrefs().savedAccounts.map((e) => e.username));
  expect(saved).toEqual(accounts.slice(1).reverse().map((a) => a.username));

  // The third newest has expired: choosing it fills the form, the session stays.
  const expired = accounts[6];
  await page.evaluate((n) => {
    getDesktopClientPrefs().savedAccounts.find((e) => e.username === n).expiresAt = Date.now() - 1000;
  }, expired.username);
  await page.evaluate(() => { window.__toasts = []; openAuthModal({ forceSwitchAccount: true }); });
  const row = page.locator(`[data-saved-account="${server.base}|${expired.username}"]`);
  await expect(row).toContainText('需输入登录密码');
  await row.locator('text=选此账号').click();
  await expect.poll(() => toasts(page)).toEqual([`👤 已填入账号 ${expired.username}，请输入密码按回车登录`]);
  expect(await page.inputValue('#loginAccountInput')).toBe(expired.username);
  await expect(page.locator('#loginPasswordInput')).toBeFocused();
  expect((await session(page)).username).toBe(accounts[8].username);
  // ✕ forgets an entry.
  await row.locator('text=✕').click();
  await expect(row).toHaveCount(0);
  expect(await page.evaluate(() => getDesktopClientPrefs().savedAccounts.length)).toBe(7);
});

test('the dialog focuses its first field once it has settled, but never takes the cursor from a field the user chose', async ({ page }) => {
  await openPage(page);
  await page.clock.pauseAt(testNow() + 60_000);
  for (const [tab, first] of [['login', '#loginAccountInput'], ['register', '#regEmailInput']]) {
    await page.evaluate((t) => openAuthModal(t), tab);
    await page.clock.runFor(200);
    await expect(page.locator(first)).toBeFocused();
    await page.evaluate(() => closeAccountModal());
  }
  // Typing into the password field before the late focus of the dialog, or of the lock screen a
  // login just showed beneath it (on a busy machine either can come late): the rest of the
  // password must land in neither the account field nor the lock screen's pass phrase.
  for (const [name, open] of [['the dialog', 'openAuthModal({ forceSwitchAccount: true })'],
    ['the lock screen beneath', 'showDesktopGate({ afterCloudAuth: true }); openAuthModal({ forceSwitchAccount: true })']]) {
    const phrase = await page.evaluate((code) => { new Function(code)(); return document.getElementById('desktopGateInput').value; }, open);
    await page.focus('#loginPasswordInput');
    await page.keyboard.type('secr');
    await page.clock.runFor(200);
    await page.keyboard.type('et');
    expect(await page.inputValue('#loginPasswordInput'), name).toBe('secret');
    expect(await page.inputValue('#loginAccountInput'), name).toBe('');
    expect(await page.inputValue('#desktopGateInput'), name).toBe(phrase);
    await expect(page.locator('#loginPasswordInput'), name).toBeFocused();
    await page.evaluate(() => closeAccountModal());
  }
});

test('logged out: the header opens the login, guest mode, forgotten password, and a 401 ends the login', async ({ page }) => {
  await openPage(page);
  await page.click('#btnAccount');
  await expect(page.locator('#accountAuthTitle')).toHaveText('Tessik身份认证中心');
  await expect(page.locator('#accountLoginForm')).toBeVisible();
  await page.evaluate(() => { window.__toasts = []; });
  await page.click('#accountLoginForm >> text=登录并同步');
  await page.fill('#loginAccountInput', 'someone');
  await page.click('#accountLoginForm >> text=登录并同步');
  await expect.poll(() => toasts(page)).toEqual(['⚠️ 请输入账号、电子邮箱或手机号', '⚠️ 请输入账号密码']);

  // Locking closes the dialog and forgets what was typed.
  await page.fill('#loginPasswordInput', 'typed secret');
  await page.evaluate(() => lockDesktopVaultNow());
  await expect(page.locator('#accountAuthModal')).toBeHidden();
  expect(await page.inputValue('#loginPasswordInput')).toBe('');
  await page.click('#btnAccount');

  await page.click('text=忘记密码？');
  await expect(page.locator('#appConfirmBody')).toContainText('HADREL 统一通行证官网');
  await expect(page.locator('#appConfirmOkBtn')).toHaveText('前往官网重置密码');
  await page.click('#appConfirmCancelBtn');

  await page.evaluate(() => { window.__toasts = []; });
  await page.click('text=使用本地完全离线模式 (无需账号)');
  await expect(page.locator('#accountAuthModal')).toBeHidden();
  await expect(page.locator('#desktopVaultGate')).toBeVisible();
  expect(await toasts(page)).toEqual(['🛡️ 当前生效模式：纯本地离线存储（仅加密保存在本机）']);

  // A token the server no longer accepts: the next authenticated request empties it.
  const acct = await createAccount(server.base, { prefix: 'expire' });
  await openLoginAt(page, server.base);
  await loginViaDialog(page, acct.username, acct.password);
  await expect(page.locator('#accountAuthModal')).toBeHidden();
  await expect(headerName(page)).toHaveText(acct.username);
  const token = (await session(page)).token;
  const r = await call(server.base, 'POST', '/api/v1/vault/auth/password', {
    token, body: { oldPassword: acct.password, newPassword: 'changed elsewhere 1' },
  });
  expect(r.status).toBe(200);
  await page.evaluate(() => fetchDesktopRemoteProfile());
  await expect(headerName(page)).toHaveText('登录 / 注册');
  const entry = await page.evaluate((n) => getDesktopClientPrefs().savedAccounts.find((e) => e.username === n), acct.username);
  expect(entry.token).toBe('');
});

test('a server that has closed registration gets no registration form, only the reason and the login', async ({ page }) => {
  const closed = await startSyncServer({ args: ['--registration', 'closed'] });
  try {
    await openPage(page);
    await openLoginAt(page, closed.base);
    await page.click('#accountTabRegister');
    await expect(page.locator('#accountRegisterClosed')).toHaveText('服务器已关闭新用户注册。已有账号请直接登录；需要新账号请联系该服务器的管理员。');
    await expect(page.locator('#accountRegisterForm')).toBeHidden();
    await page.click('#accountTabLogin');
    await expect(page.locator('#accountLoginForm')).toBeVisible();
    await expect(page.locator('#accountRegisterClosed')).toBeHidden();
    await page.evaluate(() => closeAccountModal());
    // An open server still offers the form.
    await openLoginAt(page, server.base);
    await page.click('#accountTabRegister');
    await expect(page.locator('#accountRegisterForm')).toBeVisible();
    await expect(page.locator('#accountRegisterClosed')).toBeHidden();
  } finally {
    await closed.stop();
  }
});
