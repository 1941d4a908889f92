// Where the unlock's memory goes in the real app: the unlock of an N-item vault (default 50 000)
// run stage by stage, each in a call of its own, the web process's USS read after each stage
// (then again 3 s later, once the engine has had time to collect) and sampled every 20 ms for
// the peak while it runs. Usage: node bench/ui-workspace-stages.mjs [N] (run by hand, not by
// scripts/bench; its figures explain those of bench/ui-workspace).
import { launch, waitFor, sleep } from '../tests/e2e/harness.js';
import { pageRunner } from './in-page.mjs';
import { benchDocument, writeVaultFile, PASSWORD } from './vault-fixture.mjs';
import { descendants, treeMemoryKb } from './proc.mjs';
import fs from 'node:fs';

const N = Number(process.argv[2]) || 50000;
const types = ['login', 'database', 'server', 'credit-card', 'api-credential', 'wireless-router'];
// The items of bench/ui-workspace, in the flat form a document holds.
function flatItems(n) {
  return Array.from({ length: n }, (_, i) => {
    const type = types[i % types.length];
    const fields = { url: `https://s${i}.example.com`, username: `user${i}@example.com`, password: `P@ss-${i}-${(i * 7919) % 100003}`, totp: i % 13 ? '' : 'JBSWY3DPEHPK3PXP' };
    return {
      id: `item-${1700000000000 + i}`, type, title: `条目 ${i} · Service ${i % 97}`, vault: ['personal', 'work', 'ops', ''][i % 4], isFavorite: i % 9 === 0,
      fields, customFields: i % 5 ? [] : [{ label: '恢复码', value: `RC-${i}`, isSecret: true }], tags: i % 3 ? [] : ['工作'], notes: i % 7 ? '' : `备注 ${i}`, passwordHistory: [],
      category: type === 'login' ? 'web' : type, username: fields.username, password: fields.password, url: fields.url, totpKey: fields.totp,
      updatedAt: new Date(Date.UTC(2026, 0, 1) + (i % 1e7)).toISOString(),
    };
  });
}

function webUss(pid) {
  for (const p of descendants(pid)) {
    try {
      if (!/WebKitWebProces/.test(fs.readFileSync(`/proc/${p}/status`, 'utf8'))) continue;
      const r = fs.readFileSync(`/proc/${p}/smaps_rollup`, 'utf8');
      const f = (name) => Number((r.match(new RegExp(`^${name}:\\s+(\\d+)`, 'm')) || [])[1] || 0);
      return f('Private_Clean') + f('Private_Dirty');
    } catch { /* ended */ }
  }
  return 0;
}

// Each stage keeps what it made on a test-only slot, as the unlock keeps it between its steps.
const STAGES = [
  ['decrypt (text + parse)', `globalThis.__probe = { plain: await QuilletCore.decryptJson(desktopPendingEnvelope, arguments[0]) };`],
  ['apply to state', `applyDesktopVaultDocument(globalThis.__probe.plain, { deferAbsorb: true, owned: true });
    globalThis.__probe = null; desktopMasterPass = arguments[0]; desktopVaultUnlocked = true;`],
  ['draw (onDesktopVaultUnlocked)', `await onDesktopVaultUnlocked(''); await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));`],
  ['deferred work (1 s)', `await new Promise((r) => setTimeout(r, 1000)); await waitForDesktopSaves();`],
  ['save: build document', `globalThis.__probe = { doc: buildDesktopVaultDocument() };`],
  ['save: document text', `globalThis.__probe.text = JSON.stringify(globalThis.__probe.doc); globalThis.__probe.doc = null;`],
  ['save: UTF-8 bytes', `globalThis.__probe.bytes = QuilletCore.utf8Encode(globalThis.__probe.text); globalThis.__probe.text = null;`],
  ['save: sealed', `globalThis.__probe.env = await QuilletCore.encryptJsonBytes(globalThis.__probe.bytes, arguments[0]); globalThis.__probe.bytes = null;`],
  ['save: envelope text', `globalThis.__probe.payload = JSON.stringify(globalThis.__probe.env);`],
  ['save: through the bridge', `await __QUILLET_SHELL__.invoke('save_local_vault_json', { dataJson: globalThis.__probe.payload, customPath: desktopDataDir || null });
    desktopPendingEnvelope = globalThis.__probe.env; globalThis.__probe = null;`],
  ['one save (whole)', `await persistDesktopVaultStrict();`],
  ['another save', `vaultItems[0].title += '*'; await persistDesktopVaultStrict();`],
  ['search typed', `const input = document.getElementById('vaultSearchInput'); for (const t of ['s', 'se', 'ser', 'serv', '']) { input.value = t; input.dispatchEvent(new Event('input', { bubbles: true })); await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0))); }`],
];

const app = await launch({ prepare: writeVaultFile(benchDocument(flatItems(N)), PASSWORD) });
const run = pageRunner(app);
try {
  await app.wd('POST', '/timeouts', { script: 900000 });
  await waitFor(() => app.execute('return window.desktopStorageInitialized === true'), { timeout: 60000 });
  await sleep(3000);
  const pid = await app.pid();
  const base = webUss(pid);
  const mb = (kb) => `${((kb - base) / 1024).toFixed(0)}`;
  console.log(`${N} items; web process USS at the lock screen ${(base / 1024).toFixed(0)} MB; below: MB above that, per stage: peak while it ran / right after / 3 s later (KB per item)`);
  for (const [name, body] of STAGES) {
    let peak = 0;
    const t = setInterval(() => { peak = Math.max(peak, webUss(pid)); }, 20);
    const out = await run(body, PASSWORD);
    clearInterval(t);
    if (out && out.error) throw new Error(`${name}: ${out.error}`);
    const after = webUss(pid);
    peak = Math.max(peak, after);
    await sleep(3000);
    const later = webUss(pid);
    console.log(`  ${name.padEnd(32)} ${mb(peak).padStart(5)} / ${mb(after).padStart(5)} / ${mb(later).padStart(5)}  (${((later - base) / N).toFixed(1)} KB/item)`);
  }
  const t0 = Date.now();
  let prev = Infinity;
  let now = webUss(pid);
  while (Date.now() - t0 < 40000 && prev - now > 1024) { prev = now; await sleep(5000); now = webUss(pid); }
  console.log(`  left idle ${Math.round((Date.now() - t0) / 1000)} s: +${mb(now)} MB (${((now - base) / N).toFixed(1)} KB/item); whole tree USS ${(treeMemoryKb(pid).uss / 1024).toFixed(0)} MB`);
} finally {
  await app.close();
}
