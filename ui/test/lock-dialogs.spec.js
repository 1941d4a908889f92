// Locking with dialogs open: everything closes, nothing secret stays in the page, and a locked
// vault takes no changes.
import { test, expect } from '../../tests/support/page-test.js';
import { setupVault, unlockVault } from './page-helpers.js';
import { recordToasts } from '../../tests/support/toasts.js';

const SECRET = 'Sup3r-Secret-PW-1';
const IMPORTED_SECRET = 'Imp0rted-Plain-PW';
const ITEM = { id: 'item-1', type: 'login', title: 'Mail', vault: '', updatedAt: '2024-01-01 00:00',
  fields: { username: 'alice', password: SECRET, url: 'https://mail.example' }, customFields: [], tags: [], notes: '' };
const CSV = `name,url,username,password\r\nBank,https://bank.example,saver,${IMPORTED_SECRET}\r\n`;
const DIALOGS = ['item-editor-modal', 'generatorModal', 'importModal', 'appPromptModal', 'appConfirmModal', 'quickAccessModal'];

// Opens the editor on the item (password shown), the generator with a history, the import review
// with plaintext rows shown, a prompt with typed text, a confirmation and the quick search.
async function openEverything(page) {
  await page.evaluate(() => openEditItemModal('item-1'));
  await page.evaluate(() => {
    openGeneratorModal();
    window.__generated = [regenerateQuickPassword(), regenerateQuickPassword()];
  });
  await page.evaluate(() => openImportModal());
  await page.setInputFiles('#importFileInput', { name: 'export.csv', mimeType: 'text/csv', buffer: Buffer.from(CSV) });
  await expect(page.locator('#importReviewBody tr')).toHaveCount(1);
  await page.check('#importRevealPw');
  await expect(page.locator('#importReviewBody')).toContainText(IMPORTED_SECRET);
  await page.evaluate((secret) => {
    window.__answers = {};
    showAppPrompt('口令', { title: '验证' }).then((v) => { window.__answers.prompt = v; });
    document.getElementById('appPromptInput').value = secret;
    showAppConfirm('确定吗？').then((v) => { window.__answers.confirm = v; });
    toggleQuickAccess();
    document.getElementById('quickSearchInput').value = 'Mail';
  }, SECRET);
  for (const id of ['item-editor-modal', 'generatorModal', 'importModal', 'appPromptModal', 'quickAccessModal']) {
    await expect(page.locator(`#${id}`)).toBeVisible();
  }
  // The editor holds the password in a field.
  expect(await page.evaluate((s) => [...document.querySelectorAll('#item-editor-modal input')].some((i) => i.value === s), SECRET)).toBe(true);
}

// Everything the page shows or holds outside the lock screen: markup text and input values.
const pageOutsideGate = (page) => page.evaluate(() => {
  const gate = document.getElementById('desktopVaultGate');
  const copy = document.body.cloneNode(true);
  copy.querySelector('#desktopVaultGate')?.remove();
  const values = [...document.querySelectorAll('input, textarea')].filter((i) => !gate.contains(i)
    && !['checkbox', 'radio', 'range', 'number', 'button', 'submit'].includes(i.type)).map((i) => i.value);
  return { markup: copy.innerHTML, values: values.filter(Boolean), generated: window.__generated };
});

const LOCKS = {
  // The dialogs cover the sidebar; the click goes to the button the way the action router sees it.
  'the lock button': (page) => page.locator('#btnSidebarLock').dispatchEvent('click'),
  'Ctrl+L': async (page) => {
    await page.evaluate(() => document.activeElement?.blur());
    await page.keyboard.press('Control+l');
  },
  'the idle timer': async (page) => {
    await page.evaluate(() => { getDesktopClientPrefs().autoLockMinutes = 1; resetDesktopIdleTimer(); });
    await page.clock.fastForward(70_000);
  },
};

test.describe('locking with dialogs open', () => {
  // Set-up, lock and a second unlock each derive the key (600 000 PBKDF2 rounds) on a shared machine.
  test.describe.configure({ timeout: 180_000 });
  for (const [how, lock] of Object.entries(LOCKS)) {
    test(`${how} closes every dialog and leaves nothing secret outside the lock screen`, async ({ page }) => {
      await recordToasts(page);
      const phrase = await setupVault(page, { items: [ITEM] });
      await openEverything(page);
      const generated = await page.evaluate(() => window.__generated.filter(Boolean));

      await lock(page);
      await page.waitForFunction(() => window.desktopVaultUnlocked === false);
      await expect(page.locator('#desktopVaultGate')).toBeVisible();
      for (const id of DIALOGS) await expect(page.locator(`#${id}`), id).toBeHidden();
      // Waiting callers read the dialogs as cancelled.
      expect(await page.evaluate(() => window.__answers)).toEqual({ prompt: null, confirm: false });
      const seen = await pageOutsideGate(page);
      expect(seen.values).toEqual([]);
      for (const secret of [SECRET, IMPORTED_SECRET, ...generated]) {
        expect(seen.markup.includes(secret), `secret ${secret} still in the page`).toBe(false);
      }

      // Save from the (former) editor: refused, nothing added, no success message.
      await page.evaluate(() => { window.__toasts = []; });
      const saved = await page.evaluate(() => saveNewItemSubmit());
      expect(saved).toBeNull();
      expect(await page.evaluate(() => vaultItems.length)).toBe(0);
      const toasts = await page.evaluate(() => window.__toasts);
      expect(toasts).toContain('🔒 请先解锁密码保险库');
      expect(toasts.filter((t) => t.startsWith('✅'))).toEqual([]);

      // The stored vault is the one from before the lock.
      await page.clock.resume();
      await unlockVault(page, phrase);
      expect(await page.evaluate(() => vaultItems.map((i) => [i.id, i.fields.password]))).toEqual([['item-1', SECRET]]);
    });
  }

});
