import { test, expect } from '../../tests/support/page-test.js';
import { openWorkspace, lastToast } from './list-helpers.js';

test.use({ permissions: ['clipboard-read', 'clipboard-write'] });

const result = (page) => page.locator('#genResult');
const entropy = (page) => page.locator('#genEntropyBadge');
const crack = (page) => page.locator('#genCrackBadge');

async function openGenerator(page) {
  await openWorkspace(page, []);
  await page.locator('#btnGenerator').click();
  await expect(page.locator('#generatorModal')).toBeVisible();
}

async function setChecks(page, values) {
  for (const [id, on] of Object.entries(values)) await page.locator(`#${id}`).setChecked(on);
}

test('random mode: all classes off uses lower case and 2-9, badge counts a pool of 26', async ({ page }) => {
  await openGenerator(page);
  await expect(entropy(page)).toHaveText('信息熵: 109.6 bits · 银行级极强');
  await setChecks(page, { genUpper: false, genLower: false, genDigits: false, genSymbols: false });
  await expect(result(page)).toHaveText(/^[a-km-np-z2-9]{18}$/);
  await expect(entropy(page)).toHaveText('信息熵: 84.6 bits · 强 (推荐)');
  await expect(crack(page)).toHaveText('预计破解: > 4000 年');
  // The pool is drawn from, not the badge: generate many to see only the fallback pool.
  const sample = await page.evaluate(() => Array.from({ length: 40 }, () => generateStrongPassword(64, false, false, false, false, true)).join(''));
  expect(new Set(sample)).toEqual(new Set('abcdefghjkmnpqrstuvwxyz23456789'));
});

test('length 64 with ambiguity off draws from the full 74-character pool', async ({ page }) => {
  await openGenerator(page);
  await setChecks(page, { genExcludeAmbiguous: false });
  await page.locator('#genLength').fill('64');
  await expect(result(page)).toHaveText(/^[a-zA-Z0-9!@#$%^&*\-_=+]{64}$/);
  const sample = await page.evaluate(() => Array.from({ length: 60 }, () => generateStrongPassword(64, true, true, true, true, false)).join(''));
  expect(new Set(sample).size).toBe(74);
});

test('pass phrase with three words, space, no capitals, no number', async ({ page }) => {
  await openGenerator(page);
  await page.getByRole('button', { name: '📖 易记词组' }).first().click();
  await page.locator('#genWords').fill('3');
  await page.locator('input[name="genSeparator"][value=" "]').check();
  await setChecks(page, { genCapitalize: false, genAppendNumber: false });
  const words = await page.evaluate(() => DICEWARE_WORDS);
  const text = await result(page).textContent();
  const parts = text.split(' ');
  expect(parts).toHaveLength(3);
  for (const p of parts) expect(words).toContain(p);
  await expect(entropy(page)).toHaveText('信息熵: 17.7 bits · 仅限设备锁屏');
  await expect(crack(page)).toHaveText('预计破解: 数秒~数分钟');
});

test('PIN of 12 digits and the presets', async ({ page }) => {
  await openGenerator(page);
  await page.getByRole('button', { name: '🔢 安全 PIN 码' }).click();
  await page.locator('#genPinLength').fill('12');
  await expect(result(page)).toHaveText(/^\d{12}$/);
  await expect(entropy(page)).toHaveText('信息熵: 39.8 bits · 仅限设备锁屏');

  await page.getByRole('button', { name: '🔤 字母+数字' }).click();
  await expect(result(page)).toHaveText(/^[a-km-np-zA-HJ-NP-Z2-9]{16}$/);
  await expect(page.locator('#genSymbols')).not.toBeChecked();
  await page.getByRole('button', { name: '🔢 6位数字' }).click();
  await expect(result(page)).toHaveText(/^\d{6}$/);
  await page.getByRole('button', { name: '🔐 强密(含符号)' }).click();
  await expect(result(page)).toHaveText(/^.{18}$/);
  await expect(page.locator('#genSymbols')).toBeChecked();
});

test('history keeps the last six results; copying is a secret copy; backdrop closes', async ({ page }) => {
  await openGenerator(page);
  await page.getByRole('button', { name: '清空' }).click();
  await expect(page.locator('[data-gen-history-row]')).toHaveCount(0);
  const slider = page.locator('#genLength');
  await slider.focus();
  for (let i = 0; i < 10; i++) await slider.press('ArrowRight');
  await expect(page.locator('[data-gen-history-row]')).toHaveCount(6);
  await expect(page.locator('#genLengthValue')).toHaveText('28');
  const newest = await page.locator('[data-gen-history-row] code').first().textContent();
  expect(newest).toBe(await result(page).textContent());

  await page.locator('#genCopyButton').click();
  expect(await page.evaluate(() => navigator.clipboard.readText())).toBe(newest);
  await expect.poll(() => lastToast(page)).toBe('🔐 敏感机密已复制！30 秒后将自动安全清零剪贴板');
  await expect(page.locator('#clipboardCountdownBar')).toBeVisible();

  await page.locator('#generatorModal').click({ position: { x: 5, y: 5 } });
  await expect(page.locator('#generatorModal')).toBeHidden();
});
