// Two real app instances (own program folders and homes) and our real sync server (SQLite, on
// loopback): an account signed in on both, edits travelling both ways, a delete against a later
// edit, concurrent saves, push and pull overwrite, a server that goes away mid-sync and comes
// back, a master password changed on one computer, and tokens revoked by the administrator.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { spawnSync } from 'node:child_process';
import { launch, waitFor, sleep } from './harness.js';
import { pageBooted, typeMasterPassword, vaultOpen, keepUnlocked } from '../support/app-gate.js';
import { recordToastsScript } from '../support/toasts.js';
import { decryptEnvelope } from '../support/envelope.js';
import { startSyncServer, call } from '../support/cloud.js';
import { registerInApp, loginInApp } from '../support/account-ui.js';
import { BIN, sqliteStorage, tempDir, freePort } from '../../server/test/harness.mjs';

const P = 'shared master pass 2024';
const vaultFile = (app) => path.join(app.dirs.exeDir, 'Quillet-data', 'vault_items.json');

// Runs `expr` (an expression, may be a promise) in the page; → its value, or throws its error.
async function run(app, expr, ...args) {
  const r = await app.executeAsync(`const done = arguments[arguments.length - 1];
    Promise.resolve().then(() => (${expr})).then((v) => done({ ok: true, v: v === undefined ? null : v }),
      (e) => done({ ok: false, e: String((e && e.message) || e) }));`, ...args);
  if (!r.ok) throw new Error(r.e);
  return r.v;
}

const toasts = (app) => app.execute('return window.__toasts.slice()');
const lastToast = (app) => app.execute("return document.getElementById('appToast')?.textContent || ''");
const titles = (app) => app.execute('return vaultItems.filter((i) => !i.isDeleted).map((i) => i.title).sort()');
const fingerprintOf = (app) => run(app, 'QuilletCore.fingerprint(buildDesktopVaultDocument())');
const sync = (app, mode = 'merge', opts = {}) => run(app, 'desktopCloudSync(arguments[0], arguments[1])', mode, opts);

function item(id, title) {
  return { id, type: 'login', title, vault: 'personal', isFavorite: false, updatedAt: '2026-01-01 10:00',
    fields: { username: `${id}@example.org`, password: `pw-${id}` }, customFields: [], tags: [], notes: '', passwordHistory: [] };
}
const addItem = (app, it) => run(app, 'Promise.resolve(vaultItems.push(arguments[0])).then(() => persistVaultItemsToExeDir())', it);
const editItem = (app, id, title) => run(app, "(() => { const it = vaultItems.find((i) => i.id === arguments[0]); it.title = arguments[1]; it.updatedAt = '2026-06-01 10:00'; return persistVaultItemsToExeDir(); })()", id, title);
const deleteForGood = (app, id) => run(app, '(() => { vaultItems = vaultItems.filter((i) => i.id !== arguments[0]); addDesktopTombstone(arguments[0]); return persistVaultItemsToExeDir(); })()', id);

async function serverDoc(base, token, password) {
  const r = await call(base, 'GET', '/api/v1/vault/backup', { token });
  assert.equal(r.status, 200, r.text);
  return { sha: r.body.data.payloadSha256, doc: r.body.data.hasBackup ? decryptEnvelope(r.body.data.encryptedBlob, password) : null };
}
const liveTitles = (doc) => doc.items.filter((r) => !r.tombstone).map((r) => r.title).sort();

async function answerPrompt(app, value) {
  await waitFor(() => app.execute("return !document.getElementById('appPromptModal').classList.contains('hidden')"), { message: 'prompt' });
  await app.execute("document.getElementById('appPromptInput').value = arguments[0]; document.getElementById('appPromptOkBtn').click();", value);
  await sleep(100);
}
const confirmShown = (app) => waitFor(() => app.execute("return !document.getElementById('appConfirmModal').classList.contains('hidden') && document.getElementById('appConfirmTitle').textContent"), { message: 'confirmation', timeout: 30000 });

