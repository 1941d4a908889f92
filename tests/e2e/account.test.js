// Signing up on a self-hosted sync server in the real app: the header names the account, a
// restart keeps the login (the host's session file), logging out empties it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { launch, waitFor } from './harness.js';
import { pageBooted } from '../support/app-gate.js';
import { startSyncServer } from '../support/cloud.js';
import { registerInApp, loginInApp } from '../support/account-ui.js';

const headerName = (app) => app.execute("return document.getElementById('headerAccountName')?.textContent || ''");
const storedSession = async (app) => {
  const r = await app.invoke('load_client_session_json', {});
  assert.ok(r.ok, r.error);
  return typeof r.value === 'string' ? JSON.parse(r.value) : r.value;
};

test('register on a self-hosted server, stay logged in across a restart, log out', { timeout: 240000 }, async () => {
  const server = await startSyncServer();
  let app = await launch();
  const dirs = app.dirs;
  // The restart reuses the folders; this test removes them at the end.
  app.ownsDirs = false;
  try {
    await pageBooted(app);
    const user = { base: server.base, email: `e2e${process.pid}@example.org`, username: `e2e${process.pid}`, password: 'account pass 9' };
    // A refused login shows the server's message (the helper throws with it).
    await assert.rejects(loginInApp(app, { base: server.base, account: user.username, password: 'nope nope' }), /❌ 账号或密码不正确/);
    const s = await registerInApp(app, user);
    assert.equal(s.username, user.username);
    assert.equal(s.base, server.base);
    await waitFor(async () => (await headerName(app)) === user.username, { message: 'header name' });
    assert.equal(await app.execute('return getEffectiveSyncMode()'), 'self_hosted');
    const file = await storedSession(app);
    assert.equal(file.cloud.token, s.token);
    assert.equal(file.syncMode, 'self_hosted');

    await app.closeWindow();
    await app.close();
    app = await launch({ dirs });
    await pageBooted(app);
    await waitFor(async () => (await headerName(app)) === user.username, { message: 'header name after restart' });
    assert.equal(await app.execute('return getDesktopCloudSession().token'), s.token);
    assert.equal(await app.execute('return getEffectiveSyncMode()'), 'self_hosted');

    // Logging out through the menu and its confirmation.
    await app.execute("document.getElementById('btnAccount').click(); return true");
    await app.execute("document.querySelector('#desktopAccountMenu [data-action=\"accountMenuLogout\"]').click(); return true");
    await waitFor(() => app.execute("return !document.getElementById('appConfirmModal').classList.contains('hidden')"), { message: 'logout confirmation' });
    await app.execute("document.getElementById('appConfirmOkBtn').click(); return true");
    await waitFor(async () => (await headerName(app)) === '登录 / 注册', { message: 'logged out header' });
    const after = await storedSession(app);
    assert.equal(after.cloud.token, '');
    assert.equal(after.syncMode, 'pure_local');
    assert.deepEqual(after.savedAccounts.map((e) => [e.username, e.token]), [[user.username, '']]);

    // The remembered account logs in again with its password.
    const again = await loginInApp(app, { account: user.email, password: user.password });
    assert.equal(again.username, user.username);
  } finally {
    await app.close();
    await server.stop();
    if (!process.env.QUILLET_E2E_KEEP) fs.rmSync(dirs.root, { recursive: true, force: true });
  }
});
