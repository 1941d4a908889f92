// Shared page-test helpers: a fresh, unlocked vault in browser-preview mode.
import { test, expect } from '../../tests/support/page-test.js';
import { recordToasts } from '../../tests/support/toasts.js';
import { startSyncServer } from '../../tests/support/cloud.js';
import { TestClock, tempDir } from '../../server/test/harness.mjs';
import { TEST_OFFSET_MS } from '../../tests/support/test-clock.js';

// Opens the page and waits until the start-up read has finished (the gate is in its mode).
export async function openPage(page, { storage = {} } = {}) {
  if (Object.keys(storage).length) {
    await page.addInitScript((entries) => {
      if (sessionStorage.getItem(entries.flag)) return;
      for (const [k, v] of Object.entries(entries.values)) localStorage.setItem(k, v);
      sessionStorage.setItem(entries.flag, '1');
    }, { values: storage, flag: `__seeded_${Math.random()}` });
  }
  await page.goto('/index.html');
  await page.waitForFunction(() => window.__quilletBootDone === true);
}

// Unlocked and settled: the gate is gone and the first save has been written.
export const vaultReady = (page) => page.waitForFunction(() => window.desktopVaultUnlocked === true
  && !window.desktopGateBusy && document.getElementById('desktopVaultGate').classList.contains('hidden'));

// Sets up a new vault with the generated pass phrase and returns it; with `items`, the
// given desktop items are put into the vault and saved once.
export async function setupVault(page, { items, storage } = {}) {
  await openPage(page, { storage });
  await expect(page.locator('#desktopVaultGate')).toHaveAttribute('data-gate-mode', 'setup');
  const phrase = await page.inputValue('#desktopGateInput');
  await page.click('#desktopGateSubmit');
  await vaultReady(page);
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
  await vaultReady(page);
}

// The workspace unlocked on the given items without the master-password flow, toasts recorded
// (window.__toasts, started afresh); after the start-up read, which would otherwise lock it again.
// `vaultView`: the vault view shown with nothing focused, as keyboard tests want it.
export async function openUnlockedVault(page, items, { masterPass = '', vaultView = false } = {}) {
  await recordToasts(page);
  await openPage(page);
  await page.evaluate(([list, pass, view]) => {
    window.__toasts.length = 0;
    vaultItems = structuredClone(list);
    desktopVaultUnlocked = true;
    if (pass) desktopMasterPass = pass;
    hideDesktopGate();
    if (!view) return;
    setAppMode('vault');
    document.activeElement?.blur();
  }, [items, masterPass, vaultView]);
}

// Our real sync server for the tests of one file: started before them, stopped after them. It
// runs on the pages' test clock, so its stamps and expiry times agree with theirs.
export function useSyncServer() {
  const server = {};
  test.beforeAll(async () => {
    const clock = new TestClock(tempDir('quillet-page-clock-'));
    clock.set(TEST_OFFSET_MS / 1000);
    Object.assign(server, await startSyncServer({ clock }), { clock });
  });
  test.afterAll(async () => { await server.stop?.(); });
  return server;
}
