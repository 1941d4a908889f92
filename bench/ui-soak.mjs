// Memory soak of the real app (WebKitGTK under Xvfb, real host files): one hour of scripted use
// of a 10 000-item vault (searches typed and erased, edits that save, selections, locks and
// unlocks), with the PSS of all app processes printed once a minute and a summary at the end.
// It stops by itself. Not part of the default benchmark run (./scripts/bench --soak runs it).
// Options: --minutes N (default 60), --items N (default 10 000).
import { pageRunner } from './in-page.mjs';
import { launch, waitFor } from '../tests/e2e/harness.js';
import { PASSWORD, benchItems, benchDocument, writeVaultFile } from './vault-fixture.mjs';
import { treeMemoryKb } from './proc.mjs';

const arg = (name, fallback) => {
  const i = process.argv.indexOf(name);
  const v = i >= 0 ? Number(process.argv[i + 1]) : NaN;
  return Number.isFinite(v) && v > 0 ? v : fallback;
};
const MINUTES = arg('--minutes', 60);
const N = arg('--items', 10000);
const SAMPLE_MS = Math.min(60000, (MINUTES * 60000) / 10);

// One round of use, in the page: a search typed and erased, a few selections, one edit saved.
const ROUND = `
  const round = arguments[0];
  const frame = () => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
  const input = document.getElementById('vaultSearchInput');
  const word = ['条目 1', 'user7', '工作', 'example.com', 's42'][round % 5];
  for (let i = 1; i <= word.length; i++) { input.value = word.slice(0, i); input.dispatchEvent(new Event('input', { bubbles: true })); await frame(); }
  for (let i = word.length - 1; i >= 0; i--) { input.value = word.slice(0, i); input.dispatchEvent(new Event('input', { bubbles: true })); await frame(); }
  const rows = document.querySelectorAll('#vaultList .vault-row');
  for (let i = 0; i < 5 && rows.length; i++) { rows[(round * 7 + i * 3) % rows.length].click(); await frame(); }
  const item = vaultItems[(round * 131) % vaultItems.length];
  item.title = item.title.replace(/ · soak \\d+$/, '') + ' · soak ' + round;
  await persistDesktopVaultStrict();
  return vaultItems.length;
`;

const app = await launch({ prepare: writeVaultFile(benchDocument(benchItems(N))) });
const run = pageRunner(app);
const unlock = async () => {
  const n = await run(`document.getElementById('desktopGateInput').value = arguments[0];
    await unlockDesktopVaultSubmit(); await new Promise((r) => setTimeout(r, 50)); await waitForDesktopSaves();
    return desktopVaultUnlocked && vaultItems.length;`, PASSWORD);
  if (n !== N) throw new Error(`unlock failed: ${JSON.stringify(n)}`);
};

try {
  await app.wd('POST', '/timeouts', { script: 600000 });
  await waitFor(() => app.execute('return window.__quilletBootDone === true && window.desktopStorageInitialized === true'), { timeout: 60000 });
  await unlock();
  const pid = await app.pid();
  const start = Date.now();
  const end = start + MINUTES * 60000;
  const samples = [];
  const sample = () => {
    const m = treeMemoryKb(pid);
    const min = (Date.now() - start) / 60000;
    samples.push({ min, pss: m.pss, rss: m.rss });
    console.log(`${min.toFixed(1).padStart(5)} min  PSS ${(m.pss / 1024).toFixed(0).padStart(4)} MB  RSS ${(m.rss / 1024).toFixed(0).padStart(4)} MB  (${m.names.join(', ')})`);
  };
  sample();
  let next = start + SAMPLE_MS;
  let round = 0;
  let locks = 0;
  while (Date.now() < end) {
    const r = await run(ROUND, round);
    if (typeof r !== 'number') throw new Error(JSON.stringify(r));
    round++;
    // Every tenth round the vault is locked and unlocked again.
    if (round % 10 === 0) {
      await run('lockDesktopVaultNow({ silent: true }); return true;');
      await unlock();
      locks++;
    }
    if (Date.now() >= next) {
      sample();
      next += SAMPLE_MS;
    }
  }
  sample();
  const first = samples[1] ?? samples[0];
  const last = samples[samples.length - 1];
  const peak = Math.max(...samples.map((s) => s.pss));
  console.log(`soak: ${MINUTES} min, ${round} rounds (each a search, 5 selections and a saved edit), ${locks} lock/unlock cycles, ${N} items`);
  console.log(`PSS after the first sample ${(first.pss / 1024).toFixed(0)} MB, at the end ${(last.pss / 1024).toFixed(0)} MB, peak ${(peak / 1024).toFixed(0)} MB; growth ${((last.pss - first.pss) / 1024).toFixed(0)} MB (target: no growth)`);
} finally {
  await app.close();
}
