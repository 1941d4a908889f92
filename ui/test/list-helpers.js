// Shared page set-up for the workspace tests: load the page in preview mode and put a given
// item list into the unlocked workspace without going through the master-password flow.
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
export const DEMO_ITEMS = JSON.parse(fs.readFileSync(path.join(repo, 'data/demo_items.json'), 'utf8'));

export function makeItem(over = {}) {
  return {
    id: over.id || `t-${Math.random().toString(36).slice(2, 10)}`,
    type: 'login', title: 'Item', vault: '', isFavorite: false, updatedAt: '2026-01-01 10:00',
    fields: {}, customFields: [], tags: [], notes: '', passwordHistory: [], ...over,
  };
}

export async function openWorkspace(page, items = DEMO_ITEMS, { clock } = {}) {
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  // A given clock is installed a minute early and paused at the given time once the page is up,
  // so slow loads never move it.
  const at = clock ? new Date(clock).getTime() : 0;
  if (clock) await page.clock.install({ time: at - 60_000 });
  await page.goto('/index.html');
  await page.waitForFunction(() => typeof globalThis.renderVaultList === 'function');
  if (clock) await page.clock.pauseAt(at);
  await page.evaluate((list) => {
    globalThis.vaultItems = JSON.parse(JSON.stringify(list));
    globalThis.desktopVaultUnlocked = true;
    globalThis.desktopStorageInitialized = true;
    globalThis.hideDesktopGate?.();
    document.getElementById('desktopVaultGate')?.classList.add('hidden');
    globalThis.setAppMode?.('vault', { skipGate: true });
    globalThis.renderVaultTypeFilters();
    globalThis.renderVaultList();
    globalThis.renderDetailPane();
  }, items);
  return errors;
}

export const listedTitles = (page) => page.evaluate(() => getFilteredVaultItems().map((i) => i.title));

export const lastToast = (page) => page.evaluate(() => document.getElementById('appToast')?.textContent || '');
