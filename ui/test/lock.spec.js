import { test, expect } from '../../tests/support/page-test.js';
import { openPage, setupVault, unlockVault, vaultReady } from './page-helpers.js';
import { openWorkspace } from './list-helpers.js';
import { recordToasts } from '../../tests/support/toasts.js';

const decryptStored = (page, phrase) => page.evaluate(async (pass) => {
  const env = JSON.parse(localStorage.getItem('tarnwick_vault_envelope'));
  return QuilletCore.decryptJson(env, pass);
}, phrase);

test('first start proposes a valid 64-character phrase, set-up writes an envelope, reload asks to unlock', async ({ page }) => {
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await openPage(page);
  const gate = page.locator('#desktopVaultGate');
  await expect(gate).toBeVisible();
  await expect(gate).toHaveAttribute('data-gate-mode', 'setup');
  await expect(page.locator('#desktopGateTitle')).toHaveText('首次使用 · 设置加密主口令');
  const phrase = await page.inputValue('#desktopGateInput');
  expect(phrase).toHaveLength(64);
  expect(await page.evaluate((p) => validateDesktopMasterPassword(p), phrase)).toBe('');
  await expect(page.locator('#desktopGateInput')).toHaveAttribute('type', 'text');

  await page.click('#desktopGateSubmit');
  await vaultReady(page);
  const env = await page.evaluate(() => JSON.parse(localStorage.getItem('tarnwick_vault_envelope')));
  expect(env).toMatchObject({ format: 'quillet-envelope', version: 1, iterations: 600000 });
  expect(JSON.stringify(env)).not.toContain(phrase);
  const doc = await decryptStored(page, phrase);
  expect(doc).toMatchObject({ format: 'quillet-vault', version: 1, items: [] });

  await page.reload();
  await page.waitForFunction(() => window.__quilletBootDone === true);
  await expect(gate).toHaveAttribute('data-gate-mode', 'unlock');
  await expect(page.locator('#desktopGateTitle')).toHaveText('保险库已锁定');
  await expect(page.locator('#desktopGateInput')).toHaveAttribute('type', 'password');

  // A wrong password leaves the input as typed and shows the error.
  await page.fill('#desktopGateInput', 'WrongPassword123');
  await page.click('#desktopGateSubmit');
  await expect(page.locator('#desktopGateError')).toHaveText('⚠️ 主口令不正确，或数据文件已损坏');
  await expect(page.locator('#desktopGateInput')).toHaveValue('WrongPassword123');
  expect(await page.evaluate(() => desktopVaultUnlocked)).toBe(false);

  await page.fill('#desktopGateInput', phrase);
  await page.press('#desktopGateInput', 'Enter');
  await vaultReady(page);
  await expect(page.locator('#appToast')).toHaveText('🔓 保险库已解锁');
  expect(errors).toEqual([]);
});

test('master password rule: both messages on the gate and in the validator', async ({ page }) => {
  await openPage(page);
  const cases = [
    ['abcdefghij', '主口令需同时包含字母和数字'],
    ['abc123def', '主口令至少需要 10 位字符'],
    ['  abc123def  ', '主口令至少需要 10 位字符'],
    ['1234567890', '主口令需同时包含字母和数字'],
    ['abcde12345', ''],
  ];
  for (const [input, message] of cases) {
    expect(await page.evaluate((v) => validateDesktopMasterPassword(v), input), input).toBe(message);
  }
  for (const [input, message] of cases.slice(0, 2)) {
    await page.fill('#desktopGateInput', input);
    await page.click('#desktopGateSubmit');
    await expect(page.locator('#desktopGateError')).toHaveText(`⚠️ ${message}`);
    await expect(page.locator('#desktopGateStrength')).toHaveText(`⚠️ 当前 ${input.length} 位：${message}`);
  }
  // Masked input with a differing confirmation.
  await page.click('#desktopGateEye');
  await page.fill('#desktopGateInput', 'abcde12345XY');
  await page.fill('#desktopGateConfirmInput', 'abcde12345XZ');
  await page.click('#desktopGateSubmit');
  await expect(page.locator('#desktopGateError')).toHaveText('⚠️ 两次输入的主口令不一致');
  expect(await page.evaluate(() => localStorage.getItem('tarnwick_vault_envelope'))).toBeNull();
});

