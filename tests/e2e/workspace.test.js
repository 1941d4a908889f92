// The vault workspace through the real app, driven the way a user drives it: WebDriver clicks
// and keystrokes create a login with a 2FA secret in the editor; the detail pane's copy button
// puts the password on the X clipboard, which is emptied 30 seconds later; the live code
// matches oathtool's for the same secret.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import crypto from 'node:crypto';
import { launch, waitFor, run, sleep } from './harness.js';
import { vaultOpen } from '../support/app-gate.js';

const ITEM_PASSWORD = 'Wk$p4ce-E2E_clip!9';

// A fresh base32 secret per run, so a code can only match if it was really computed from it.
function base32Secret(bytes = 20) {
  const alphabet = 'ABCDEFGHIJKLMNOPQRSTUVWXYZ234567';
  let bits = '';
  for (const b of crypto.randomBytes(bytes)) bits += b.toString(2).padStart(8, '0');
  return bits.match(/.{5}/g).map((c) => alphabet[parseInt(c, 2)]).join('');
}

const click = (app, css) => app.clickElement(css);
const typeInto = (app, css, text) => app.typeInto(css, text);
const visible = (app, css) => app.execute('const el = document.querySelector(arguments[0]); return !!el && el.getClientRects().length > 0;', css);

const clipboard = async (app) => (await run('xclip', ['-selection', 'clipboard', '-o'], { env: app.env })).stdout;
const oathtool = async (secret, atMs) =>
  (await run('oathtool', ['--totp', '-b', `--now=@${Math.floor(atMs / 1000)}`, secret])).stdout.trim();

test('login with 2FA made in the editor: copied password leaves the X clipboard after 30 s; code equals oathtool', { timeout: 240000 }, async () => {
  const secret = base32Secret();
  const app = await launch();
  try {
    // A new vault with the proposed pass phrase, through the lock gate.
    await waitFor(() => app.execute("return window.__quilletBootDone === true && window.desktopStorageInitialized === true && document.getElementById('desktopVaultGate').dataset.gateMode === 'setup'"),
      { timeout: 30000, message: 'set-up gate' });
    await click(app, '#desktopGateSubmit');
    await vaultOpen(app);

    // New item → login type → fields typed → 2FA switched on → secret typed → save.
    await click(app, '#vaultListToolbar [data-action="openNewItemModal"]');
    await waitFor(() => visible(app, '#item-editor-modal #newItemTitle'), { message: 'editor open' });
    // Through another type and back, so the selector really drives which inputs exist.
    await click(app, '#newItemType option[value="secure-note"]');
    await waitFor(async () => !(await visible(app, '#dynField_password')), { message: 'note fields' });
    await click(app, '#newItemType option[value="login"]');
    await waitFor(() => visible(app, '#dynField_password'), { message: 'login fields' });
    await typeInto(app, '#newItemTitle', 'E2E Workspace Login');
    await typeInto(app, '#dynField_url', 'https://workspace.example.com/login');
    await typeInto(app, '#dynField_username', 'e2e-user@example.com');
    await typeInto(app, '#dynField_password', ITEM_PASSWORD);
    assert.equal(await visible(app, '#dynField_totp'), false, 'secret input hidden while 2FA is off');
    await click(app, '#modalTotpSwitch');
    await waitFor(() => visible(app, '#dynField_totp'), { message: 'secret input shown' });
    await typeInto(app, '#dynField_totp', secret);
    await click(app, '#newItemSaveBtn');
    await waitFor(async () => !(await visible(app, '#item-editor-modal #newItemTitle')), { message: 'editor closed' });

    const saved = await app.execute("return vaultItems.find((i) => i.title === 'E2E Workspace Login') || null");
    assert.ok(saved, 'item saved');
    assert.equal(saved.type, 'login');
    assert.deepEqual(
      { password: saved.fields.password, username: saved.fields.username, totp: saved.fields.totp, totpDisabled: saved.totpDisabled },
      { password: ITEM_PASSWORD, username: 'e2e-user@example.com', totp: secret, totpDisabled: false });
    await waitFor(() => app.execute("return document.querySelector('#vaultDetailPane [data-detail-item-id]')?.dataset.detailItemId === arguments[0]", saved.id),
      { message: 'detail pane shows the new item' });

    // The code the pane shows, against oathtool at the times around the read (the widget
    // refreshes every second, so the code may come from the window just before).
    const code = await waitFor(async () => {
      const t0 = Date.now() - 1500;
      const text = await app.execute("return document.getElementById('detail-totp-code')?.textContent || ''");
      const t1 = Date.now();
      return /^\d{3} \d{3}$/.test(text) ? { shown: text.replace(' ', ''), t0, t1 } : null;
    }, { message: 'TOTP code shown' });
    const expected = new Set([await oathtool(secret, code.t0), await oathtool(secret, code.t1)]);
    assert.ok(expected.has(code.shown), `shown ${code.shown}, oathtool ${[...expected].join(' / ')}`);

    // Copy the password from the detail pane; it stays on the clipboard until the wipe.
    const copyButton = '#vaultDetailPane [data-detail-section="quick-copy"] [data-part="password"]';
    assert.match(await app.execute('return document.querySelector(arguments[0]).textContent', copyButton), /🔑 复制密码/);
    await click(app, copyButton);
    const copiedAt = Date.now();
    await waitFor(async () => (await clipboard(app)) === ITEM_PASSWORD, { message: 'password on the X clipboard' });
    let wipedAt = 0;
    while (Date.now() - copiedAt < 40000) {
      const now = await clipboard(app);
      if (now === '') { wipedAt = Date.now(); break; }
      assert.equal(now, ITEM_PASSWORD, 'clipboard holds the password until the wipe');
      await sleep(500);
    }
    assert.ok(wipedAt, 'clipboard emptied');
    const after = wipedAt - copiedAt;
    assert.ok(after >= 29000 && after <= 34000, `emptied ${after} ms after the copy`);
    assert.equal(await visible(app, '#clipboardCountdownBar'), false, 'countdown bar hidden after the wipe');
  } finally {
    await app.close();
  }
});
