// The list of paired browsers and their removal. The host keeps the pairings, so browser-preview
// mode has no list to show and says so; the dialog itself runs with a stand-in shell object
// holding the host's list (the real host's commands are checked end to end in the companion test).
import { test, expect } from '../../tests/support/page-test.js';
import { recordToasts, recordedToasts } from '../../tests/support/toasts.js';

test.use({ timezoneId: 'Asia/Shanghai' });

const PAIRINGS = [
  { id: 'pair-ff', name: 'Firefox 153 · Linux', lastContactMs: Date.UTC(2026, 11, 31, 16, 5) },
  // Names come from the extension: markup in one stays text.
  { id: 'pair-x', name: '<img src=x onerror="window.__injected=1">Chromium', lastContactMs: 0 },
];

async function openWithShell(page, { pairings, failRemove = false }) {
  await page.addInitScript(({ list, fail }) => {
    window.__removed = [];
    window.__QUILLET_SHELL__ = {
      async invoke(cmd, args) {
        if (cmd === 'list_extension_pairings') return list.filter((p) => !window.__removed.includes(p.id));
        if (cmd === 'remove_extension_pairing') {
          if (fail) throw new Error('配对文件无法写入');
          window.__removed.push(args.id);
          return true;
        }
        if (cmd === 'get_local_storage_info') return { data_dir: '/data', vault_items_path: '/data/vault_items.json', exe_instance_id: 'copy-1' };
        return null;
      },
      listen() { return () => {}; },
    };
  }, { list: pairings, fail: failRemove });
  await page.goto('/index.html');
  await page.waitForFunction(() => window.__quilletBootDone === true && window.desktopStorageInitialized === true);
}

const rows = (page) => page.locator('#appNoticeBody [data-pairing-id]:is(li)');

test('preview mode: no paired browsers to list, and the page says why', async ({ page }) => {
  await recordToasts(page);
  await page.goto('/index.html');
  await page.waitForFunction(() => window.__quilletBootDone === true);
  await page.evaluate(() => window.openExtensionPairingsDialog());
  await expect.poll(() => recordedToasts(page)).toContain('⚠️ 仅桌面程序支持浏览器扩展配对');
  await expect(page.locator('#appNoticeModal')).toBeHidden();
});

test('paired browsers are listed with name and last contact; one removed goes from the list', async ({ page }) => {
  await recordToasts(page);
  await openWithShell(page, { pairings: PAIRINGS });
  await page.evaluate(() => window.openExtensionPairingsDialog());
  await expect(page.locator('#appNoticeModal')).toBeVisible();
  await expect(rows(page)).toHaveCount(2);
  await expect(rows(page).nth(0)).toContainText('Firefox 153 · Linux');
  await expect(rows(page).nth(0)).toContainText('最近连接：2027-01-01 00:05');
  await expect(rows(page).nth(1)).toContainText('<img src=x onerror="window.__injected=1">Chromium');
  await expect(rows(page).nth(1)).toContainText('最近连接：—');
  expect(await page.evaluate(() => [document.querySelectorAll('#appNoticeBody img').length, window.__injected])).toEqual([0, undefined]);

  await rows(page).nth(0).getByRole('button', { name: '移除' }).click();
  await expect.poll(() => recordedToasts(page)).toContain('已移除此浏览器的配对');
  await expect(rows(page)).toHaveCount(1);
  expect(await page.evaluate(() => window.__removed)).toEqual(['pair-ff']);
  // Opened again, the list is the host's: the removed browser stays away.
  await page.evaluate(() => window.openExtensionPairingsDialog());
  await expect(rows(page)).toHaveCount(1);
  await expect(rows(page).nth(0)).toHaveAttribute('data-pairing-id', 'pair-x');
});

test('a removal the host refuses keeps the browser listed and says why', async ({ page }) => {
  await recordToasts(page);
  await openWithShell(page, { pairings: PAIRINGS, failRemove: true });
  await page.evaluate(() => window.openExtensionPairingsDialog());
  await rows(page).nth(0).getByRole('button', { name: '移除' }).click();
  await expect.poll(async () => (await recordedToasts(page)).join('\n')).toContain('配对文件无法写入');
  await expect(rows(page)).toHaveCount(2);
});

test('no paired browser: the dialog tells how to pair', async ({ page }) => {
  await openWithShell(page, { pairings: [] });
  await page.evaluate(() => window.openExtensionPairingsDialog());
  await expect(page.locator('#appNoticeBody')).toContainText('还没有配对的浏览器');
  await expect(rows(page)).toHaveCount(0);
});
