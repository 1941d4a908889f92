// A save that fails keeps its message on screen; the action's success message never follows it.
import { test, expect } from '../../tests/support/page-test.js';
import { setupVault } from './page-helpers.js';
import { recordToasts } from '../../tests/support/toasts.js';

const ITEM = { id: 'item-1', type: 'login', title: 'Mail', vault: '', updatedAt: '2024-01-01 00:00',
  fields: { username: 'alice', password: 'abc', url: 'https://mail.example' }, customFields: [], tags: [], notes: '' };
const FAILURE = '⚠️ 保险库保存失败：浏览器存储写入失败：disk full';

// Each action awaits a save and then reports; `run` is evaluated in the page.
const ACTIONS = [
  ['quick assign from the context menu', () => quickAssignItemVault('item-1', customVaults[0].id)],
  ['a new space', async () => {
    openVaultManageModal();
    document.getElementById('vault-manage-name').value = '新空间';
    await saveVaultManageSubmit();
  }],
  ['restoring the preset spaces', () => restorePresetVaultSpaces()],
  ['dismissing a Watchtower warning', () => dismissItemWatchtower('item-1')],
  ['restoring a Watchtower warning', () => restoreItemWatchtower('item-1')],
  ['restoring every Watchtower warning', () => restoreAllDismissedWatchtower()],
  ['a new password from Watchtower', () => quickUpgradeWeakPassword('item-1')],
  ['saving from the item editor', () => {
    openEditItemModal('item-1');
    document.getElementById('newItemTitle').value = 'Mail (edited)';
    saveNewItemSubmit();
  }],
];

test.describe('a failing save stays visible', () => {
  test.use({ permissions: ['clipboard-read', 'clipboard-write'] });
  for (const [name, run] of ACTIONS) {
    test(name, async ({ page }) => {
      await recordToasts(page);
      await setupVault(page, { items: [ITEM] });
      await page.evaluate(() => {
        const setItem = Storage.prototype.setItem;
        Storage.prototype.setItem = function (key, value) {
          if (key === 'tarnwick_vault_envelope') throw new Error('disk full');
          return setItem.call(this, key, value);
        };
        window.__toasts = [];
      });
      await page.evaluate(`(${run.toString()})()`);
      await page.evaluate(() => waitForDesktopSaves());
      const toasts = await page.evaluate(() => window.__toasts);
      expect(toasts).toContain(FAILURE);
      expect(toasts.at(-1)).toBe(FAILURE);
      expect(toasts.filter((t) => t.startsWith('✅')), 'no success message at any moment').toEqual([]);
      await expect(page.locator('#appToast')).toHaveText(FAILURE);
    });
  }
});
