// Unlock (submit → unlocked workspace drawn) and one save of a 10 000-item vault in the real app
// (WebKitGTK under Xvfb, real host files), each as a ratio to one raw PBKDF2-HMAC-SHA256
// derivation (600 000 iterations) through the same web view's WebCrypto in the same run.
// Targets: unlock ≤ 2×, save ≤ 1.5×.
import { launch, waitFor } from '../tests/e2e/harness.js';
import { pageRunner, KDF_PROBE } from './in-page.mjs';
import { PASSWORD, benchItems, benchDocument, writeVaultFile } from './vault-fixture.mjs';

const N = 10000;
const ROUNDS = Number(process.env.QUILLET_BENCH_ROUNDS) || 3;

// Runs in the page, unlocked: the stages of an unlock from the pending envelope and of a save,
// each timed alone (best of ROUNDS). The key derivation is timed inside decrypt/encrypt.
const STAGES = `
  const C = QuilletCore;
  const pass = arguments[0];
  const env = desktopPendingEnvelope;
  const best = {};
  const time = async (group, name, fn) => {
    const t0 = performance.now();
    const out = await fn();
    const ms = performance.now() - t0;
    best[group] ??= {};
    best[group][name] = Math.min(best[group][name] ?? Infinity, ms);
    return out;
  };
  const kdf = async (salt) => {
    const base = await crypto.subtle.importKey('raw', new TextEncoder().encode(pass), 'PBKDF2', false, ['deriveKey']);
    return crypto.subtle.deriveKey({ name: 'PBKDF2', hash: 'SHA-256', salt, iterations: 600000 }, base, { name: 'AES-GCM', length: 256 }, false, ['encrypt', 'decrypt']);
  };
  for (let r = 0; r < ${ROUNDS}; r++) {
    // A save derives the next save's key in the background, and WebKit runs one WebCrypto job
    // at a time: let it end, so the derivation timed below is one derivation alone.
    await new Promise((res) => setTimeout(res, 200));
    const ct = await time('unlock', 'base64 decode', () => C.base64ToBytes(env.ciphertext));
    const key = await time('unlock', 'PBKDF2', () => kdf(C.base64ToBytes(env.salt)));
    const plainBytes = await time('unlock', 'AES-GCM decrypt', async () => new Uint8Array(await crypto.subtle.decrypt({ name: 'AES-GCM', iv: C.base64ToBytes(env.iv) }, key, ct)));
    const text = await time('unlock', 'utf-8 decode', () => C.utf8Decode(plainBytes));
    const plain = await time('unlock', 'parse', () => JSON.parse(text));
    await time('unlock', 'normalise', () => C.readVaultDocument(plain));
    await time('unlock', 'apply to state', () => applyDesktopVaultDocument(plain, { deferAbsorb: true }));
    await time('unlock', 'draw + first frame', async () => {
      setAppMode('vault');
      await new Promise((res) => requestAnimationFrame(() => setTimeout(res, 0)));
    });
    // The draw split up: the views an unlock redraws, each alone, then the frame after them.
    await new Promise((res) => setTimeout(res, 20));
    await time('draw', 'setAppMode (all views, sync)', () => setAppMode('vault'));
    await time('draw', 'frame after it', () => new Promise((res) => requestAnimationFrame(() => { const ch = new MessageChannel(); ch.port1.onmessage = () => res(); ch.port2.postMessage(0); })));
    await new Promise((res) => setTimeout(res, 20));
    for (const name of ['updateVaultSwitcherUI', 'renderVaultTypeFilters', 'renderVaultList', 'renderDesktopOnboarding', 'renderDetailPane', 'getFilteredVaultItems']) {
      await time('draw', name, () => globalThis[name]());
    }
    // Other ways to turn the plaintext into text, for comparison.
    await time('decode variants', 'TextDecoder fatal', () => new TextDecoder('utf-8', { fatal: true }).decode(plainBytes));
    await time('decode variants', 'TextDecoder ignoreBOM', () => new TextDecoder('utf-8', { ignoreBOM: true }).decode(plainBytes));
    await time('decode variants', 'Blob.text()', () => new Blob([plainBytes]).text());
    await time('decode variants', 'Response.json()', () => new Response(plainBytes).json());
    await new Promise((res) => setTimeout(res, 20));
    const doc = await time('save', 'build document', () => buildDesktopVaultDocument());
    const json = await time('save', 'stringify', () => JSON.stringify(doc));
    const bytes = await time('save', 'utf-8 encode', () => C.utf8Encode(json));
    const salt = crypto.getRandomValues(new Uint8Array(16));
    const iv = crypto.getRandomValues(new Uint8Array(12));
    const k2 = await time('save', 'PBKDF2', () => kdf(salt));
    const sealed = await time('save', 'AES-GCM encrypt', async () => new Uint8Array(await crypto.subtle.encrypt({ name: 'AES-GCM', iv }, k2, bytes)));
    const b64 = await time('save', 'base64 encode', () => C.bytesToBase64(sealed));
    const envelope = { ...env, salt: C.bytesToBase64(salt), iv: C.bytesToBase64(iv), ciphertext: b64 };
    const payload = await time('save', 'envelope text', () => JSON.stringify(envelope));
    await time('save', 'bridge + host write', () => __QUILLET_SHELL__.invoke('save_local_vault_json', { dataJson: payload, customPath: desktopDataDir || null }));
    // The two halves of that: the same text through the bridge to a command that ignores it,
    // and a write of a tiny file through the same command into a scratch folder (its fsyncs).
    await time('save', '  of which bridge only', () => __QUILLET_SHELL__.invoke('get_local_storage_info', { ignored: payload }));
    await time('save', '  of which host write (tiny file)', () => __QUILLET_SHELL__.invoke('save_local_vault_json', { dataJson: '{}', customPath: (desktopDataDir || '.') + '/bench-scratch/' }));
    await time('save', 'whole save (persistDesktopVaultStrict)', () => persistDesktopVaultStrict());
  }
  best.nativeBase64 = typeof Uint8Array.prototype.toBase64 === 'function';
  best.nativeFromBase64 = typeof Uint8Array.fromBase64 === 'function';
  return best;
`;