test.describe('idle lock', () => {
  const cases = [
    { stored: '1', quiet: 50_000, over: 20_000 },
    { stored: 'abc', quiet: 290_000, over: 20_000 },
  ];
  for (const c of cases) {
    test(`stored minutes "${c.stored}"`, async ({ page }) => {
      await setupVault(page, { storage: { tarnwick_auto_lock_minutes: c.stored } });
      await page.clock.fastForward(c.quiet);
      expect(await page.evaluate(() => desktopVaultUnlocked)).toBe(true);
      await page.clock.fastForward(c.over);
      await page.waitForFunction(() => window.desktopVaultUnlocked === false);
      await expect(page.locator('#desktopVaultGate')).toHaveAttribute('data-gate-mode', 'unlock');
      await expect(page.locator('#appToast')).toHaveText('🔒 闲置已达设定时间，密码保险库已自动锁定');
      expect(await page.evaluate(() => vaultItems.length + desktopMasterPass.length)).toBe(0);
    });
  }

  test('0 never locks; activity postpones the lock', async ({ page }) => {
    await setupVault(page, { storage: { tarnwick_auto_lock_minutes: '0' } });
    await page.clock.fastForward('05:00:00');
    expect(await page.evaluate(() => desktopVaultUnlocked)).toBe(true);
    await page.evaluate(() => {
      getDesktopClientPrefs().autoLockMinutes = 1;
      resetDesktopIdleTimer();
    });
    await page.clock.fastForward(40_000);
    await page.keyboard.press('Shift');
    await page.clock.fastForward(40_000);
    expect(await page.evaluate(() => desktopVaultUnlocked)).toBe(true);
    await page.clock.fastForward(30_000);
    await page.waitForFunction(() => window.desktopVaultUnlocked === false);
  });
});

test('a manual lock drops the plaintext; unlocking after a queued save decrypts that save', async ({ page }) => {
  const phrase = await setupVault(page, { items: [{ id: 'item-1', type: 'login', title: 'A', fields: { username: 'u' } }] });
  await page.evaluate(() => {
    vaultItems[0].title = 'B';
    persistVaultItemsToExeDir();
    lockDesktopVaultNow();
  });
  expect(await page.evaluate(() => [desktopVaultUnlocked, vaultItems.length, desktopMasterPass])).toEqual([false, 0, '']);
  await expect(page.locator('#desktopVaultGate')).toBeVisible();
  // The workspace under the gate is not drawn at all (its scrollbars could flash through).
  await expect(page.locator('#viewVault')).toBeHidden();
  await page.fill('#desktopGateInput', phrase);
  await page.click('#desktopGateSubmit');
  await vaultReady(page);
  await expect(page.locator('#viewVault')).toBeVisible();
  expect(await page.evaluate(() => vaultItems.map((i) => i.title))).toEqual(['B']);
  await unlockVault(page, phrase);
  expect(await page.evaluate(() => vaultItems.map((i) => i.title))).toEqual(['B']);
});

test('sidebar footer: the green "已加密" status saves now with the save notice, the lock button names its shortcut', async ({ page }) => {
  test.setTimeout(180_000);
  const phrase = await setupVault(page, { items: [{ id: 'item-1', type: 'login', title: 'A', fields: { username: 'u' } }] });
  const status = page.locator('#sidebarEncryptedStatus');
  await expect(status).toHaveText('已加密');
  await expect(page.locator('#btnSidebarLock')).toHaveAttribute('title', '立即锁定保险库 (快捷键 Ctrl+L)');
  await page.evaluate(() => { vaultItems[0].title = 'Saved by status'; });
  await status.click();
  // The save derives the key anew (600 000 rounds) on a shared machine.
  await expect(page.locator('#appNoticeTitle')).toContainText('数据已成功保存', { timeout: 60_000 });
  await expect(page.locator('#appNoticeModal')).toBeVisible();
  expect((await decryptStored(page, phrase)).items.map((r) => r.title)).toContain('Saved by status');
  // "主口令" starts the master-password change with its first step.
  await page.evaluate(() => closeAppNoticeModal());
  await page.click('#btnSidebarMaster');
  await expect(page.locator('#appPromptModal')).toBeVisible();
  await expect(page.locator('#appPromptTitle')).toContainText('修改主口令 (第 1/3 步)');
});

