// Runs in the page: what the vault views show (sidebar counts, space pills, list rows) next to
// what the items say they should show. Self-contained, so Playwright and WebDriver can both
// send it to the page.
export function vaultViewsSnapshot() {
  /* global vaultItems, customVaults, getFilteredVaultItems */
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
}
