import { test, expect } from '../../tests/support/page-test.js';
import { lastRecordedToast } from '../../tests/support/toasts.js';
import { openUnlockedVault } from './page-helpers.js';

const lastToast = lastRecordedToast;
const clip = (page) => page.evaluate(() => navigator.clipboard.readText());

const ITEMS = [
  { id: 'a', type: 'login', title: 'Alpha <i>', vault: 'ops', updatedAt: '2026-01-03 10:00', notes: 'n1', fields: { url: 'https://a.example', username: 'ann', password: 'Pw-Alpha-123!', totp: 'JBSWY3DPEHPK3PXP' } },
  { id: 'b', type: 'login', title: 'Beta', vault: '', updatedAt: '2026-01-02 10:00', fields: { password: 'only-secret' } },
  { id: 'c', type: 'secure-note', title: 'Gamma', vault: 'personal', updatedAt: '2026-01-01 10:00', fields: { content: 'x' } },
  { id: 'd', type: 'login', title: 'Trashed', vault: '', isDeleted: true, updatedAt: '2026-01-01 09:00', fields: { username: 'dd', password: 'pp' } },
];

test.use({ viewport: { width: 1280, height: 800 } });

test.beforeEach(async ({ page, context }) => {
  await context.grantPermissions(['clipboard-read', 'clipboard-write']);
  await openUnlockedVault(page, ITEMS, { vaultView: true });
});

const menuEntries = (page) => page.locator('#vault-item-context-menu [role="menuitem"]').evaluateAll((els) => els.map((e) => [...e.children].map((c) => c.textContent.trim()).join(' ')));

test('right click on a row opens the item menu with only the entries that apply', async ({ page }) => {
  await page.locator('#vaultList .vault-row[data-item-id="a"]').click({ button: 'right' });
  const menu = page.locator('#vault-item-context-menu');
  await expect(menu).toBeVisible();
  await expect(menu).toContainText('Alpha <i>');
  await expect(menu).toContainText('登录信息 · ann');
  expect(await menuEntries(page)).toEqual([
    '🚀 跳转并自动登录 Ctrl+O', '📋 复制账号 / 用户名 Ctrl+B', '🔑 复制密码 / 密钥 Ctrl+C', '🛡️ 复制 2FA 动态码 Ctrl+⇧+C',
    '🔗 复制网址', '📝 复制备注', '⚡ 接力复制（先粘账号，再粘密码） Ctrl+⇧+V', '⭐ 设为星标收藏', '📑 克隆凭据副本', '✏️ 编辑凭据 Ctrl+E', '🗑️ 移入废纸篓',
  ]);
  await expect(menu.locator('[data-action="ctx-assign"]')).toHaveText(['私人', '公司', '家人', '✓ 研发运维', '未归类']);
  // The browser's own menu is suppressed on rows and on the menu itself.
  expect(await page.evaluate(() => ['#vaultList .vault-row', '#vault-item-context-menu'].map((sel) => {
    const ev = new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: 40, clientY: 40 });
    document.querySelector(sel).dispatchEvent(ev);
    return ev.defaultPrevented;
  }))).toEqual([true, true]);

  await page.evaluate(() => openVaultItemContextMenu(null, 'b'));
  expect(await menuEntries(page)).toEqual(['🔑 复制密码 / 密钥 Ctrl+C', '⭐ 设为星标收藏', '📑 克隆凭据副本', '✏️ 编辑凭据 Ctrl+E', '🗑️ 移入废纸篓']);
  await expect(menu.locator('[data-action="ctx-assign"]')).toHaveCount(4);
  // Without a pointer position the menu opens at (220, 180).
  expect(await menu.evaluate((el) => [el.style.left, el.style.top])).toEqual(['220px', '180px']);

  await page.evaluate(() => openVaultItemContextMenu(null, 'd'));
  expect(await menuEntries(page)).toEqual(['♻️ 从废纸篓还原', '📋 复制账号 / 用户名', '🔑 复制密码 / 密钥', '🔥 彻底物理销毁']);
});

test('menus stay inside the window near the bottom-right corner and close on outside click, Escape and resize', async ({ page }) => {
  const corners = [[1275, 795], [1279, 10], [3, 799]];
  for (const [x, y] of corners) {
    await page.evaluate(([cx, cy]) => openVaultItemContextMenu({ clientX: cx, clientY: cy, preventDefault() {} }, 'a'), [x, y]);
    const box = await page.locator('#vault-item-context-menu').boundingBox();
    expect(box.x, `${x},${y}`).toBeGreaterThanOrEqual(10);
    expect(box.y).toBeGreaterThanOrEqual(10);
    expect(box.x + box.width).toBeLessThanOrEqual(1280 - 10 + 0.5);
    expect(box.y + box.height).toBeLessThanOrEqual(800 - 10 + 0.5);
    expect(box.width).toBe(256);
  }
  const menu = page.locator('#vault-item-context-menu');
  await page.mouse.click(700, 400);
  await expect(menu).toBeHidden();
  await page.evaluate(() => openVaultItemContextMenu(null, 'a'));
  await page.keyboard.press('Escape');
  await expect(menu).toBeHidden();
  await page.evaluate(() => toggleShortcutGuidePopover(null, null));
  await expect(page.locator('#shortcut-guide-popover')).toContainText('Tessik全键盘极客快捷键指南');
  await expect(page.locator('#shortcut-guide-popover kbd')).toHaveCount(11);
  await page.setViewportSize({ width: 1200, height: 780 });
  await expect(page.locator('#shortcut-guide-popover')).toBeHidden();
});

