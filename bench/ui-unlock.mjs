// Unlock (submit → unlocked workspace drawn) and one save of a 10 000-item vault in the real app
// (WebKitGTK under Xvfb, real host files), each as a ratio to one raw PBKDF2-HMAC-SHA256
// derivation (600 000 iterations) through the same web view's WebCrypto in the same run.
// Targets: unlock ≤ 2×, save ≤ 1.5×.
import { launch, waitFor } from '../tests/e2e/harness.js';
import { PASSWORD, benchItems, benchDocument, writeVaultFile } from './vault-fixture.mjs';

const N = 10000;
const ROUNDS = 3;

const app = await launch({ prepare: writeVaultFile(benchDocument(benchItems(N))) });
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
