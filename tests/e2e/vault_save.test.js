// The vault save through the real app: what it writes opens again after a restart, the file
// (and its mirror copy) holds the envelope text exactly as sent, and a failed write reaches the
// user as a failure.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { launch, waitFor } from './harness.js';
import { decryptEnvelope, encryptEnvelope } from '../support/envelope.js';
import { pageBooted, typeMasterPassword, vaultOpen } from '../support/app-gate.js';

const DATA = 'Quillet-data';
const PASSWORD = 'Save-Path-Pass-2026';
const T = '2025-06-01T00:00:00.000Z';
const vaultFile = (dirs) => path.join(dirs.exeDir, DATA, 'vault_items.json');

// Enough records that the envelope is far past the bridge's long-text size.
const records = Array.from({ length: 400 }, (_, i) => ({
  id: `r${i}`, category: 'web', title: `条目 ${i} «引号» "q" \\ 🔐`, username: `u${i}@例子.com`, password: `密码-${i}`,
  url: `https://s${i}.example.com`, totpKey: '', notes: i % 5 ? '' : '备注 ✓', updatedAt: T,
}));
const startDoc = { format: 'quillet-vault', version: 1, updatedAt: T, items: records, identityPresets: [], extras: {} };

const prepareVault = (text) => (dirs) => {
  fs.mkdirSync(path.join(dirs.exeDir, DATA), { recursive: true, mode: 0o700 });
  fs.writeFileSync(path.join(dirs.exeDir, DATA, 'vault_items.json'), text);
};

async function openVault(app) {
  await pageBooted(app);
  await typeMasterPassword(app, PASSWORD);
  await app.execute("document.getElementById('desktopGateSubmit').click()");
  await vaultOpen(app);
  await app.executeAsync('const done = arguments[0]; waitForDesktopSaves().then(() => done(true));');
}

const inPage = (app, body, ...args) => app.executeAsync(`const done = arguments[arguments.length - 1];
  (async () => { ${body} })().then(done, (e) => done({ error: String(e && e.message || e) }));`, ...args);

test('a save writes what the app opens again, byte for byte as sent', { timeout: 240000 }, async () => {
  let saved;
  const app = await launch({ prepare: prepareVault(JSON.stringify(encryptEnvelope(startDoc, PASSWORD))) });
  try {
    await openVault(app);
    // The save resolves to the written path.
    const out = await inPage(app, `
      const item = vaultItems.find((r) => r.id === 'r7');
      item.title = '新标题 🗝️ «保存» "x" \\\\ end';
      return await persistDesktopVaultStrict();`);
    assert.equal(out, vaultFile(app.dirs));
    const doc = decryptEnvelope(JSON.parse(fs.readFileSync(vaultFile(app.dirs), 'utf8')), PASSWORD);
    assert.equal(doc.items.length, records.length);
    assert.equal(doc.items.find((r) => r.id === 'r7').title, '新标题 🗝️ «保存» "x" \\ end');
    assert.equal(doc.items.find((r) => r.id === 'r8').title, records[8].title);

    // The file holds exactly the UTF-8 of the text sent, non-ASCII and escapes included, and the
    // mirror copy gets the same bytes.
    const mirror = path.join(app.dirs.root, 'mirror-目录');
    const text = JSON.stringify({ note: '库 🔐 é "q" \\ \u2028', pad: 'x'.repeat(50000) });
    const answer = await inPage(app, "return await __QUILLET_SHELL__.invoke('save_local_vault_json', { dataJson: arguments[0], customPath: desktopDataDir || null, mirrorPath: arguments[1] });", text, mirror);
    assert.equal(answer, vaultFile(app.dirs));
    assert.deepEqual(fs.readFileSync(vaultFile(app.dirs)), Buffer.from(text, 'utf8'));
    assert.deepEqual(fs.readFileSync(path.join(mirror, 'vault_items.json')), Buffer.from(text, 'utf8'));

    // Put the real vault back through the normal save, then keep its folder for a restart.
    assert.equal(await inPage(app, 'return await persistDesktopVaultStrict();'), vaultFile(app.dirs));
    saved = path.join(app.dirs.root, '..', `${path.basename(app.dirs.root)}-exe`);
    fs.cpSync(app.dirs.exeDir, saved, { recursive: true });
  } finally {
    await app.close();
  }
  const again = await launch({ prepare: (dirs) => fs.cpSync(saved, dirs.exeDir, { recursive: true }) });
  try {
    await openVault(again);
    assert.equal(await again.execute("return vaultItems.find((r) => r.id === 'r7').title"), '新标题 🗝️ «保存» "x" \\ end');
    assert.equal(await again.execute('return vaultItems.length'), records.length);
  } finally {
    await again.close();
    fs.rmSync(saved, { recursive: true, force: true });
  }
});

test('a failed write is reported as a failure, not as a save', { timeout: 180000 }, async () => {
  const app = await launch({ prepare: prepareVault(JSON.stringify(encryptEnvelope(startDoc, PASSWORD))) });
  try {
    await openVault(app);
    // A vault file that cannot be replaced (a folder now stands in its place): the save fails
    // with the host's message on screen and the caller is told it failed.
    fs.rmSync(vaultFile(app.dirs));
    fs.mkdirSync(path.join(vaultFile(app.dirs), 'blocker'), { recursive: true });
    const result = await inPage(app, "vaultItems[0].title = 'unsaved'; return await persistVaultItemsToExeDir();");
    assert.equal(result, false);
    await waitFor(() => app.execute("return (document.getElementById('appToast')?.textContent || '').includes('保险库保存失败')"),
      { timeout: 10000, message: 'failure toast' });
    const toast = await app.execute("return document.getElementById('appToast').textContent");
    assert.match(toast, /写入本地存储文件失败/);
    assert.ok(fs.statSync(vaultFile(app.dirs)).isDirectory());
  } finally {
    await app.close();
  }
});
