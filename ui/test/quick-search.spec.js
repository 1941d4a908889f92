// Quick search panel: matching sources and limits, keyboard handling, accelerator capture rules.
import { test, expect } from '@playwright/test';
import { openWorkspace, makeItem, lastToast } from './list-helpers.js';

const items = Array.from({ length: 14 }, (_, i) => makeItem({
  id: `qs-${i}`, title: `Entry ${String(i).padStart(2, '0')}`,
  fields: { url: `https://site${i}.example.com/login`, username: `user${i}@example.com`, password: `pw-${i}-secret` },
}));
items.push(makeItem({ id: 'qs-tagged', title: 'Tagged only', tags: ['bluebird'], notes: 'kingfisher lives here', fields: { username: 'nobody', password: 'x' } }));
items.push(makeItem({ id: 'qs-trash', title: 'In the trash bluebird', isDeleted: true, fields: { password: 'y' } }));

async function openPanel(page) {
  await openWorkspace(page, items);
  await page.evaluate(() => {
    window.__QUILLET_PLUGINS_REG__ = { 'json-fmt': { id: 'json-fmt', name: 'JSON 格式化', desc: '' } };
    window.QUILLET_PLUGIN_CATALOG = [{ id: 'json-fmt', name: 'JSON 格式化', desc: '' },
      { id: 'bluebird-calc', name: 'Bluebird calculator', desc: 'numbers' }];
    window.toggleQuickAccess();
  });
  await expect(page.locator('#quickAccessModal')).toBeVisible();
}

const rows = (page) => page.locator('#quickSearchResults .quick-row');
const rowInfo = (page) => rows(page).evaluateAll((els) => els.map((e) => [e.dataset.type, e.dataset.id]));

test('sources, order and limits of the result list', async ({ page }) => {
  await openPanel(page);
  // Empty query: at most 12 rows, vault items first, no catalogue entries.
  let info = await rowInfo(page);
  expect(info).toHaveLength(12);
  expect(info.every(([t]) => t === 'vault')).toBe(true);
  expect(info[0]).toEqual(['vault', 'qs-0']);

  // Tags and notes are searched; trashed items never show; catalogue rows only for a query and
  // only when the plugin is not installed.
  await page.fill('#quickSearchInput', 'bluebird');
  expect(await rowInfo(page)).toEqual([['vault', 'qs-tagged'], ['market', 'bluebird-calc']]);
  await page.fill('#quickSearchInput', 'KINGFISHER');
  expect(await rowInfo(page)).toEqual([['vault', 'qs-tagged']]);
  await page.fill('#quickSearchInput', 'json');
  expect(await rowInfo(page)).toEqual([['tool', 'json-fmt']]);
  await page.fill('#quickSearchInput', 'zzz-nothing');
  await expect(page.locator('#quickSearchResults')).toHaveText('没有匹配的密码凭据或插件（可在插件市场搜索安装全部 71 款插件）');

  // Locked: no vault rows at all.
  await page.evaluate(() => { window.desktopVaultUnlocked = false; });
  await page.fill('#quickSearchInput', '');
  expect((await rowInfo(page)).map(([t]) => t)).toEqual(['tool']);
});

test.describe(() => {
test.use({ permissions: ['clipboard-read', 'clipboard-write'] });
test('arrow keys wrap around; Enter copies the password, Shift+Enter the account, Ctrl+Enter opens', async ({ page }) => {
  await openPanel(page);
  await page.fill('#quickSearchInput', 'site1');  // site1, site10..site13
  const selected = () => page.evaluate(() => window.quickActiveIndex);
  await page.press('#quickSearchInput', 'ArrowUp');
  expect(await selected()).toBe(4);
  await page.press('#quickSearchInput', 'ArrowDown');
  expect(await selected()).toBe(0);

  const clip = () => page.evaluate(() => navigator.clipboard.readText());
  await page.press('#quickSearchInput', 'Enter');
  await expect.poll(clip).toBe('pw-1-secret');
  await expect.poll(() => lastToast(page)).toContain('30 秒后将自动安全清零');
  await page.press('#quickSearchInput', 'Shift+Enter');
  await expect.poll(clip).toBe('user1@example.com');
  await expect(page.locator('#quickAccessModal')).toBeVisible();  // opened by Ctrl+K-style toggle: stays

  await page.press('#quickSearchInput', 'ArrowDown');
  await page.press('#quickSearchInput', 'Control+Enter');
  await expect(page.locator('#quickAccessModal')).toBeHidden();
  expect(await page.evaluate(() => [window.currentAppMode, window.selectedItemId])).toEqual(['vault', 'qs-10']);
});
});

test('accelerator capture accepts and refuses the right combinations', async ({ page }) => {
  await openWorkspace(page, []);
  const cases = [
    [{ code: 'KeyA', shiftKey: true }, ''],
    [{ code: 'KeyA' }, ''],
    [{ code: 'F5', shiftKey: true }, 'Shift+F5'],
    [{ code: 'F9' }, 'F9'],
    [{ code: 'Space', ctrlKey: true, altKey: true }, 'Ctrl+Alt+Space'],
    [{ code: 'Digit7', metaKey: true, shiftKey: true, ctrlKey: true }, 'Ctrl+Super+Shift+7'],
    [{ code: 'KeyK', altKey: true, shiftKey: true }, 'Alt+Shift+K'],
    [{ code: 'Enter', ctrlKey: true }, ''],
    [{ code: 'F13', ctrlKey: true }, ''],
  ];
  const got = await page.evaluate((list) => list.map(([ev]) => window.accelFromKeyEvent({
    ctrlKey: false, metaKey: false, altKey: false, shiftKey: false, ...ev })), cases);
  expect(got).toEqual(cases.map(([, want]) => want));
});

test('outside the desktop host the shortcut line is not applied and summons need an unlocked vault', async ({ page }) => {
  await openWorkspace(page, items);
  await page.evaluate(() => { window.desktopVaultUnlocked = false; window.openQuickSearchFromGlobalHotkey(); });
  await expect(page.locator('#quickAccessModal')).toBeHidden();
  await expect.poll(() => lastToast(page)).toContain('🔒 先解锁保险库，再用快速搜索');
  expect(await page.evaluate(() => window.quickShortcutActive)).toBe('');
});
