// Unlock (submit → unlocked workspace drawn) and one save of a 10 000-item vault in the real app
// (WebKitGTK under Xvfb, real host files), each as a ratio to one raw PBKDF2-HMAC-SHA256
// derivation (600 000 iterations) through the same web view's WebCrypto in the same run.
// Targets: unlock ≤ 2×, save ≤ 1.5×.
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { launch, waitFor } from '../tests/e2e/harness.js';
import { encryptEnvelope } from '../tests/support/envelope.js';

const N = 10000;
const ROUNDS = 3;
const PASSWORD = 'Bench-Master-Password-2026';

// A vault of 10 000 items that share a realistic handful of identities (20 e-mail addresses).
const types = ['login', 'database', 'server', 'credit-card', 'secure-note'];
const items = Array.from({ length: N }, (_, i) => ({
  id: `item-${1700000000000 + i}`, type: types[i % types.length], category: types[i % types.length] === 'login' ? 'web' : types[i % types.length],
  title: `条目 ${i}`, vault: ['personal', 'work', 'ops', ''][i % 4], isFavorite: i % 9 === 0,
  username: `user${i % 20}@example.com`, password: `P@ss-${i}-${crypto.randomBytes(6).toString('hex')}`, url: `https://s${i}.example.com`, totpKey: '',
  fields: { url: `https://s${i}.example.com`, username: `user${i % 20}@example.com`, password: '' }, tags: i % 3 ? [] : ['工作'],
  notes: i % 7 ? '' : '备注 '.repeat(10), updatedAt: new Date(Date.UTC(2026, 0, 1) + i * 1000).toISOString(),
}));
const doc = { format: 'quillet-vault', version: 1, updatedAt: new Date().toISOString(), items, identityPresets: [], extras: {} };
const envelope = JSON.stringify(encryptEnvelope(doc, PASSWORD));

const app = await launch({
  prepare: (dirs) => {
    fs.mkdirSync(path.join(dirs.exeDir, 'Quillet-data'), { recursive: true });
    fs.writeFileSync(path.join(dirs.exeDir, 'Quillet-data', 'vault_items.json'), envelope);
  },
});
const run = (body, ...args) => app.executeAsync(`const done = arguments[arguments.length - 1];
  (async () => { ${body} })().then(done, (e) => done({ error: String(e) }));`, ...args);
try {
  await app.wd('POST', '/timeouts', { script: 600000 });
  const kdf = [];
  const unlock = [];
  const save = [];
  for (let r = 0; r < ROUNDS; r++) {
    await waitFor(() => app.execute('return window.__quilletBootDone === true && window.desktopStorageInitialized === true'), { timeout: 30000 });
    kdf.push(await run(`
      const salt = crypto.getRandomValues(new Uint8Array(16));
      const t0 = performance.now();
      const base = await crypto.subtle.importKey('raw', new TextEncoder().encode('benchmark-password-123'), 'PBKDF2', false, ['deriveBits']);
      await crypto.subtle.deriveBits({ name: 'PBKDF2', hash: 'SHA-256', salt, iterations: 600000 }, base, 256);
      return performance.now() - t0;`));
    unlock.push(await run(`
      document.getElementById('desktopGateInput').value = arguments[0];
      const t0 = performance.now();
      await unlockDesktopVaultSubmit();
      await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
      if (!desktopVaultUnlocked || vaultItems.length !== ${N}) throw new Error('unlock failed');
      return performance.now() - t0;`, PASSWORD));
    // Let the one-time identity harvest and its save finish before timing a save.
    await run('await new Promise((r) => setTimeout(r, 50)); await waitForDesktopSaves();');
    save.push(await run(`
      vaultItems[arguments[0]].title += '*';
      const t0 = performance.now();
      await persistDesktopVaultStrict();
      return performance.now() - t0;`, r));
    await app.execute('location.reload()');
    await new Promise((r) => setTimeout(r, 500));
  }
  for (const v of [...kdf, ...unlock, ...save]) if (typeof v !== 'number') throw new Error(JSON.stringify(v));
  const min = (a) => Math.min(...a);
  const k = min(kdf);
  console.log(`raw PBKDF2 (600000 iterations, WebCrypto in the app's web view): ${k.toFixed(0)} ms`);
  console.log(`unlock ${N} items → workspace: ${min(unlock).toFixed(0)} ms = ${(min(unlock) / k).toFixed(2)}× KDF (target ≤ 2.0×)`);
  console.log(`save ${N} items: ${min(save).toFixed(0)} ms = ${(min(save) / k).toFixed(2)}× KDF (target ≤ 1.5×)`);
} finally {
  await app.close();
}
