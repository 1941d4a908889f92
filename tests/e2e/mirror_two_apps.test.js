// Two copies of the real app running at once on one cloud-drive mirror folder: edits made on both
// before either reads the other's back end up in both vaults and in the mirror, and a copy
// written under another master password is left as it is.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { launch, waitFor } from './harness.js';
import { decryptEnvelope, encryptEnvelope } from '../support/envelope.js';
import { pageBooted, typeMasterPassword, vaultOpen, keepUnlocked, pageAwait } from '../support/app-gate.js';

const MASTER = 'Two-apps-master-2027';

async function unlockedApp() {
  const app = await launch();
  try {
    await pageBooted(app);
    await typeMasterPassword(app, MASTER);
    await app.execute("document.getElementById('desktopGateSubmit').click()");
    await vaultOpen(app);
    await keepUnlocked(app);
    return app;
  } catch (e) {
    await app.close();
    throw e;
  }
}

// The mirror folder in effect with automatic mirroring, as the folder field sets it.
const useMirror = (app, dir) => app.execute(`openSyncSettingsModal('cloud_drive');
  const f = document.getElementById('mirrorPathInput'); f.value = arguments[0]; f.dispatchEvent(new Event('change', { bubbles: true }));
  closeSyncSettingsModal(); return true`, dir);
const addItem = (app, item) => pageAwait(app, `(vaultItems = [${JSON.stringify(item)}, ...vaultItems], persistDesktopVaultStrict())`);
const titles = (app) => app.execute('return vaultItems.filter((i) => !i.isDeleted).map((i) => i.title).sort()');
const item = (id, title) => ({ id, type: 'login', title, vault: 'personal', isFavorite: false, updatedAt: '2027-01-01 10:00', fields: { username: id, password: `p-${id}` }, notes: '' });

test('two running apps on one mirror folder: both sides\' edits reach both vaults and the mirror; a foreign copy is left alone', { timeout: 600000 }, async () => {
  const shared = fs.mkdtempSync(path.join(os.tmpdir(), 'Dropbox-'));
  const mirrorDir = path.join(shared, 'QuilletSync');
  const mirrorFile = path.join(mirrorDir, 'vault_items.json');
  const mirrorTitles = () => decryptEnvelope(JSON.parse(fs.readFileSync(mirrorFile, 'utf8')), MASTER).items.filter((r) => !r.tombstone).map((r) => r.title).sort();
  let a;
  let b;
  try {
    a = await unlockedApp();
    b = await unlockedApp();
    await useMirror(a, mirrorDir);
    await addItem(a, item('from_a0', 'A first'));
    assert.deepEqual(mirrorTitles(), ['A first']);
    await useMirror(b, mirrorDir);
    // B takes A's copy in without anyone reading it back by hand.
    await waitFor(async () => JSON.stringify(await titles(b)) === JSON.stringify(['A first']), { timeout: 60000, message: 'B merged A\'s copy' });

    // Both edit before either reads the other's change back.
    await Promise.all([addItem(a, item('from_a1', 'A second')), addItem(b, item('from_b1', 'B first'))]);
    const all = ['A first', 'A second', 'B first'];
    for (const [name, app] of [['A', a], ['B', b]]) {
      await waitFor(async () => JSON.stringify(await titles(app)) === JSON.stringify(all), { timeout: 90000, message: `${name} holds both sides' edits` });
    }
    await waitFor(() => JSON.stringify(mirrorTitles()) === JSON.stringify(all), { timeout: 90000, message: 'the mirror holds both sides\' edits' });

    // A copy written under another master password (a third computer): nobody merges or
    // overwrites it, not even with saves on both sides.
    const foreign = JSON.stringify(encryptEnvelope({ format: 'quillet-vault', version: 1, updatedAt: new Date().toISOString(), identityPresets: [], extras: {},
      items: [{ id: 'from_c', category: 'web', title: 'C', username: 'c', password: 'pc', url: '', totpKey: '', notes: '', updatedAt: new Date().toISOString() }] }, 'Another-master-2027'));
    fs.writeFileSync(mirrorFile, foreign);
    for (const app of [a, b]) {
      await waitFor(() => app.execute("return !!document.getElementById('syncFailMark')"), { timeout: 60000, message: 'foreign copy marked' });
    }
    await addItem(a, item('from_a2', 'A third'));
    await addItem(b, item('from_b2', 'B second'));
    assert.equal(fs.readFileSync(mirrorFile, 'utf8'), foreign);
    assert.ok(!(await titles(a)).includes('C'));
    assert.ok(!(await titles(b)).includes('C'));
  } finally {
    if (a) await a.close();
    if (b) await b.close();
    fs.rmSync(shared, { recursive: true, force: true });
  }
});

test('two running apps on one mirror folder: a change on either is shown on the other with no click; a locked one takes it in at the unlock', { timeout: 600000 }, async (t) => {
  const shared = fs.mkdtempSync(path.join(os.tmpdir(), 'Dropbox-'));
  const mirrorDir = path.join(shared, 'QuilletSync');
  let a;
  let b;
  try {
    a = await unlockedApp();
    b = await unlockedApp();
    await useMirror(a, mirrorDir);
    await addItem(a, item('start', 'Start'));
    await useMirror(b, mirrorDir);
    await waitFor(async () => (await titles(b)).includes('Start'), { timeout: 60000, message: 'B took in A\'s copy' });
    const shows = (app, title) => waitFor(async () => (await titles(app)).includes(title), { timeout: 60000, interval: 50, message: `${title} shown` });
    // Alternating sides; each change is waited for on the other app only, nothing clicked there.
    const times = [];
    for (let i = 0; i < 10; i++) {
      const [from, to] = i % 2 === 0 ? [a, b] : [b, a];
      const t0 = Date.now();
      await addItem(from, item(`m${i}`, `Mirror ${i}`));
      await shows(to, `Mirror ${i}`);
      times.push(Date.now() - t0);
    }
    const sorted = [...times].sort((x, y) => x - y);
    t.diagnostic(`mirror: a change shown on the other app after p50 ${sorted[5]} ms, worst ${sorted.at(-1)} ms over 10 changes`);

    await b.execute('lockDesktopVaultNow()');
    await addItem(a, item('locked', 'While B was locked'));
    await typeMasterPassword(b, MASTER);
    await b.execute("document.getElementById('desktopGateSubmit').click()");
    await vaultOpen(b);
    await shows(b, 'While B was locked');
  } finally {
    if (a) await a.close();
    if (b) await b.close();
    fs.rmSync(shared, { recursive: true, force: true });
  }
});