test('the auto-lock dialog stores both preferences and updates the sidebar label', async ({ page }) => {
  await setupVault(page);
  await page.click('#autoLockSettingBtn');
  await page.click('[data-action="pickAutoLockMinutes"][data-minutes="60"]');
  await page.check('#autoLockOnMinimizeCheck');
  await page.click('#autoLockSaveBtn');
  await expect(page.locator('#appToast')).toHaveText('✅ 自动锁屏设置已生效：闲置 1 小时 自动锁定 · 最小化立即锁定已开启');
  await expect(page.locator('#autoLockSettingLabel')).toHaveText('锁屏: 1小时');
  expect(await page.evaluate(() => [localStorage.getItem('tarnwick_auto_lock_minutes'), localStorage.getItem('tarnwick_lock_on_minimize')]))
    .toEqual(['60', '1']);
  // Minimise now locks silently first.
  await page.click('#btnWinMin');
  await expect(page.locator('#appToast')).toHaveText('🔒 窗口已最小化，密码保险库已自动锁定');
  expect(await page.evaluate(() => desktopVaultUnlocked)).toBe(false);
});

test.describe('set-up gate copy', () => {
  test.use({ permissions: ['clipboard-read', 'clipboard-write'] });

  test('"📋 复制口令" copies the phrase silently as a secret and the clipboard is wiped after 30 s', async ({ page }) => {
    const at = new Date('2026-03-01T10:00:00Z').getTime();
    await recordToasts(page);
    await page.clock.install({ time: at - 60_000 });
    await openPage(page);
    await page.clock.pauseAt(at);
    await expect(page.locator('#desktopVaultGate')).toHaveAttribute('data-gate-mode', 'setup');
    const phrase = await page.inputValue('#desktopGateInput');
    await page.evaluate(() => { window.__toasts = []; });
    await page.getByRole('button', { name: '📋 复制口令' }).click();
    const clip = () => page.evaluate(() => navigator.clipboard.readText());
    expect(await clip()).toBe(phrase);
    await expect(page.locator('#clipboardCountdownSecs')).toHaveText('30s');
    await page.clock.runFor(30_000);
    await expect.poll(clip).toBe('');
    expect(await page.evaluate(() => window.__toasts)).toEqual(['📋 主口令已复制到剪贴板！请妥善保存后按 Enter 确认']);
  });
});

test('set-up: hiding the proposed phrase keeps it confirmed, and the masked submit sets up the vault', async ({ page }) => {
  await openPage(page);
  const phrase = await page.inputValue('#desktopGateInput');
  await page.click('#desktopGateEye');
  await expect(page.locator('#desktopGateInput')).toHaveAttribute('type', 'password');
  await expect(page.locator('#desktopGateConfirmInput')).toHaveValue(phrase);
  await page.click('#desktopGateSubmit');
  await vaultReady(page);
  await expect(page.locator('#desktopGateError')).not.toHaveText('⚠️ 两次输入的主口令不一致');
  expect(await page.evaluate(() => desktopMasterPass)).toBe(phrase);
});

test.describe('the sidebar label shows the stored auto-lock choice after a start', () => {
  for (const [stored, label] of [['1', '锁屏: 1分钟'], ['0', '锁屏: 从不'], ['240', '锁屏: 4小时']]) {
    test(`stored "${stored}"`, async ({ page }) => {
      await openPage(page, { storage: { tarnwick_auto_lock_minutes: stored } });
      await expect(page.locator('#autoLockSettingLabel')).toHaveText(label);
    });
  }
});

test('Escape closes the auto-lock dialog without saving the choice', async ({ page }) => {
  await openWorkspace(page, []);
  const before = await page.textContent('#autoLockSettingLabel');
  await page.click('#autoLockSettingBtn');
  await expect(page.locator('#autoLockSettingsModal')).toBeVisible();
  await page.click('[data-action="pickAutoLockMinutes"][data-minutes="60"]');
  await page.keyboard.press('Escape');
  await expect(page.locator('#autoLockSettingsModal')).toBeHidden();
  await expect(page.locator('#autoLockSettingLabel')).toHaveText(before);
  expect(await page.evaluate(() => getDesktopClientPrefs().autoLockMinutes)).not.toBe(60);
});
