// An idle lock while the item editor shows a password, in the real app: the lock screen is the
// topmost thing on screen, nothing of the editor stays in the page, a save from it is refused,
// the vault file is not written, and no success message appears.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { launch, waitFor } from './harness.js';
import { decryptEnvelope } from '../support/envelope.js';
import { pageBooted, vaultOpen } from '../support/app-gate.js';
import { recordToastsScript } from '../support/toasts.js';

const SECRET = 'Edit0r-Secret-On-Screen';
const vaultFile = (dirs) => path.join(dirs.exeDir, 'Quillet-data', 'vault_items.json');

test('idle lock with the editor open: gate on top, nothing secret left, nothing written, no false toast', { timeout: 240000 }, async () => {
  const app = await launch();
  try {
    await pageBooted(app);
    const phrase = await app.execute("return document.getElementById('desktopGateInput').value");
    await app.execute("document.getElementById('desktopGateSubmit').click()");
    await vaultOpen(app);
    await app.execute(`(${recordToastsScript.toString()})();`);
    // One saved item, then its editor open with the password shown and a changed title typed.
    await app.executeAsync(`const done = arguments[arguments.length - 1];
      vaultItems = [{ id: 'item-1', type: 'login', title: 'Mail', vault: '', updatedAt: '2026-01-01 10:00',
        fields: { username: 'alice', password: arguments[0], url: 'https://mail.example' }, customFields: [], tags: [], notes: '' }];
      persistDesktopVaultStrict().then(() => { renderVaultWorkspace(); done(true); }, (e) => done(String(e)));`, SECRET);
    const before = fs.readFileSync(vaultFile(app.dirs), 'utf8');
    await app.execute("openEditItemModal('item-1'); document.getElementById('newItemTitle').value = 'Changed while open';");
    assert.equal(await app.execute(`return [...document.querySelectorAll('#item-editor-modal input')].some((i) => i.value === arguments[0])`, SECRET), true);

    // A very short idle delay, then no input at all.
    await app.execute('window.__toasts = []; getDesktopClientPrefs().autoLockMinutes = 0.05; resetDesktopIdleTimer();');
    await waitFor(() => app.execute('return window.desktopVaultUnlocked === false'), { timeout: 30000, message: 'idle lock' });

    const seen = await app.execute(`
      const gate = document.getElementById('desktopVaultGate');
      const r = gate.getBoundingClientRect();
      const points = [[0.5, 0.5], [0.2, 0.3], [0.8, 0.7]].map(([x, y]) => document.elementFromPoint(r.left + r.width * x, r.top + r.height * y));
      const copy = document.body.cloneNode(true);
      copy.querySelector('#desktopVaultGate')?.remove();
      const values = [...document.querySelectorAll('input, textarea')].filter((i) => !gate.contains(i)).map((i) => i.value);
      return {
        gateShown: !gate.classList.contains('hidden'),
        onTop: points.every((el) => el && gate.contains(el)),
        editorHidden: document.getElementById('item-editor-modal').classList.contains('hidden'),
        secretInMarkup: copy.innerHTML.includes(arguments[0]),
        secretInInputs: values.includes(arguments[0]),
      };`, SECRET);
    assert.deepEqual(seen, { gateShown: true, onTop: true, editorHidden: true, secretInMarkup: false, secretInInputs: false });

    // Save from the former editor: refused, nothing in the vault, the file untouched, no "✅".
    assert.equal(await app.executeAsync('const done = arguments[arguments.length - 1]; Promise.resolve(saveNewItemSubmit()).then((v) => done(v === null ? "null" : String(v)));'), 'null');
    await new Promise((r) => setTimeout(r, 1500));
    assert.equal(await app.execute('return vaultItems.length'), 0);
    assert.equal(fs.readFileSync(vaultFile(app.dirs), 'utf8'), before);
    const toasts = await app.execute('return window.__toasts');
    assert.deepEqual(toasts.filter((t) => t.startsWith('✅')), []);

    // The stored vault still holds the item as saved before the lock.
    const doc = decryptEnvelope(JSON.parse(before), phrase);
    assert.deepEqual(doc.items.filter((r) => !r.tombstone).map((r) => r.title), ['Mail']);
  } finally {
    await app.close();
  }
});
