import { test, expect } from '@playwright/test';

test('page loads in browser-preview mode with the vault core', async ({ page }) => {
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto('/index.html');
  expect(await page.evaluate(() => typeof QuilletCore)).toBe('object');
  expect(await page.evaluate(() => !!window.__QUILLET_SHELL__)).toBe(false);
  expect(errors).toEqual([]);
});
