// After every action that changes items, the views that count or list them agree with the
// items themselves: the sidebar counts, the space pills and the rows of the list.
import { test, expect } from '@playwright/test';
import { openWorkspace, makeItem } from './list-helpers.js';

const ITEMS = [
  makeItem({ id: 'a', title: 'Alpha', vault: 'work', fields: { username: 'a', password: 'pa' } }),
  makeItem({ id: 'b', title: 'Beta', vault: 'personal', isFavorite: true, fields: { username: 'b', password: 'pb' } }),
  makeItem({ id: 'c', title: 'Gamma', vault: 'ops', fields: { username: 'c', password: 'pc' } }),
  makeItem({ id: 'd', title: 'Delta', vault: 'work', isDeleted: true, deletedAt: '2026-01-02T00:00:00.000Z', fields: { username: 'd', password: 'pd' } }),
];

// What the views show, read from the page, next to what the items say they should show.
const snapshot = (page) => page.evaluate(() => {
  const live = vaultItems.filter((i) => !i.isDeleted);
  const text = (id) => document.getElementById(id)?.textContent.trim();
  const pills = {};
  for (const b of document.querySelectorAll('#vaultCategoryPills [data-space-id]')) {
    pills[b.dataset.spaceId] = b.querySelector('.opacity-70')?.textContent.trim();
  }
  const expectedPills = { all: String(live.length) };
  for (const s of customVaults) expectedPills[s.id] = String(live.filter((i) => i.vault === s.id).length);
  return {
    shown: {
      counts: [text('countAll'), text('countFavorites'), text('countTrash')],
      pills,
      rows: [...document.querySelectorAll('#vaultList [data-action="selectVaultItem"]')].map((r) => r.dataset.itemId).sort(),
    },
    expected: {
      counts: [String(live.length), String(live.filter((i) => i.isFavorite).length), String(vaultItems.length - live.length)],
      pills: expectedPills,
      rows: getFilteredVaultItems().map((i) => i.id).sort(),
    },
    live: live.length,
  };
});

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
