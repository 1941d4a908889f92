import { test, expect } from '../../tests/support/page-test.js';
import { lastRecordedToast } from '../../tests/support/toasts.js';
import { openUnlockedVault } from './page-helpers.js';

const lastToast = lastRecordedToast;
const clip = (page) => page.evaluate(() => navigator.clipboard.readText());
const selected = (page) => page.evaluate(() => selectedItemId);

// Newest first in the default sort, so the list reads one, two, three.
const ITEMS = [
  { id: 'one', type: 'login', title: 'One', vault: '', updatedAt: '2026-01-03 10:00', fields: { url: 'https://one.example', username: 'user-one', password: 'Secret-One-1!' } },
  { id: 'two', type: 'login', title: 'Two', vault: '', updatedAt: '2026-01-02 10:00', fields: { username: 'user-two', password: 'Secret-Two-2!' } },
  { id: 'three', type: 'login', title: 'Three', vault: '', updatedAt: '2026-01-01 10:00', fields: { username: 'user-three', password: 'Secret-Three-3!', totp: 'GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ' } },
];

test.beforeEach(async ({ page, context }) => {
  await context.grantPermissions(['clipboard-read', 'clipboard-write']);
  await openUnlockedVault(page, ITEMS, { vaultView: true });
});

test('arrow keys walk the listed items and stop at the ends', async ({ page }) => {
  const steps = [['ArrowUp', 'three'], ['ArrowUp', 'two'], ['ArrowUp', 'one'], ['ArrowUp', 'one'], ['ArrowDown', 'two']];
  for (const [key, want] of steps) {
    await page.keyboard.press(key);
    expect(await selected(page), key).toBe(want);
  }
  await page.evaluate(() => deselectVaultItem());
  await page.keyboard.press('ArrowDown');
  expect(await selected(page)).toBe('one');
});

test('arrow keys bring a row outside the drawn window into view', async ({ page }) => {
  // Far more rows than the list draws at once; newest first, so row k is item k.
  await page.evaluate(() => {
    vaultItems = Array.from({ length: 400 }, (_, k) => ({ id: `r${k}`, type: 'login', title: `Row ${k}`, vault: '',
      updatedAt: `2026-01-01 ${String(23 - Math.floor(k / 60)).padStart(2, '0')}:${String(59 - (k % 60)).padStart(2, '0')}`, fields: { username: `u${k}` } }));
    renderVaultList();
    selectVaultItem('r0');
    document.activeElement?.blur();
  });
  const inView = (id) => page.evaluate((rid) => {
    const row = document.querySelector(`#vaultList [data-item-id="${rid}"]`);
    const box = row?.closest('.overflow-y-auto, .overflow-auto') || document.getElementById('vaultList');
    if (!row) return false;
    const r = row.getBoundingClientRect();
    const b = box.getBoundingClientRect();
    return r.top >= b.top - 1 && r.bottom <= b.bottom + 1;
  }, id);
  for (let k = 1; k <= 120; k++) await page.keyboard.press('ArrowDown');
  await expect.poll(() => selected(page)).toBe('r120');
  await expect.poll(() => inView('r120')).toBe(true);
  for (let k = 0; k < 100; k++) await page.keyboard.press('ArrowUp');
  await expect.poll(() => selected(page)).toBe('r20');
  await expect.poll(() => inView('r20')).toBe(true);
  // With nothing selected ↑ jumps to the last row, far outside the drawn rows.
  await page.evaluate(() => deselectVaultItem());
  await page.keyboard.press('ArrowUp');
  await expect.poll(() => selected(page)).toBe('r399');
  await expect.poll(() => inView('r399')).toBe(true);
});

