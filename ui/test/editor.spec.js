import { test, expect } from '../../tests/support/page-test.js';
import { openWorkspace, makeItem, lastToast } from './list-helpers.js';

const modal = (page) => page.locator('#item-editor-modal');
const field = (page, key) => page.locator(`#dynField_${key}`);

test('switching login → wireless-router → login keeps the typed values by meaning', async ({ page }) => {
  await openWorkspace(page, []);
  await page.evaluate(() => openNewItemModal('login'));
  await expect(modal(page)).toBeVisible();
  await page.locator('#newItemTitle').fill('Router');
  await field(page, 'url').fill('https://r.example');
  await field(page, 'username').fill('admin');
  await field(page, 'password').fill('Pa55word!');
  await page.locator('#newItemType').selectOption('wireless-router');
  await expect(field(page, 'wifi_password')).toHaveValue('Pa55word!');
  await expect(field(page, 'admin_password')).toHaveValue('Pa55word!');
  await expect(field(page, 'admin_user')).toHaveValue('admin');
  await field(page, 'ssid').fill('HomeNet');
  await page.locator('#newItemType').selectOption('login');
  await expect(field(page, 'password')).toHaveValue('Pa55word!');
  await expect(field(page, 'url')).toHaveValue('https://r.example');
  await expect(field(page, 'username')).toHaveValue('admin');
  await page.locator('#newItemType').selectOption('wireless-router');
  await expect(field(page, 'ssid')).toHaveValue('HomeNet');
});

test('saving a new item: title required, tags split, custom rows filtered, front of the list', async ({ page }) => {
  await openWorkspace(page, [makeItem({ id: 'old' })]);
  // A master password to save with: the success message waits for the encrypted write.
  await page.evaluate(() => { desktopMasterPass = 'Editor-test-pass-1'; currentVaultFilter = 'work'; openNewItemModal('login'); });
  await expect(page.locator('#new-item-vault')).toHaveValue('work');
  await modal(page).getByRole('button', { name: '保存到保管库' }).click();
  await expect.poll(() => lastToast(page)).toBe('⚠️ 请填写条目标题！');
  await expect(modal(page)).toBeVisible();

  await page.locator('#newItemTitle').fill('  New one  ');
  await field(page, 'username').fill(' someone ');
  await page.locator('#newItemTags').fill('#a, b，c d');
  await page.locator('#newItemNotes').fill(' note ');
  await modal(page).getByRole('button', { name: '添加自定义字段' }).click();
  await page.locator('[data-custom-row] [data-custom-label]').last().fill('Label only');
  await modal(page).getByRole('button', { name: '添加自定义字段' }).click();
  await page.locator('[data-custom-row] [data-custom-label]').last().fill('PIN');
  await page.locator('[data-custom-row] [data-custom-value]').last().fill('1234');
  await page.locator('[data-custom-row] [data-custom-secret]').last().check();
  await expect(page.locator('[data-custom-row] [data-custom-value]').last()).toHaveAttribute('type', 'password');
  await modal(page).getByRole('button', { name: '保存到保管库' }).click();
  await expect(modal(page)).toBeHidden();
  const saved = await page.evaluate(() => vaultItems[0]);
  expect(saved).toMatchObject({
    type: 'login', title: 'New one', vault: 'work', isFavorite: false, tags: ['a', 'b', 'c', 'd'], notes: 'note',
    fields: { url: '', username: 'someone', password: '', totp: '' }, totpDisabled: true,
    customFields: [{ label: 'PIN', value: '1234', isSecret: true }], passwordHistory: [],
  });
  expect(saved.id).toMatch(/^item-\d+$/);
  expect(saved.updatedAt).toMatch(/^\d{4}-\d\d-\d\d \d\d:\d\d$/);
  expect(await page.evaluate(() => selectedItemId)).toBe(saved.id);
  await expect.poll(() => lastToast(page), { timeout: 30_000 }).toBe('✅ 已保存到「公司」，并自动归类 1 项身份到常用身份库');
});

