// Start-up faults of the host: only a vault file the host could not read blocks set-up, and it is
// read again on the next attempt. The page runs with a stand-in shell object whose commands fail
// as the table says.
import { test, expect } from '../../tests/support/page-test.js';

async function openWithShell(page, faults) {
  await page.addInitScript((f) => {
    const calls = {};
    window.__shellCalls = calls;
    window.__savedVault = null;
    window.__QUILLET_SHELL__ = {
      async invoke(cmd) {
        calls[cmd] = (calls[cmd] || 0) + 1;
        const fault = f[cmd];
        if (fault && calls[cmd] <= fault.times) throw new Error(fault.message);
        if (cmd === 'load_local_vault_json') return window.__savedVault;
        if (cmd === 'save_local_vault_json') return '/data/vault_items.json';
        if (cmd === 'get_local_storage_info') return { data_dir: '/data', vault_items_path: '/data/vault_items.json', exe_instance_id: 'copy-1' };
        return null;
      },
      listen() { return () => {}; },
    };
  }, faults);
  await page.goto('/index.html');
  await page.waitForFunction(() => window.__quilletBootDone === true && window.desktopStorageInitialized === true);
}

const CASES = [
  { name: 'folder information fails', faults: { get_local_storage_info: { times: 99, message: 'info down' } }, setUp: true },
  { name: 'the session cannot be read', faults: { load_client_session_json: { times: 99, message: 'session down' } }, setUp: true },
  { name: 'the vault read fails once', faults: { load_local_vault_json: { times: 1, message: 'EIO' } }, setUp: true },
  { name: 'the vault read keeps failing', faults: { load_local_vault_json: { times: 99, message: 'EIO' } }, setUp: false },
];

for (const c of CASES) {
  test(`set-up when ${c.name}`, async ({ page }) => {
    test.setTimeout(120_000);
    await openWithShell(page, c.faults);
    await expect(page.locator('#desktopVaultGate')).toHaveAttribute('data-gate-mode', 'setup');
    const phrase = await page.inputValue('#desktopGateInput');
    await page.click('#desktopGateSubmit');
    if (c.setUp) {
      await page.waitForFunction(() => window.desktopVaultUnlocked === true, null, { timeout: 90_000 });
      await expect.poll(() => page.evaluate(() => window.__shellCalls.save_local_vault_json || 0), { timeout: 60_000 }).toBeGreaterThan(0);
    } else {
      await expect(page.locator('#desktopGateError')).toContainText('无法读取现有数据文件，为避免覆盖已停止设置：EIO');
      expect(await page.evaluate(() => [window.desktopVaultUnlocked, window.__shellCalls.save_local_vault_json || 0])).toEqual([false, 0]);
      // The phrase the user was given is still there for the next attempt.
      await expect(page.locator('#desktopGateInput')).toHaveValue(phrase);
    }
  });
}