test('copy keys on the selected item; Ctrl+C leaves selected text to the browser', async ({ page }) => {
  await page.clock.setFixedTime(59000);
  await page.evaluate(() => selectVaultItem('three'));
  const cases = [
    ['Control+b', 'user-three'],
    ['Control+c', 'Secret-Three-3!'],
    ['Control+Shift+C', '287082'],
  ];
  for (const [keys, want] of cases) {
    await page.evaluate(() => navigator.clipboard.writeText('-'));
    await page.keyboard.press(keys);
    await expect.poll(() => clip(page), keys).toBe(want);
  }
  // With a word selected in the detail pane the normal copy happens instead of the password.
  await page.evaluate(() => {
    const el = [...document.querySelectorAll('#vaultDetailPane [data-field-value]')].find((x) => x.textContent === 'user-three');
    const r = document.createRange();
    r.selectNodeContents(el);
    getSelection().removeAllRanges();
    getSelection().addRange(r);
  });
  await page.evaluate(() => navigator.clipboard.writeText('-'));
  await page.keyboard.press('Control+c');
  await expect.poll(() => clip(page)).toBe('user-three');
});

test('Ctrl+O needs an address, Ctrl+E and Ctrl+N open the editor, not from the search box', async ({ page }) => {
  await page.evaluate(() => selectVaultItem('two'));
  await page.keyboard.press('Control+o');
  await expect.poll(() => lastToast(page)).toBe('⚠️ 当前凭据未配置可跳转的网址');
  await page.keyboard.press('Control+e');
  await expect(page.locator('#item-editor-modal')).toBeVisible();
  // A dialog is open: arrows do nothing.
  await page.locator('body').press('ArrowDown');
  expect(await selected(page)).toBe('two');
  await page.evaluate(() => closeNewItemModal());
  await expect(page.locator('#item-editor-modal')).toBeHidden();

  await page.keyboard.press('Control+f');
  await expect(page.locator('#vaultSearchInput')).toBeFocused();
  await page.keyboard.press('Control+n');
  await expect(page.locator('#item-editor-modal')).toBeHidden();
  await page.evaluate(() => document.activeElement.blur());
  await page.keyboard.press('Control+n');
  await expect(page.locator('#item-editor-modal')).toBeVisible();
});

test('Ctrl+K toggles quick search, Escape closes it; Ctrl+L locks from any view', async ({ page }) => {
  await page.keyboard.press('Control+k');
  const panel = page.locator('#quickAccessModal');
  if (await page.evaluate(() => typeof toggleQuickAccess === 'function')) {
    await expect(panel).toBeVisible();
    await page.keyboard.press('Escape');
    await expect(panel).toBeHidden();
  } else {
    await expect.poll(() => lastToast(page)).toBe('该功能尚未开放');
  }
  await page.evaluate(() => { startRelayCopy('one', null, null); setAppMode('tools'); });
  await page.keyboard.press('Control+l');
  expect(await page.evaluate(() => [desktopVaultUnlocked, vaultItems.length])).toEqual([false, 0]);
  await expect(page.locator('#relay-copy-bar')).toBeHidden();
  await expect(page.locator('#appToast')).toHaveText('🔒 保险库已锁定');
});

test('editable targets and blocking dialogs are told apart', async ({ page }) => {
  const r = await page.evaluate(() => {
    document.body.insertAdjacentHTML('beforeend', '<div id="fx"><input id="fx-i"><textarea id="fx-t"></textarea><select id="fx-s"></select><div contenteditable="true"><b id="fx-b">x</b></div><div contenteditable="false"><b id="fx-n">y</b></div><span id="fx-p">z</span></div>');
    const ids = ['fx-i', 'fx-t', 'fx-s', 'fx-b', 'fx-n', 'fx-p'];
    const editable = ids.map((id) => isEditableInputElement(document.getElementById(id)));
    const before = isAnyBlockingVaultModalOpen();
    openVaultManageModal();
    const during = isAnyBlockingVaultModalOpen();
    closeVaultManageModal();
    return { editable, before, during, after: isAnyBlockingVaultModalOpen() };
  });
  expect(r).toEqual({ editable: [true, true, true, true, false, false], before: false, during: true, after: false });
});