test('editing keeps at most three earlier passwords, newest first, and drops unknown keys', async ({ page }) => {
  await openWorkspace(page, [makeItem({
    id: 'e', title: 'Acct', isFavorite: true, updatedAt: '2026-01-01 09:00', watchtowerDismissed: true,
    fields: { url: 'https://a.io', username: 'u', password: 'A', totp: '', recovery_email: 'r@x.io' },
  })]);
  const edit = async (change) => {
    await page.evaluate(() => openEditItemModal('e'));
    await change();
    await modal(page).getByRole('button', { name: '保存到保管库' }).click();
    await expect(modal(page)).toBeHidden();
  };
  await edit(() => page.locator('#newItemTitle').fill('Acct 2'));
  expect(await page.evaluate(() => vaultItems[0].passwordHistory)).toEqual([]);
  for (const pw of ['B', 'C', 'D', 'E']) await edit(() => field(page, 'password').fill(pw));
  const item = await page.evaluate(() => vaultItems[0]);
  expect(item.passwordHistory.map((h) => h.password)).toEqual(['D', 'C', 'B']);
  expect(item.fields).toEqual({ url: 'https://a.io', username: 'u', password: 'E', totp: '' });
  expect(item).toMatchObject({ isFavorite: true, watchtowerDismissed: true, title: 'Acct 2' });
});

test('the 2FA switch hides the secret and saving with it off clears the TOTP', async ({ page }) => {
  await openWorkspace(page, [makeItem({ id: 't', title: 'T', fields: { url: '', username: 'u', password: 'p', totp: 'JBSWY3DPEHPK3PXP' } })]);
  await page.evaluate(() => openEditItemModal('t'));
  await expect(page.locator('#modalTotpBadge')).toHaveText('已开启');
  await expect(field(page, 'totp')).toHaveValue('JBSWY3DPEHPK3PXP');
  await page.locator('#modalTotpSwitch').click();
  await expect(page.locator('#modalTotpBadge')).toHaveText('未开启');
  await expect(field(page, 'totp')).toBeHidden();
  await modal(page).getByRole('button', { name: '保存到保管库' }).click();
  const item = await page.evaluate(() => vaultItems[0]);
  expect(item.fields.totp).toBe('');
  expect(item.totpDisabled).toBe(true);

  await page.evaluate(() => openNewItemModal('login'));
  await expect(page.locator('#modalTotpBadge')).toHaveText('未开启');
  await page.locator('#modalTotpSwitch').click();
  await expect(field(page, 'totp')).toBeFocused();
});

test('inline generator rules and filling unmask the input', async ({ page }) => {
  await openWorkspace(page, []);
  const out = await page.evaluate(() => ({
    strong: generateByUnifiedRule('strong'), alnum: generateByUnifiedRule('alnum'),
    phrase: generateByUnifiedRule('phrase'), pin6: generateByUnifiedRule('pin6'),
  }));
  expect(out.strong).toMatch(/^[a-km-np-zA-HJ-NP-Z2-9!@#$%^&*\-_=+]{18}$/);
  expect(out.alnum).toMatch(/^[a-km-np-zA-HJ-NP-Z2-9]{16}$/);
  expect(out.phrase).toMatch(/^([A-Z][a-z]+-){4}[1-9]\d$/);
  expect(out.pin6).toMatch(/^\d{6}$/);

  await page.evaluate(() => openNewItemModal('login'));
  await modal(page).getByRole('button', { name: '易记词组' }).click();
  await expect(field(page, 'password')).toHaveAttribute('type', 'text');
  expect(await field(page, 'password').inputValue()).toMatch(/^([A-Z][a-z]+-){4}\d\d$/);
  await modal(page).getByRole('button', { name: '生成/换一个密码' }).click();
  expect(await field(page, 'password').inputValue()).toMatch(/^([A-Z][a-z]+-){4}\d\d$/);
});
