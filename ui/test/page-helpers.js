// Shared page-test helpers: a fresh, unlocked vault in browser-preview mode.
import { expect } from '@playwright/test';

// Opens the page and waits until the start-up read has finished (the gate is in its mode).
export async function openPage(page, { storage = {} } = {}) {
  if (Object.keys(storage).length) {
    await page.addInitScript((entries) => {
      if (sessionStorage.getItem('__seeded')) return;
      for (const [k, v] of Object.entries(entries)) localStorage.setItem(k, v);
      sessionStorage.setItem('__seeded', '1');
    }, storage);
  }
  await page.goto('/index.html');
  await page.waitForFunction(() => window.__quilletBootDone === true);
}

// Sets up a new vault with the generated pass phrase and returns it; with `items`, the
// given desktop items are put into the vault and saved once.
export async function setupVault(page, { items, storage } = {}) {
  await openPage(page, { storage });
  await expect(page.locator('#desktopVaultGate')).toHaveAttribute('data-gate-mode', 'setup');
  const phrase = await page.inputValue('#desktopGateInput');
  await page.click('#desktopGateSubmit');
  await page.waitForFunction(() => window.desktopVaultUnlocked === true);
  if (items) {
    await page.evaluate(async (list) => {
      window.vaultItems = list;
      await window.persistDesktopVaultStrict();
      window.renderVaultWorkspace();
    }, items);
  }
  return phrase;
}

// Reloads and unlocks with the given master password.
export async function unlockVault(page, phrase) {
  await page.reload();
  await page.waitForFunction(() => window.__quilletBootDone === true);
  await expect(page.locator('#desktopVaultGate')).toHaveAttribute('data-gate-mode', 'unlock');
  await page.fill('#desktopGateInput', phrase);
  await page.click('#desktopGateSubmit');
  await page.waitForFunction(() => window.desktopVaultUnlocked === true);
}
