// Quick search panel: matching sources and limits, keyboard handling, accelerator capture rules.
import { test, expect } from '../../tests/support/page-test.js';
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

// Plugin rows against the page's own registry, catalogue, market and workbench.
async function openWithTool(page, name = 'Base64 & URL 编解码', desc = '') {
  await openWorkspace(page, items.slice(0, 2));
  await page.evaluate(([n, d]) => {
    window.QuilletRegisterPlugin({ id: 'base64-codec', name: n, desc: d,
      render(body) { const p = document.createElement('p'); p.className = 'qs-tool-body'; p.textContent = 'b64 body'; body.appendChild(p); } });
    window.refreshPluginBadges();
  }, [name, desc]);
}
const rowTexts = (page) => rows(page).evaluateAll((els) => els.map((e) => [e.dataset.type, e.dataset.id,
  e.querySelector('.text-sm').textContent, e.querySelector('.font-mono').textContent, e.lastElementChild.textContent]));

test('installed and catalogue plugins: rows, badges, and where choosing each leads', async ({ page }) => {
  await openWithTool(page);
  await page.evaluate(() => window.toggleQuickAccess());
  // Empty query: vault items, then the installed tool; no catalogue rows.
  expect((await rowInfo(page)).map(([t]) => t)).toEqual(['vault', 'vault', 'tool']);

  await page.fill('#quickSearchInput', 'BASE64');
  expect(await rowTexts(page)).toEqual([
    ['tool', 'base64-codec', 'Base64 & URL 编解码', '已安装插件', '已装插件'],
    ['market', 'image-base64-converter', '图片与 Base64 双向转换', '未安装 · 点击前往插件市场下载安装', '插件市场'],
  ]);
  await expect(rows(page).locator('button')).toHaveCount(0);  // copy buttons are for vault rows only

  // Enter on a tool row opens it in the workbench (nothing is copied).
  await page.press('#quickSearchInput', 'Enter');
  await expect(page.locator('#quickAccessModal')).toBeHidden();
  await expect(page.locator('#pluginWorkbenchBody[data-plugin-open="base64-codec"] .qs-tool-body')).toHaveText('b64 body');
  expect(await page.evaluate(() => window.currentAppMode)).toBe('tools');

  // A catalogue row opens the market on that plugin, even when the market was last left
  // showing installed tools of another category.
  await page.click('#btnPluginMarket');
  await page.click('[data-plugin-mode="installed"]');
  await page.click('[data-plugin-cat="math"]');
  await page.click('#pluginMarketModal [data-action="closePluginMarketplaceModal"]');
  await page.evaluate(() => window.toggleQuickAccess());
  await page.fill('#quickSearchInput', 'morse');
  expect(await rowInfo(page)).toEqual([['market', 'morse-codec']]);
  await page.press('#quickSearchInput', 'ArrowDown');
  await page.press('#quickSearchInput', 'Enter');
  await expect(page.locator('#quickAccessModal')).toBeHidden();
  await expect(page.locator('#pluginMarketModal')).toBeVisible();
  await expect(page.locator('#pluginMarketSearch')).toHaveValue('morse-codec');
  await expect(page.locator('#pluginMarketGrid [data-plugin-card]')).toHaveCount(1);
  await expect(page.locator('[data-plugin-card="morse-codec"] [data-action="installPluginOnline"]')).toBeVisible();
});

test('a plugin row shows its name and description as text and is found by its description', async ({ page }) => {
  await openWithTool(page, '<img src=x onerror="window.__qsHit=1">工具', '<b>描述</b> kingcrab');
  await page.evaluate(() => window.toggleQuickAccess());
  await page.fill('#quickSearchInput', 'kingcrab');
  expect(await rowTexts(page)).toEqual([['tool', 'base64-codec', '<img src=x onerror="window.__qsHit=1">工具', '<b>描述</b> kingcrab', '已装插件']]);
  expect(await page.evaluate(() => window.__qsHit)).toBeUndefined();
  await page.click('#quickSearchResults .quick-row');
  await expect(page.locator('#pluginWorkbenchBody .qs-tool-body')).toHaveText('b64 body');
});
