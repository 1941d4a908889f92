import { test, expect } from '../../tests/support/page-test.js';
import { openPage, setupVault, unlockVault } from './page-helpers.js';

const item = (i, extra = {}) => ({ id: `item-${i}`, type: 'login', title: `T${i}`, vault: '', fields: { username: `u${i}` }, ...extra });

test('first-use checklist: five live items mark the import step; other views hide it; dismiss is stored', async ({ page }) => {
  await setupVault(page, { items: [item(1), item(2), item(3), item(4), item(5, { isDeleted: true })] });
  const box = page.locator('#desktopOnboarding');
  await expect(box).toBeVisible();
  await expect(box).toContainText('1 / 5');
  // The fifth live item, saved from the editor, ticks the import step without another render call.
  await page.evaluate(() => openNewItemModal('login'));
  await page.locator('#newItemTitle').fill('T6');
  await page.locator('#item-editor-modal').getByRole('button', { name: '保存到保管库' }).click();
  await expect(box).toContainText('2 / 5', { timeout: 60_000 });
  await expect(box.locator('[data-step="import"]')).not.toContainText('Chrome、1Password、Bitwarden 等');

  // Leaving "all" hides it; coming back shows it again.
  await page.evaluate(() => filterVaultView('favorites'));
  await expect(box).toBeHidden();
  await page.evaluate(() => filterVaultView('all'));
  await expect(box).toBeVisible();
  await page.evaluate(() => markDesktopOnboarding('kit'));
  await expect(box).toContainText('3 / 5');
  const first = await page.evaluate(() => JSON.parse(localStorage.getItem('ql_desktop_onboarding_v1')).kit);
  await page.evaluate(() => markDesktopOnboarding('kit'));
  expect(await page.evaluate(() => JSON.parse(localStorage.getItem('ql_desktop_onboarding_v1')).kit)).toBe(first);

  await box.locator('[data-action="dismissOnboarding"]').click();
  await expect(box).toBeHidden();
  expect(await page.evaluate(() => typeof JSON.parse(localStorage.getItem('ql_desktop_onboarding_v1')).dismissed)).toBe('number');
});

test('header double-click maximises only on the bare drag region', async ({ page }) => {
  await openPage(page);
  const r = await page.evaluate(() => {
    const at = (sel) => handleHeaderDblClick({ target: document.querySelector(sel) });
    return [at('.ql-drag-fill'), at('#appHeader'), at('[data-theme-name="dark"] span'), at('#btnHelp'), at('#headerQuickSearchTrigger kbd')];
  });
  expect(r).toEqual([true, true, false, false, false]);
  await page.evaluate(() => updateMaximizeButtonUI(true));
  await expect(page.locator('#btnWinMax')).toHaveAttribute('title', '向下还原');
  await page.evaluate(() => updateMaximizeButtonUI(false));
  await expect(page.locator('#btnWinMax')).toHaveAttribute('title', '最大化');
});

test('minimising a locked vault with lock-on-minimise on shows no toast', async ({ page }) => {
  await openPage(page, { storage: { tarnwick_lock_on_minimize: '1' } });
  await page.click('#btnWinMin');
  await expect(page.locator('#appToast')).not.toHaveClass(/ql-toast-show/);
});

test('changing the master password re-encrypts the vault; wrong answers leave it', async ({ page }) => {
  const phrase = await setupVault(page, { items: [item(1)] });
  const answer = async (text) => {
    await page.fill('#appPromptInput', text);
    await page.click('#appPromptOkBtn');
  };
  await page.evaluate(() => { promptSetDesktopMasterPassword(); });
  await answer('not-the-phrase');
  await expect(page.locator('#appToast')).toHaveText('⚠️ 当前主口令不正确，未修改');

  await page.evaluate(() => { promptSetDesktopMasterPassword(); });
  await answer(phrase);
  await answer('short1');
  await expect(page.locator('#appToast')).toHaveText('⚠️ 主口令至少需要 10 位字符');

  await page.evaluate(() => { promptSetDesktopMasterPassword(); });
  await answer(phrase);
  await answer('NewMaster2026');
  await answer('NewMaster2027');
  await expect(page.locator('#appToast')).toHaveText('⚠️ 两次输入的新主口令不一致，未修改');

  await page.evaluate(() => { window.__changed = promptSetDesktopMasterPassword(); });
  await answer(phrase);
  await expect(page.locator('#appPromptTitle')).toHaveText('Tessik密码本提示 · 修改主口令 (第 2/3 步)');
  await answer('NewMaster2026');
  await answer('NewMaster2026');
  await expect(page.locator('#appToast')).toHaveText('✅ 主口令已修改，保险库已用新主口令重新加密');
  // The saves after the change, the second one sealed with a key derived ahead, are sealed under
  // the new password only: locked in the same page, the old one no longer opens the vault.
  const opened = await page.evaluate(async (old) => {
    for (const title of ['T1*', 'T1**']) {
      vaultItems[0].title = title;
      await persistDesktopVaultStrict();
      await new Promise((r) => setTimeout(r, 50));
    }
    lockDesktopVaultNow({ silent: true });
    const tries = [];
    for (const pass of [old, 'NewMaster2026']) {
      document.getElementById('desktopGateInput').value = pass;
      await unlockDesktopVaultSubmit();
      tries.push(desktopVaultUnlocked);
    }
    return [tries, vaultItems.map((i) => i.title)];
  }, phrase);
  expect(opened).toEqual([[false, true], ['T1**']]);
  await unlockVault(page, 'NewMaster2026');
  expect(await page.evaluate(() => vaultItems.map((i) => i.title))).toEqual(['T1**']);
});