// An overwrite from the sync dialog's card: asks first, then ends with a toast; returns that toast.
async function overwriteFromCard(app, direction, question, donePrefix) {
  await run(app, 'openSyncSettingsModal()');
  await app.execute('document.querySelector(`[data-sync-direction="${arguments[0]}"]`).click()', direction);
  assert.match(await confirmShown(app), question);
  await app.execute("document.getElementById('appConfirmOkBtn').click()");
  await waitFor(async () => (await lastToast(app)).startsWith(donePrefix), { timeout: 30000, message: direction });
  return lastToast(app);
}

function findFiles(dir, re) {
  const out = [];
  for (const e of fs.readdirSync(dir, { withFileTypes: true })) {
    const p = path.join(dir, e.name);
    if (e.isDirectory()) out.push(...findFiles(p, re));
    else if (re.test(e.name)) out.push(p);
  }
  return out;
}

test('two computers on one account: merge both ways, overwrite both ways, outages, password change and revoked tokens', { timeout: 600000 }, async () => {
  const dataDir = tempDir();
  const storage = sqliteStorage(dataDir);
  const port = await freePort();
  let server = await startSyncServer({ storage, args: ['--listen', `127.0.0.1:${port}`] });
  const base = server.base;
  const [A, B] = await Promise.all([launch(), launch()]);
  try {
    await Promise.all([pageBooted(A), pageBooted(B)]);
    for (const app of [A, B]) await app.execute(`(${recordToastsScript})()`);
    // A sets up its vault, registers through its account dialog and uploads.
    await typeMasterPassword(A, P);
    await A.execute("document.getElementById('desktopGateSubmit').click()");
    await vaultOpen(A);
    await keepUnlocked(A);
    await addItem(A, item('a1', 'A one'));
    const account = { username: `sync${process.pid}`, password: 'account pass 1' };
    account.token = (await registerInApp(A, { base, email: `${account.username}@example.org`, username: account.username, password: account.password })).token;
    // The sign-in starts a merge of its own; wait for it before the explicit one.
    await waitFor(async () => !(await A.execute('return desktopCloudSyncRunning')), { timeout: 60000, message: 'post-login sync' });
    assert.equal(await sync(A), true);
    assert.deepEqual(liveTitles((await serverDoc(base, account.token, P)).doc), ['A one']);

    // B has no vault: once signed in, its lock screen opens the account's backup.
    const tokenB = (await loginInApp(B, { base, account: account.username, password: account.password })).token;
    await run(B, 'refreshDesktopRemoteMeta(false).then(() => showDesktopGate())');
    assert.equal(await B.execute("return document.getElementById('desktopVaultGate').dataset.gateMode"), 'cloud_unlock');
    await typeMasterPassword(B, P);
    await B.execute("document.getElementById('desktopGateSubmit').click()");
    await vaultOpen(B);
    await keepUnlocked(B);
    assert.deepEqual(await titles(B), ['A one']);
    assert.equal(decryptEnvelope(JSON.parse(fs.readFileSync(vaultFile(B), 'utf8')), P).items.length, 1);

    // An edit on B reaches the server by itself (automatic sync after the save) and then A.
    await addItem(B, item('b1', 'B one'));
    await waitFor(async () => liveTitles((await serverDoc(base, tokenB, P)).doc).includes('B one'), { timeout: 20000, message: 'automatic upload from B' });
    // A is told by the server and merges it without any click (live sync).
    await waitFor(async () => JSON.stringify(await titles(A)) === JSON.stringify(['A one', 'B one']), { timeout: 60000, message: 'A merged B\'s edit by itself' });
    await waitFor(async () => !(await A.execute('return desktopCloudSyncRunning')), { timeout: 60000, message: 'A\'s merge ended' });
    assert.equal(await sync(A), true);
    assert.deepEqual(await titles(A), ['A one', 'B one']);

    // A deletes "B one" for good; B, not yet synced, edits it later: the later edit wins on both.
    await run(A, 'toggleDesktopAutoCloudSync(false)');
    await run(B, 'toggleDesktopAutoCloudSync(false)');
    await deleteForGood(A, 'b1');
    assert.equal(await sync(A), true);
    await sleep(20);
    await editItem(B, 'b1', 'B one edited');
    assert.equal(await sync(B), true);
    assert.equal(await sync(A), true);
    assert.deepEqual(await titles(A), ['A one', 'B one edited']);
    assert.deepEqual(await titles(B), ['A one', 'B one edited']);
    // And the other way round: an edit older than the deletion goes.
    await editItem(A, 'a1', 'A one edited');
    await sleep(20);
    await deleteForGood(B, 'a1');
    assert.equal(await sync(A), true);
    assert.equal(await sync(B), true);
    assert.equal(await sync(A), true);
    assert.deepEqual(await titles(A), ['B one edited']);
    assert.deepEqual(await titles(B), ['B one edited']);

    // Concurrent saves with automatic sync on both: they converge to one fingerprint.
    await run(A, 'toggleDesktopAutoCloudSync(true)');
    await run(B, 'toggleDesktopAutoCloudSync(true)');
    await Promise.all([addItem(A, item('a2', 'A two')), addItem(B, item('b2', 'B two'))]);
    await Promise.all([addItem(A, item('a3', 'A three')), addItem(B, item('b3', 'B three'))]);
    await sleep(9000);
    await waitFor(async () => !(await A.execute('return desktopCloudSyncRunning')) && !(await B.execute('return desktopCloudSyncRunning')), { message: 'syncs idle' });
    for (let i = 0; i < 3; i += 1) {
      await sync(A);
      await sync(B);
    }
    const expected = ['A three', 'A two', 'B one edited', 'B three', 'B two'];
    assert.deepEqual(await titles(A), expected);
    assert.deepEqual(await titles(B), expected);
    assert.equal(await fingerprintOf(A), await fingerprintOf(B));
    await run(A, 'toggleDesktopAutoCloudSync(false)');
    await run(B, 'toggleDesktopAutoCloudSync(false)');

    // Push overwrite from A's card: the server holds exactly A's vault.
    await deleteForGood(A, 'b3');
    assert.equal(await overwriteFromCard(A, 'push', /确认执行：本地同步到远程/, '📤 本地同步到远程成功'), '📤 本地同步到远程成功：已加密上传 4 条凭据');
    assert.deepEqual(liveTitles((await serverDoc(base, account.token, P)).doc), ['A three', 'A two', 'B one edited', 'B two']);
    await run(A, 'closeSyncSettingsModal()');

    // Pull overwrite on B: its own edit is replaced by the server's copy, after a snapshot.
    await addItem(B, item('b4', 'B four, local only'));
    const beforePull = fs.readFileSync(vaultFile(B), 'utf8');
    assert.equal(await overwriteFromCard(B, 'pull', /确认执行：远程同步到本地/, '📥 远程同步到本地成功'), '📥 远程同步到本地成功：已拉取恢复 4 条凭据');
    assert.deepEqual(await titles(B), ['A three', 'A two', 'B one edited', 'B two']);
    const snapshots = findFiles(B.dirs.exeDir, /^safety_snapshot_before_pull_\d+\.qlvault$/);
    assert.equal(snapshots.length, 1);
    assert.deepEqual(JSON.parse(fs.readFileSync(snapshots[0], 'utf8')), JSON.parse(beforePull));
    assert.ok(decryptEnvelope(JSON.parse(fs.readFileSync(snapshots[0], 'utf8')), P).items.some((r) => r.title === 'B four, local only'));
    await run(B, 'closeSyncSettingsModal()');

    // The server goes away during a sync: the error, and the vault file is left as it was.
    await editItem(A, 'a2', 'A two, while offline');
    const beforeOutage = fs.readFileSync(vaultFile(A), 'utf8');
    const pending = sync(A);
    await sleep(30);
    await server.stop('SIGKILL');
    assert.equal(await pending, false);
    assert.equal(await lastToast(A), '❌ 同步失败：无法连接同步服务器，请检查网络或服务器地址');
    assert.equal(fs.readFileSync(vaultFile(A), 'utf8'), beforeOutage);
    assert.ok((await titles(A)).includes('A two, while offline'));
    server = await startSyncServer({ storage, args: ['--listen', `127.0.0.1:${port}`] });
    assert.equal(server.base, base);
    assert.equal(await sync(A), true);
    assert.ok(liveTitles((await serverDoc(base, account.token, P)).doc).includes('A two, while offline'));
    assert.equal(await sync(B), true);
    assert.equal(await fingerprintOf(A), await fingerprintOf(B));

    // A changes the master password: merge first, then the new encryption goes up; B is told
    // that the server's copy uses another password and uploads nothing.
    const NEW = 'changed master pass 77';
    // The driver runs one command at a time: the change is started and awaited in two steps.
    await A.execute('window.__change = promptSetDesktopMasterPassword(); return true');
    await answerPrompt(A, P);
    await answerPrompt(A, NEW);
    await answerPrompt(A, NEW);
    assert.equal(await run(A, 'window.__change'), true);
    assert.equal(await lastToast(A), '✅ 主口令已修改，云端数据也已用新主口令重新加密。其他设备请改用新主口令');
    const afterChange = await serverDoc(base, account.token, NEW);
    assert.deepEqual(liveTitles(afterChange.doc), await titles(A));
    await editItem(B, 'b2', 'B two, old password');
    assert.equal(await sync(B), false);
    assert.equal(await confirmShown(B), 'Tessik密码本提示 · 远程数据使用的是另一个主口令');
    await B.execute("document.getElementById('appConfirmCancelBtn').click()");
    await sleep(500);
    assert.equal((await serverDoc(base, account.token, NEW)).sha, afterChange.sha);

    // The administrator revokes the account's tokens: A is signed out with the message and keeps
    // every item.
    const revoked = spawnSync(BIN, ['user', 'revoke-tokens', account.username, ...storage.args], { encoding: 'utf8' });
    assert.equal(revoked.status, 0, revoked.stderr);
    const beforeRevoke = fs.readFileSync(vaultFile(A), 'utf8');
    const itemsBefore = await titles(A);
    await A.execute('window.__toasts.length = 0');
    assert.equal(await sync(A), false);
    assert.deepEqual(await toasts(A), ['☁️ 正在双向加密同步...', '❌ 同步失败：登录已过期，请重新登录后再同步']);
    assert.equal(await A.execute('return getDesktopCloudSession().token'), '');
    assert.deepEqual(await A.execute("return [document.getElementById('syncModeBadgeText').textContent, document.getElementById('syncModeDot').className]"), ['自建地址·待登录', 'ql-dot bg-amber-500']);
    assert.deepEqual(await titles(A), itemsBefore);
    assert.equal(fs.readFileSync(vaultFile(A), 'utf8'), beforeRevoke);
    const sessionFile = await A.invoke('load_client_session_json', {});
    assert.ok(sessionFile.ok, sessionFile.error);
    assert.equal(JSON.parse(sessionFile.value).cloud.token, '');

    if (process.env.QUILLET_SHOTS) {
      await run(A, 'openSyncSettingsModal()');
      await A.screenshot(path.join(process.env.QUILLET_SHOTS, 'sync-dialog.png'));
      await run(A, 'closeSyncSettingsModal()');
      await A.screenshot(path.join(process.env.QUILLET_SHOTS, 'header.png'));
    }
  } finally {
    await Promise.all([A.close(), B.close()]);
    await server.stop();
  }
});