const app = await launch({ prepare: writeVaultFile(benchDocument(benchItems(N))) });
const run = pageRunner(app);
try {
  await app.wd('POST', '/timeouts', { script: 600000 });
  const kdf = [];
  const unlock = [];
  const save = [];
  for (let r = 0; r < ROUNDS; r++) {
    await waitFor(() => app.execute('return window.__quilletBootDone === true && window.desktopStorageInitialized === true'), { timeout: 30000 });
    kdf.push(await run(KDF_PROBE));
    unlock.push(await run(`
      document.getElementById('desktopGateInput').value = arguments[0];
      // The first frame that shows the unlocked workspace with its rows: checked at every frame,
      // timed by a zero timer set in that frame, which runs once the frame is rendered and
      // before the timers that work deferred past the frame sets from its own frame callbacks
      // (this callback was registered a frame earlier, so it runs ahead of those).
      let firstFrame = null;
      const shown = () => desktopVaultUnlocked && document.getElementById('desktopVaultGate')?.classList.contains('hidden')
        && document.querySelector('#vaultList .vault-row');
      const watch = () => requestAnimationFrame(() => {
        if (!shown()) return watch();
        setTimeout(() => { firstFrame = performance.now() - t0; }, 0);
      });
      const t0 = performance.now();
      watch();
      await unlockDesktopVaultSubmit();
      await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
      const settled = performance.now() - t0;
      while (firstFrame === null) await new Promise((r) => setTimeout(r, 5));
      if (!desktopVaultUnlocked || vaultItems.length !== ${N}) throw new Error('unlock failed');
      // The unlock's own marks: key derivation with decrypt, decode and parse; the document
      // applied to the state; the views drawn (script only); then the frame.
      const at = (name) => performance.getEntriesByName(name, 'mark').pop()?.startTime ?? NaN;
      const parts = [at('unlock-start') - t0, at('unlock-decrypted') - at('unlock-start'),
        at('unlock-applied') - at('unlock-decrypted'), at('unlock-drawn') - at('unlock-applied'),
        firstFrame - (at('unlock-drawn') - t0)];
      return [settled, firstFrame, parts];`, PASSWORD));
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
  // Where the milliseconds go: each stage of one unlock and one save on its own, in the same web
  // view (best of ROUNDS), so a row above its target shows which part to look at.
  await waitFor(() => app.execute('return window.__quilletBootDone === true && window.desktopStorageInitialized === true'), { timeout: 30000 });
  await run(`document.getElementById('desktopGateInput').value = arguments[0]; await unlockDesktopVaultSubmit();
    await new Promise((r) => setTimeout(r, 50)); await waitForDesktopSaves();`, PASSWORD);
  const stages = await run(STAGES, PASSWORD);
  if (stages.error) throw new Error(stages.error);
  for (const v of [...kdf, ...unlock.map((u) => u[0]), ...unlock.map((u) => u[1]), ...save]) if (typeof v !== 'number') throw new Error(JSON.stringify(v));
  const min = (a) => Math.min(...a);
  const k = min(kdf);
  const settled = min(unlock.map((u) => u[0]));
  const first = min(unlock.map((u) => u[1]));
  console.log(`raw PBKDF2 (600000 iterations, WebCrypto in the app's web view): ${k.toFixed(0)} ms`);
  console.log(`unlock ${N} items → workspace: ${settled.toFixed(0)} ms = ${(settled / k).toFixed(2)}× KDF (target ≤ 2.0×)`);
  console.log(`unlock ${N} items → time to first frame: ${first.toFixed(0)} ms = ${(first / k).toFixed(2)}× KDF`);
  console.log(`  rounds (ms): KDF ${kdf.map((v) => v.toFixed(0)).join(' ')}; unlock ${unlock.map((u) => u[0].toFixed(0)).join(' ')}; first frame ${unlock.map((u) => u[1].toFixed(0)).join(' ')}`);
  // Where each round's time to first frame went, in the fresh page a real unlock runs in.
  console.log(`  first-frame rounds by part (ms: before the key, key + decrypt + decode + parse, apply to state, draw views, frame): ${unlock.map((u) => u[2].map((v) => (Number.isFinite(v) ? v.toFixed(0) : '?')).join('/')).join('  ')}`);
  console.log(`save ${N} items: ${min(save).toFixed(0)} ms = ${(min(save) / k).toFixed(2)}× KDF (target ≤ 1.5×)`);
  const line = (list) => Object.entries(list).map(([name, ms]) => `${name} ${ms.toFixed(1)}`).join(', ');
  console.log(`  unlock stages (ms): ${line(stages.unlock)}`);
  console.log(`  unlock draw parts (ms): ${line(stages.draw)}`);
  console.log(`  utf-8 decode variants (ms): ${line(stages['decode variants'])}`);
  console.log(`  save stages (ms): ${line(stages.save)}`);
  console.log(`  engine: native base64 ${stages.nativeBase64 ? 'yes' : 'no'} (toBase64), ${stages.nativeFromBase64 ? 'yes' : 'no'} (fromBase64)`);
} finally {
  await app.close();
}
