// The vault workspace through the real app: a login with a TOTP secret created in the editor,
// its password copied to the X clipboard and wiped 30 seconds later, and the live code checked
// against oathtool.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { launch, waitFor, run, sleep } from './harness.js';

const PASSWORD = 'Workspace-E2E-Master-2026';
const SECRET = 'JBSWY3DPEHPK3PXP';
const ITEM_PASSWORD = 'Cl1pboard!Secret#42';

function encryptEnvelope(value, password) {
  const salt = crypto.randomBytes(16);
  const iv = crypto.randomBytes(12);
  const key = crypto.pbkdf2Sync(password, salt, 600000, 32, 'sha256');
  const cipher = crypto.createCipheriv('aes-256-gcm', key, iv);
  const ct = Buffer.concat([cipher.update(JSON.stringify(value), 'utf8'), cipher.final(), cipher.getAuthTag()]);
  return { format: 'quillet-envelope', version: 1, kdf: 'PBKDF2-HMAC-SHA256', iterations: 600000, cipher: 'AES-256-GCM',
    salt: salt.toString('base64'), iv: iv.toString('base64'), ciphertext: ct.toString('base64') };
}

const emptyVault = { format: 'quillet-vault', version: 1, updatedAt: new Date().toISOString(), items: [], identityPresets: [], extras: {} };

// Sets an input's value the way typing does (the page listens for input events).
const type = (app, selector, value) => app.execute(`const el = document.querySelector(arguments[0]);
  el.focus(); el.value = arguments[1]; el.dispatchEvent(new Event('input', { bubbles: true })); return true;`, selector, value);
const click = (app, selector) => app.execute('document.querySelector(arguments[0]).click(); return true;', selector);
const clipboard = async (app) => (await run('xclip', ['-selection', 'clipboard', '-o'], { env: app.env })).stdout;

test('editor → copy password → X clipboard wiped after 30 s; live code equals oathtool', { timeout: 240000 }, async () => {
  const app = await launch({
    prepare: (dirs) => {
      fs.mkdirSync(path.join(dirs.exeDir, 'Quillet-data'), { recursive: true });
      fs.writeFileSync(path.join(dirs.exeDir, 'Quillet-data', 'vault_items.json'), JSON.stringify(encryptEnvelope(emptyVault, PASSWORD)));
    },
  });
  try {
    await waitFor(() => app.execute('return window.desktopStorageInitialized === true'), { timeout: 60000, message: 'storage read' });
    await type(app, '#desktopGateInput', PASSWORD);
    await click(app, '#desktopGateSubmit');
    await waitFor(() => app.execute('return window.desktopVaultUnlocked === true'), { timeout: 60000, message: 'unlock' });

    await click(app, '#vaultListToolbar [data-action="openNewItemModal"]');
    await waitFor(() => app.execute("return !document.getElementById('item-editor-modal').classList.contains('hidden')"), { message: 'editor' });
    await type(app, '#newItemTitle', 'E2E Login');
    await type(app, '#dynField_url', 'login.example.com');
    await type(app, '#dynField_username', 'e2e@example.com');
    await type(app, '#dynField_password', ITEM_PASSWORD);
    await click(app, '#modalTotpSwitch');
    await type(app, '#dynField_totp', SECRET.toLowerCase());
    await click(app, '#newItemSaveBtn');
    const saved = await waitFor(() => app.execute('return vaultItems.find((i) => i.title === "E2E Login") || null'), { message: 'saved item' });
    assert.equal(saved.fields.password, ITEM_PASSWORD);
    assert.equal(saved.fields.totp, SECRET.toLowerCase());
    assert.equal(saved.totpDisabled, false);
    assert.equal(await app.execute('return selectedItemId'), saved.id);

    // The live code of the detail pane against oathtool, away from a 30-second boundary.
    await waitFor(async () => (await app.execute("return document.getElementById('detail-totp-code')?.textContent || ''")).match(/^\d{3} \d{3}$/), { message: 'TOTP code' });
    for (;;) {
      const remaining = Number((await app.execute("return document.getElementById('detail-totp-remaining').textContent")).replace('s', ''));
      if (remaining > 3) break;
      await sleep(1000);
    }
    await app.execute('return refreshActiveDetailTotp().then(() => true)');
    const shown = (await app.execute("return document.getElementById('detail-totp-code').textContent")).replace(' ', '');
    const oath = (await run('oathtool', ['--totp', '-b', SECRET])).stdout.trim();
    assert.equal(shown, oath);

    await click(app, '#vaultDetailPane [data-detail-section="quick-copy"] [data-part="password"]');
    const copiedAt = Date.now();
    await waitFor(async () => (await clipboard(app)) === ITEM_PASSWORD, { message: 'password on the X clipboard' });
    assert.ok(await app.execute("return !document.getElementById('clipboardCountdownBar').classList.contains('hidden')"));
    await sleep(Math.max(0, copiedAt + 25000 - Date.now()));
    assert.equal(await clipboard(app), ITEM_PASSWORD, 'still there before 30 s');
    await waitFor(async () => (await clipboard(app)) === '', { timeout: 15000, message: 'clipboard wiped' });
    assert.ok(Date.now() - copiedAt >= 29000, 'wiped no earlier than 30 s');
  } finally {
    await app.close();
  }
});
