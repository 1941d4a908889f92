// After every action that changes items, the views that count or list them agree with the
// items themselves: the sidebar counts, the space pills and the rows of the list. The merge
// of a cloud-drive mirror needs the host; the end-to-end mirror test checks the same after it.
import { test, expect } from '../../tests/support/page-test.js';
import { openWorkspace, makeItem } from './list-helpers.js';
import { vaultViewsSnapshot } from '../../tests/support/views.js';

const ITEMS = [
  makeItem({ id: 'a', title: 'Alpha', vault: 'work', fields: { username: 'a', password: 'pa' } }),
  makeItem({ id: 'b', title: 'Beta', vault: 'personal', isFavorite: true, fields: { username: 'b', password: 'pb' } }),
  makeItem({ id: 'c', title: 'Gamma', vault: 'ops', fields: { username: 'c', password: 'pc' } }),
  makeItem({ id: 'd', title: 'Delta', vault: 'work', isDeleted: true, deletedAt: '2026-01-02T00:00:00.000Z', fields: { username: 'd', password: 'pd' } }),
];

const snapshot = (page) => page.evaluate(vaultViewsSnapshot);

const CASES = [
  { name: 'star', run: () => toggleItemFavorite('a'), live: 3 },
  { name: 'trash', run: () => deleteVaultItem('a'), live: 2 },
  { name: 'restore', run: () => restoreVaultItem('d'), live: 4 },
  { name: 'move to a space', run: () => quickAssignItemVault('c', 'family', null), live: 3 },
  {
    name: 'import',
    run: async () => {
      await processImportText('in.csv', 'name,url,username,password\nNew,https://new.example,n,pn\n');
      await executeCsvImport();
    },
    live: 4,
  },
  // Locking empties the items: nothing counted or listed may stay on screen behind the gate.
  { name: 'lock', run: () => lockDesktopVaultNow({ silent: true }), live: 0 },
];

test.describe('item changes keep counts, pills and rows in agreement', () => {
  for (const c of CASES) {
    test(c.name, async ({ page }) => {
      await openWorkspace(page, ITEMS);
      const before = await snapshot(page);
      expect(before.shown).toEqual(before.expected);
      await page.evaluate(c.run);
      await expect.poll(async () => (await snapshot(page)).live).toBe(c.live);
      const after = await snapshot(page);
      expect(after.shown).toEqual(after.expected);
      expect(after.shown).not.toEqual(before.shown);
    });
  }
});
