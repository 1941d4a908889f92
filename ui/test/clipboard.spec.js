import { test, expect } from '../../tests/support/page-test.js';
import { openWorkspace, makeItem, lastToast } from './list-helpers.js';

test.use({ permissions: ['clipboard-read', 'clipboard-write'] });

const ITEM = makeItem({ id: 'c1', title: 'Mail', fields: { username: 'alice@example.com', password: 'S3cret!pw' } });
const readClipboard = (page) => page.evaluate(() => navigator.clipboard.readText());

test('the wipe runs 30 s after a secret copy even when a plain copy came later', async ({ page }) => {
  await openWorkspace(page, [ITEM], { clock: new Date('2026-03-01T10:00:00Z') });
  await page.evaluate(() => copyItemQuickPart('c1', 'password'));
  expect(await readClipboard(page)).toBe('S3cret!pw');
  await expect.poll(() => lastToast(page)).toBe('🔐 敏感机密已复制！30 秒后将自动安全清零剪贴板');
  await expect(page.locator('#clipboardCountdownBar')).toBeVisible();
  await expect(page.locator('#clipboardCountdownSecs')).toHaveText('30s');

  await page.clock.runFor(10_000);
  await expect(page.locator('#clipboardCountdownSecs')).toHaveText('20s');
  await page.evaluate(() => copyItemQuickPart('c1', 'account'));
  expect(await readClipboard(page)).toBe('alice@example.com');

  await page.clock.runFor(19_000);
  expect(await readClipboard(page)).toBe('alice@example.com');
  const width = await page.locator('#clipboardCountdownProgress').evaluate((el) => parseFloat(el.style.width));
  expect(width).toBeGreaterThanOrEqual(3);
  expect(width).toBeLessThan(5);
  await page.clock.runFor(1_000);
  await expect.poll(() => readClipboard(page)).toBe('');
  await expect(page.locator('#clipboardCountdownBar')).toBeHidden();
  await expect.poll(() => lastToast(page)).toBe('🛡️ 敏感剪贴板已到期自动安全清零');
});

test('a second secret copy restarts the 30 s and 立即擦除 wipes at once', async ({ page }) => {
  await openWorkspace(page, [ITEM], { clock: new Date('2026-03-01T10:00:00Z') });
  await page.evaluate(() => copyToClipboard('first', true));
  await page.clock.runFor(20_000);
  await page.evaluate(() => copyToClipboard('second', true, null, true));
  await page.clock.runFor(15_000);
  expect(await readClipboard(page)).toBe('second');
  await page.getByRole('button', { name: '立即擦除' }).click();
  expect(await readClipboard(page)).toBe('');
  await expect(page.locator('#clipboardCountdownBar')).toBeHidden();
  await expect.poll(() => lastToast(page)).toBe('🛡️ 已立即安全擦除系统剪贴板中的敏感机密');
});

test('copy feedback restores the button content of before the first copy', async ({ page }) => {
  await openWorkspace(page, [ITEM], { clock: new Date('2026-03-01T10:00:00Z') });
  await page.evaluate(() => selectVaultItem('c1'));
  const pill = page.locator('#vaultDetailPane [data-detail-section="quick-copy"] [data-part="password"]');
  const before = await pill.innerHTML();
  await pill.click();
  await expect(pill).toHaveText('✓ 密码已复制');
  await page.clock.runFor(1_000);
  await expect(page.locator('#clipboardCountdownSecs')).toHaveText('29s');
  await pill.click();
  // The copy finishes after the click returns: the clock may move on only once the second
  // feedback has begun (the countdown starts again from 30 s right after it).
  await expect(page.locator('#clipboardCountdownSecs')).toHaveText('30s');
  await page.clock.runFor(1_000);
  await expect(pill).toHaveText('✓ 密码已复制');
  await page.clock.runFor(500);
  expect(await pill.innerHTML()).toBe(before);
});

test('quick-copy messages for missing parts and the TOTP code', async ({ page }) => {
  await openWorkspace(page, [
    makeItem({ id: 'empty', title: 'E', fields: {} }),
    makeItem({ id: 'otp', title: 'O', fields: { totp: 'GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ' } }),
    makeItem({ id: 'badotp', title: 'B', fields: { totp: '!!!!' } }),
  ], { clock: new Date(59_000) });
  const cases = [
    ['empty', 'account', '⚠️ 该条目暂未填写可复制的账号/标识字段'],
    ['empty', 'password', '⚠️ 该条目暂未填写可复制的密码/密钥字段'],
    ['empty', 'totp', '⚠️ 该条目暂未配置 2FA 动态口令密钥'],
    ['empty', 'url', '⚠️ 该条目暂未填写网址'],
    ['empty', 'notes', '⚠️ 该条目暂无备注内容'],
    ['otp', 'totp', '🛡️ 2FA 动态验证码 [287082] 已复制（剩余 1s）'],
    ['badotp', 'totp', '⚠️ 2FA 密钥格式无效，无法生成动态码'],
  ];
  for (const [id, part, message] of cases) {
    await page.evaluate(([i, p]) => copyItemQuickPart(i, p), [id, part]);
    expect.soft(await lastToast(page), `${id}/${part}`).toBe(message);
  }
});

test('a refused clipboard write is reported, never as a copy, and starts no wipe', async ({ page }) => {
  await openWorkspace(page, [ITEM], { clock: new Date('2026-03-01T10:00:00Z') });
  await page.evaluate(() => {
    navigator.clipboard.writeText = () => Promise.reject(new DOMException('Document is not focused.', 'NotAllowedError'));
  });
  const failed = '⚠️ 复制失败：无法写入系统剪贴板，请重试';
  // The secret copy, a silent copy whose caller announces its own success, and a plain one.
  for (const copy of [
    () => copyItemQuickPart('c1', 'password'),
    () => copyItemQuickPart('c1', 'account'),
    () => copyToClipboard('plain'),
  ]) {
    await page.evaluate(() => { document.getElementById('appToast').textContent = ''; });
    expect(await page.evaluate(copy)).not.toBe(true);
    expect.soft(await lastToast(page)).toBe(failed);
  }
  await expect(page.locator('#clipboardCountdownBar')).toBeHidden();

  await page.evaluate(() => selectVaultItem('c1'));
  const pill = page.locator('#vaultDetailPane [data-detail-section="quick-copy"] [data-part="password"]');
  const before = await pill.innerHTML();
  await pill.click();
  await expect.poll(() => lastToast(page)).toBe(failed);
  expect(await pill.innerHTML()).toBe(before);
});