test('menu entries close the menu and act: star, assign a space, inline switch', async ({ page }) => {
  await page.evaluate(() => openVaultItemContextMenu(null, 'a'));
  await page.getByRole('menuitem', { name: '⭐ 设为星标收藏' }).click();
  await expect(page.locator('#vault-item-context-menu')).toBeHidden();
  expect(await page.evaluate(() => vaultItems[0].isFavorite)).toBe(true);

  await page.evaluate(() => openVaultItemContextMenu(null, 'a'));
  await page.locator('#vault-item-context-menu [data-space-id="family"]').click();
  await expect.poll(() => lastToast(page)).toBe('🏷️ 已将「Alpha <i>」归属至「家人」');
  expect(await page.evaluate(() => [vaultItems[0].vault, vaultItems[0].updatedAt !== '2026-01-03 10:00'])).toEqual(['family', true]);

  // The inline switch opens 6 px under its chip; a second click on the same chip closes it.
  await page.evaluate(() => selectVaultItem('b'));
  const chip = page.locator('#vaultDetailPane [data-action="openDetailSpaceSwitch"]');
  await chip.click();
  const pop = page.locator('#detail-category-popover');
  await expect(pop).toBeVisible();
  const c = await chip.boundingBox();
  const p = await pop.boundingBox();
  expect([p.x, p.y, p.width]).toEqual([Math.round(c.x), Math.round(c.y + c.height + 6), 228]);
  await expect(pop).toContainText('🏷️ 切换归属分类');
  await expect(pop.locator('.font-bold')).toContainText('🗂️ 未单独归类（仅全部展示）');
  await chip.click();
  await expect(pop).toBeHidden();
  await chip.click();
  await pop.getByText('🛠️ 研发运维').click();
  await expect.poll(() => lastToast(page)).toBe('🏷️ 已将「Beta」归属至「研发运维」');
  await page.evaluate(() => quickAssignItemVault('b', '', null));
  await expect.poll(() => lastToast(page)).toBe('🏷️ 已将「Beta」归属至「未单独归类」');
});

test('relay copy: account first, password on Ctrl+Shift+V, expiry after three minutes', async ({ page }) => {
  await page.evaluate(() => selectVaultItem('a'));
  await page.evaluate(() => startRelayCopy('a', null, null));
  const bar = page.locator('#relay-copy-bar');
  await expect(bar).toBeVisible();
  await expect(bar).toContainText('第 1/2 步');
  await expect(bar).toContainText('⚡ 接力复制 · Alpha <i>');
  await expect(bar).toContainText('✓ 账号已复制（ann），在远程桌面 / 终端 / 客户端粘贴后，点下方按钮或按 Ctrl+Shift+V 秒拷密码：');
  expect(await clip(page)).toBe('ann');
  await expect.poll(() => lastToast(page)).toBe('⚡ 第 1/2 步：账号已复制！粘贴后点右下角浮条或按 Ctrl+Shift+V 复制密码');
  // The bar sits above the clipboard countdown in the same stack.
  expect(await bar.evaluate((el) => el.parentElement.id)).toBe('floatingCopyBarStack');

  await page.keyboard.press('Control+Shift+V');
  await expect.poll(() => clip(page)).toBe('Pw-Alpha-123!');
  await expect.poll(() => lastToast(page)).toBe('🔑 第 2/2 步完成：「Alpha <i>」密码已复制（30s 后自动擦除）');
  await expect(bar).toContainText('✓ 2/2 完成');
  await expect(page.locator('#clipboardCountdownBar')).toBeVisible();
  await page.clock.runFor(2300);
  await expect(bar).toBeHidden();
  await page.clock.runFor(30000);
  expect(await clip(page)).toBe('');

  // Left alone for three minutes, the relay ends; the key then starts a new one.
  await page.evaluate(() => startRelayCopy('a', null, null));
  await page.clock.runFor(180001);
  await expect(bar).toBeHidden();
  await page.evaluate(() => navigator.clipboard.writeText('other'));
  await page.keyboard.press('Control+Shift+V');
  await expect.poll(() => clip(page)).toBe('ann');
  await expect(bar).toContainText('第 1/2 步');
  await page.locator('#relay-copy-bar [data-action="relay-cancel"]').first().click();
  await expect(bar).toBeHidden();
  await expect.poll(() => lastToast(page)).toBe('已关闭接力复制引导');

  const single = [
    ['b', '🔐 敏感机密已复制！30 秒后将自动安全清零剪贴板', 'only-secret'],
    ['c', '⚠️ 该凭据暂无可接力复制的账号或密码', null],
  ];
  for (const [id, toast, value] of single) {
    await page.evaluate((x) => startRelayCopy(x, null, null), id);
    await expect.poll(() => lastToast(page)).toBe(toast);
    if (value) expect(await clip(page)).toBe(value);
    await expect(bar).toBeHidden();
  }
});
