// One two-way sync of a 10 000-item vault that finds one change made on another computer, in
// the real app (WebKitGTK under Xvfb, real host files) against our real sync server (SQLite on
// loopback): from the request to the merged vault applied and saved, as a ratio to one raw
// PBKDF2-HMAC-SHA256 derivation (600 000 iterations) in the same web view in the same run.
import { launch, waitFor } from '../tests/e2e/harness.js';
import { pageRunner, KDF_PROBE } from './in-page.mjs';
import { encryptEnvelope, decryptEnvelope } from '../tests/support/envelope.js';
import { PASSWORD, benchItems, benchDocument, writeVaultFile } from './vault-fixture.mjs';
import { startSyncServer, createAccount, adoptSessionScript, call } from '../tests/support/cloud.js';

const N = 10000;
const ROUNDS = 3;
const doc = benchDocument(benchItems(N));

const server = await startSyncServer();
const account = await createAccount(server.base);
const app = await launch({ prepare: writeVaultFile(doc) });
const run = pageRunner(app);

// Another computer edits one item in the server's copy.
async function remoteChange(round) {
  const r = await call(server.base, 'GET', '/api/v1/vault/backup', { token: account.token });
  const remote = decryptEnvelope(r.body.data.encryptedBlob, PASSWORD);
  const it = remote.items[round * 97];
  it.title = `${it.title} (B ${round})`;
  it.updatedAt = new Date(Date.now() + 1000).toISOString();
  const put = await call(server.base, 'POST', '/api/v1/vault/backup', { token: account.token,
    body: { encryptedBlob: encryptEnvelope(remote, PASSWORD), itemCount: remote.items.length, identityCount: 0, baseSha256: r.body.data.payloadSha256 } });
  if (put.status !== 200) throw new Error(`remote change refused: ${put.status}`);
  return it.id;
}

try {
  await app.wd('POST', '/timeouts', { script: 600000 });
  await waitFor(() => app.execute('return window.__quilletBootDone === true && window.desktopStorageInitialized === true'), { timeout: 60000 });
  const unlocked = await run(`
    document.getElementById('desktopGateInput').value = arguments[0];
    await unlockDesktopVaultSubmit();
    await new Promise((r) => setTimeout(r, 50));
    await waitForDesktopSaves();
    toggleDesktopAutoCloudSync(false);
    return desktopVaultUnlocked && vaultItems.length;`, PASSWORD);
  if (unlocked !== N) throw new Error(`unlock: ${JSON.stringify(unlocked)}`);
  await app.execute(adoptSessionScript, server.base, account.token, account.username);
  // The first sync uploads the vault; every timed one after it finds one remote change.
  const first = await run('return desktopCloudSync("merge", { silent: true });');
  if (first !== true) throw new Error('first sync failed');
  const kdf = [];
  const sync = [];
  for (let r = 0; r < ROUNDS; r++) {
    kdf.push(await run(KDF_PROBE));
    const id = await remoteChange(r + 1);
    sync.push(await run(`
      await waitForDesktopSaves();
      const t0 = performance.now();
      const ok = await desktopCloudSync('merge', { silent: true });
      const ms = performance.now() - t0;
      const it = vaultItems.find((i) => i.id === arguments[0]);
      if (!ok || !it || !it.title.includes('(B ')) throw new Error('remote change not applied');
      return ms;`, id));
  }
  for (const v of [...kdf, ...sync]) if (typeof v !== 'number') throw new Error(JSON.stringify(v));
  const min = (a) => Math.min(...a);
  const k = min(kdf);
  console.log(`raw PBKDF2 (600000 iterations, WebCrypto in the app's web view): ${k.toFixed(0)} ms`);
  console.log(`two-way sync, ${N} items, one remote change, request → applied and saved: ${min(sync).toFixed(0)} ms = ${(min(sync) / k).toFixed(2)}× KDF`);
} finally {
  await app.close();
  await server.stop();
}
