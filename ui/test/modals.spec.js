import { test, expect } from '../../tests/support/page-test.js';
import { testNow } from '../../tests/support/test-clock.js';
import { openPage } from './page-helpers.js';

test.beforeEach(async ({ page }) => {
  await openPage(page);
});

test('prompt answers: typed text, empty text, Escape, ×', async ({ page }) => {
  const ask = () => page.evaluate(() => { window.__answer = 'pending'; showAppPrompt({ title: 'T', isPassword: false }).then((v) => { window.__answer = v; }); });
  const answer = () => page.waitForFunction(() => window.__answer !== 'pending').then(() => page.evaluate(() => window.__answer));

  await ask();
  await expect(page.locator('#appPromptInput')).toBeFocused();
  await page.keyboard.type('hello ');
  await page.keyboard.press('Enter');
  expect(await answer()).toBe('hello ');

  await ask();
  await page.click('#appPromptOkBtn');
  expect(await answer()).toBe('');

  await ask();
  await expect(page.locator('#appPromptInput')).toBeFocused();
  await page.keyboard.press('Escape');
  expect(await answer()).toBeNull();
  await expect(page.locator('#appPromptModal')).toBeHidden();

  await ask();
  await page.click('#appPromptX');
  expect(await answer()).toBeNull();
});

test('confirmation: × answers false without running onConfirm; confirm runs it; red button for onConfirm', async ({ page }) => {
  await page.evaluate(() => {
    window.__ran = 0;
    window.__answer = 'pending';
    showAppConfirm({ title: '删除', onConfirm: () => { window.__ran += 1; } }).then((v) => { window.__answer = v; });
  });
  await expect(page.locator('#appConfirmOkBtn')).toHaveClass(/ql-btn-danger/);
  await expect(page.locator('#appConfirmTitle')).toHaveText('Tessik密码本提示 · 删除');
  await page.click('#appConfirmX');
  await page.waitForFunction(() => window.__answer !== 'pending');
  expect(await page.evaluate(() => [window.__answer, window.__ran])).toEqual([false, 0]);

  await page.evaluate(() => {
    window.__answer = 'pending';
    showAppConfirm({ title: 'Tessik密码本 自检', onConfirm: () => { window.__ran += 1; throw new Error('ignored'); } }).then((v) => { window.__answer = v; });
  });
  await expect(page.locator('#appConfirmTitle')).toHaveText('Tessik密码本 自检');
  await page.click('#appConfirmOkBtn');
  await page.waitForFunction(() => window.__answer !== 'pending');
  expect(await page.evaluate(() => [window.__answer, window.__ran])).toEqual([true, 1]);

  await page.evaluate(() => { showAppConfirm({}); });
  await expect(page.locator('#appConfirmOkBtn')).toHaveClass(/ql-btn-primary/);
  await expect(page.locator('#appConfirmTitle')).toHaveText('Tessik密码本提示');
  await expect(page.locator('#appConfirmBody')).toHaveText('确定要继续此操作吗？');
});

test('alert goes to the notice dialog, literally and line by line; the backdrop does not close it', async ({ page }) => {
  await page.evaluate(() => alert('<b>x</b>\nline 2'));
  const notice = page.locator('#appNoticeModal');
  await expect(notice).toBeVisible();
  await expect(page.locator('#appNoticeTitle')).toHaveText('Tessik密码本提示 · 系统通知');
  await expect(page.locator('#appNoticeBody')).toHaveText('<b>x</b>line 2');
  expect(await page.locator('#appNoticeBody br').count()).toBe(1);
  await page.mouse.click(5, 400);
  await expect(notice).toBeVisible();
  await page.click('#appNoticeCloseBtn');
  await expect(notice).toBeHidden();
});

test('toasts replace each other and hide 2.4 s after the last', async ({ page }) => {
  // Frozen time: only the fast-forwards below move it.
  await page.clock.pauseAt(testNow() + 60_000);
  await page.evaluate(() => { showToast('one'); showToast('two'); });
  await page.clock.fastForward(1000);
  await page.evaluate(() => showToast('<i>three</i>'));
  const toast = page.locator('#appToast');
  await expect(toast).toHaveText('<i>three</i>');
  await page.clock.fastForward(2000);
  await expect(toast).toHaveClass(/ql-toast-show/);
  await page.clock.fastForward(500);
  await expect(toast).not.toHaveClass(/ql-toast-show/);
});
