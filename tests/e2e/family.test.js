// Family vaults and emergency access end to end: two real apps, each signed in to its own account
// on our real sync server, driven through the panel's own controls. Where a test must show what
// the server refuses, node speaks to the server directly with the vault core; the server's clock
// is moved for the emergency waiting period.
import { describe, test, before, after, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import fs from 'node:fs';
import path from 'node:path';
import { launch, waitFor, buildDir } from './harness.js';
import { pageBooted, typeMasterPassword, vaultOpen, keepUnlocked } from '../support/app-gate.js';
import { createAccount, adoptSessionScript, call } from '../support/cloud.js';
import { recordToastsScript } from '../support/toasts.js';
import { startServer, sqliteStorage, TestClock, tempDir } from '../../server/test/harness.mjs';

const Q = createRequire(import.meta.url)(path.join(buildDir, 'assets', 'quillet-core.js'));
// Not under test-results: the page suites' runner empties that folder when it starts, which can
// be while this file runs.
const shots = path.join(buildDir, 'e2e-shots', 'family');
const F = '#qlFamilyRoot';

const login = (id, title, username, password, url) => ({
  id, type: 'login', title, vault: '', isFavorite: false, updatedAt: '2026-01-01 10:00',
  fields: { username, password, url }, customFields: [], tags: [], notes: '', passwordHistory: [], attachments: [],
});
const ALICE_ITEMS = [
  login('a-bank', 'Family bank', 'fam', 'b4nk-Secret', 'https://bank.example'),
  login('a-mail', 'Home mail', 'home@example.org', 'm4il-Secret', 'https://mail.example'),
];
const BOB_ITEMS = [
  login('b-wifi', 'Cabin wifi', 'cabin', 'w1fi-Secret', 'https://router.example'),
  login('b-router', 'Router admin', 'admin', 'r0uter-Secret', 'https://admin.example'),
];

let server;
let clock;
let alice;
let bob;

// One app: a vault set up under `master`, the given items saved, signed in to `account`.
async function person(account, master, items) {
  const app = await launch();
  try {
    await pageBooted(app);
    await typeMasterPassword(app, master);
    await app.execute("document.getElementById('desktopGateSubmit').click()");
    await vaultOpen(app);
    await keepUnlocked(app);
    await app.execute(`(${recordToastsScript})()`);
    const saved = await app.executeAsync(`const done = arguments[arguments.length - 1];
      window.vaultItems = arguments[0];
      window.persistDesktopVaultStrict().then(() => { window.renderVaultWorkspace(); done(true); }, (e) => done(String(e)));`, items);
    assert.equal(saved, true);
    const signed = await app.executeAsync(`const done = arguments[arguments.length - 1];
      (function () { ${adoptSessionScript} }).apply(null, arguments).then(done, (e) => done(String(e)));`,
    server.base, account.token, account.username);
    assert.equal(signed, true);
    return { app, account, master, name: account.username, api: Q.createHttpRemote({ base: server.base, token: account.token }).api };
  } catch (e) {
    await app.close();
    throw e;
  }
}

// --- The panel, through its own controls -------------------------------------------------------
const visible = (app, sel) => app.execute(`const el = document.querySelector(arguments[0]);
  return !!el && el.getClientRects().length > 0 && getComputedStyle(el).visibility !== 'hidden'`, sel);
async function click(app, sel) {
  await waitFor(() => app.execute('const el = document.querySelector(arguments[0]); return !!el && !el.disabled', sel), { message: `control ${sel}` });
  await app.execute('document.querySelector(arguments[0]).click()', sel);
}
async function fill(app, sel, value) {
  await waitFor(() => app.execute('return !!document.querySelector(arguments[0])', sel), { message: `field ${sel}` });
  await app.execute(`const el = document.querySelector(arguments[0]); el.value = arguments[1];
    el.dispatchEvent(new Event('input', { bubbles: true })); el.dispatchEvent(new Event('change', { bubbles: true }));`, sel, value);
}
const textOf = (app, sel) => app.execute('return document.querySelector(arguments[0])?.textContent.replace(/\\s+/g, " ").trim() ?? null', sel);
async function waitText(app, sel, expected, timeout = 30000) {
  let last;
  await waitFor(async () => {
    last = await textOf(app, sel);
    return last !== null && (expected instanceof RegExp ? expected.test(last) : last.includes(expected));
  }, { timeout, message: `${sel} to show ${expected} (last: ${last})` }).catch((e) => { throw new Error(`${e.message} (last: ${last})`); });
  return last;
}
const waitGone = (app, sel) => waitFor(async () => !(await app.execute('return !!document.querySelector(arguments[0])', sel)), { message: `${sel} gone` });
const toastSeen = (app, message) => waitFor(() => app.execute('return window.__toasts.includes(arguments[0])', message), { timeout: 30000, message: `toast ${message}` });
// For a toast the app may have shown before: runs `act`, then waits for one more of it.
const toastCount = (app, message) => app.execute('return window.__toasts.filter((t) => t === arguments[0]).length', message);
async function toastAgain(app, message, act) {
  const before = await toastCount(app, message);
  await act();
  await waitFor(async () => (await toastCount(app, message)) > before, { timeout: 30000, message: `another toast ${message}` });
}

async function openPanel(app, tab) {
  if (!(await app.execute('return !!document.querySelector(arguments[0])', F))) {
    await app.execute("document.querySelector('[data-action=\"openFamilySharingPanel\"]').click()");
    await waitFor(() => visible(app, F), { message: 'family panel' });
  }
  if (tab) await click(app, `${F} [data-qlf="tab"][data-tab="${tab}"]`);
}

// Answers the app's own confirmation dialog, which must show `message` on top of the panel.
async function answer(app, message, yes = true) {
  await waitFor(() => visible(app, '#appConfirmModal'), { message: `confirmation "${message}"` });
  assert.equal(await textOf(app, '#appConfirmBody'), message);
  const onTop = await app.execute(`const ok = document.getElementById('appConfirmOkBtn'); const r = ok.getBoundingClientRect();
    return document.elementFromPoint(r.x + r.width / 2, r.y + r.height / 2) === ok`);
  assert.equal(onTop, true, 'the confirmation is hidden under the panel');
  await app.execute(`document.getElementById(arguments[0]).click()`, yes ? 'appConfirmOkBtn' : 'appConfirmCancelBtn');
  await waitFor(async () => !(await visible(app, '#appConfirmModal')), { message: 'confirmation closed' });
}

// No box of the web view's own is open (WebDriver reports any open alert, confirm or prompt).
async function noNativeDialog(app) {
  await assert.rejects(app.wd('GET', '/alert/text'), /no such alert/);
}

// Confirms a person through the safety code they read in their own panel.
async function confirmPeer(app, expectedCode) {
  await waitText(app, `${F} [data-qlf-peer-code]`, expectedCode);
  await click(app, `${F} [data-qlf="peerOk"]`);
}

async function ownCode(p) {
  await openPanel(p.app, 'key');
  return waitText(p.app, `${F} [data-qlf-own-code]`, /^[0-9A-F]{4}( [0-9A-F]{4}){5}$/);
}

async function pick(app, ids) {
  await click(app, `${F} [data-qlf="picker"]`);
  for (const id of ids) {
    await waitFor(() => app.execute('return !!document.querySelector(arguments[0])', `${F} [data-qlf-pick-list] input[value="${id}"]`), { message: `picker row ${id}` });
    await app.execute('document.querySelector(arguments[0]).checked = true', `${F} [data-qlf-pick-list] input[value="${id}"]`);
  }
}

const sharedIds = (app) => app.execute(`return [...document.querySelectorAll('${F} [data-shared-item]')].map((r) => r.dataset.sharedItem).sort()`);
const vaultIdByName = async (p, name) => {
  for (const v of await Q.familyListVaults(p.api)) {
    const opened = await Q.familyOpenVault(p.api, await Q.familyLoadIdentity(p.api, p.master), v.vaultId).catch(() => null);
    if (opened?.name === name) return v.vaultId;
  }
  return null;
};

describe('family sharing and emergency access between two real apps', { timeout: 900000 }, () => {
  before(async () => {
    fs.mkdirSync(shots, { recursive: true });
    const dir = tempDir('quillet-family-e2e-');
    clock = new TestClock(dir);
    server = await startServer({ storage: sqliteStorage(dir), clock });
    const [a, b] = [await createAccount(server.base, { prefix: 'alice' }), await createAccount(server.base, { prefix: 'bob' })];
    // Both start at once; if one fails, the other is still closed by after().
    const started = await Promise.allSettled([person(a, 'alice master 1', ALICE_ITEMS), person(b, 'bob master 1', BOB_ITEMS)]);
    [alice, bob] = started.map((r) => (r.status === 'fulfilled' ? r.value : undefined));
    for (const r of started) if (r.status === 'rejected') throw r.reason;
  });

  // Every question went to the app's own dialog: no box of the web view's own is left open.
  afterEach(async () => {
    await Promise.all([noNativeDialog(alice.app), noNativeDialog(bob.app)]);
  });

  after(async () => {
    await Promise.all([alice?.app.close(), bob?.app.close()]);
    await server?.stop();
  });

  test('a shared vault: safety codes, an editor, concurrent edits, a viewer refused, removal with a new key', async () => {
    const A = alice.app;
    const B = bob.app;
    // Bob opens the panel once, so his key pair exists; Alice must see his code before adding him.
    const bobCode = await ownCode(bob);
    await B.screenshot(path.join(shots, 'own-code.png'));
    await openPanel(A, 'family');
    await waitText(A, `${F} [data-qlf-vaults]`, '还没有共享库。');
    await fill(A, `${F} [data-qlf-new-name]`, 'Home');
    await click(A, `${F} [data-qlf="createVault"]`);
    await waitText(A, `${F} [data-qlf-vault-name]`, 'Home');
    await toastSeen(A, '已创建「Home」，现在可以添加密码和家人了');
    await pick(A, ['a-bank']);
    await click(A, `${F} [data-qlf="pickSave"]`);
    await waitText(A, `${F} [data-shared-item="a-bank"]`, 'Family bank');

    await fill(A, `${F} [data-qlf-member-name]`, bob.name);
    await click(A, `${F} [data-qlf="addMember"]`);
    await waitText(A, `${F} [data-qlf-peer-code]`, bobCode);
    await A.screenshot(path.join(shots, 'confirm-safety-code.png'));
    await confirmPeer(A, bobCode);
    await waitText(A, `${F} [data-member="${bob.name}"]`, '可以编辑');
    await toastSeen(A, `已添加 ${bob.name}`);
    await A.screenshot(path.join(shots, 'vault-owner.png'));

    // Bob sees the vault under its name, opens it and adds an item of his own.
    await openPanel(B, 'family');
    await waitText(B, `${F} [data-vault-title]`, 'Home（1 条）');
    await click(B, `${F} [data-qlf="openVault"]`);
    await waitText(B, `${F} [data-shared-item="a-bank"]`, 'Family bank');
    await pick(B, ['b-wifi']);
    await click(B, `${F} [data-qlf="pickSave"]`);
    await toastSeen(B, '已把 1 条放进共享库');
    assert.deepEqual(await sharedIds(B), ['a-bank', 'b-wifi']);

    // Both save at once; Alice's copy predates Bob's save, so the server refuses it first (409)
    // and her change is made again on top. Nothing of either is lost.
    // The app sends its server requests with the fetch() of the server's connection frame.
    const recordSaves = (app) => app.execute(`window.__vaultSaves = [];
      const record = (win) => { const plain = win.fetch;
        win.fetch = async (url, init) => { const res = await plain.call(win, url, init);
          if (init?.method === 'PUT' && String(url).includes('/api/v1/vault/shared/')) window.__vaultSaves.push(res.status);
          return res; }; };
      const frames = [...document.querySelectorAll('iframe.ql-connect-frame')];
      if (!frames.length) throw new Error('no connection frame');
      for (const f of frames) record(f.contentWindow);`);
    await Promise.all([recordSaves(A), recordSaves(B)]);
    await pick(A, ['a-mail']);
    await pick(B, ['b-router']);
    // Both have shown this toast before (their first save): Bob must not go back to the list
    // before Alice's retried save has landed.
    await Promise.all([A, B].map((app) => toastAgain(app, '已把 1 条放进共享库', () => click(app, `${F} [data-qlf="pickSave"]`))));
    const all = ['a-bank', 'a-mail', 'b-router', 'b-wifi'];
    await click(B, `${F} [data-qlf="back"]`);
    await waitText(B, `${F} [data-vault-title]`, 'Home（4 条）');
    await click(B, `${F} [data-qlf="openVault"]`);
    await waitFor(async () => (await sharedIds(B)).length === 4, { message: 'Bob sees four items' });
    assert.deepEqual(await sharedIds(B), all);
    await click(A, `${F} [data-qlf="back"]`);
    await click(A, `${F} [data-qlf="openVault"]`);
    await waitFor(async () => (await sharedIds(A)).length === 4, { message: 'Alice sees four items' });
    assert.deepEqual(await sharedIds(A), all);
    await waitText(A, `${F} [data-shared-item="b-wifi"]`, 'Cabin wifi');
    const saves = [...await A.execute('return window.__vaultSaves'), ...await B.execute('return window.__vaultSaves')];
    assert.ok(saves.includes(409), `no save was overtaken: ${saves}`);
    assert.equal(saves.filter((st) => st === 200).length, 2, `saves: ${saves}`);
    // The panel follows the app's themes.
    for (const theme of ['dark', 'slate', 'light']) {
      await B.execute(`document.querySelector('[data-action="setTheme"][data-theme-name="${theme}"]').click()`);
      if (theme !== 'light') await B.screenshot(path.join(shots, `vault-member-${theme}.png`));
    }

    // A third account joins as a viewer; a save it sends straight to the server is refused.
    const carol = { account: await createAccount(server.base, { prefix: 'carol' }), master: 'carol master' };
    carol.api = Q.createHttpRemote({ base: server.base, token: carol.account.token }).api;
    const carolId = await Q.familyLoadIdentity(carol.api, carol.master);
    await fill(A, `${F} [data-qlf-member-name]`, carol.account.username);
    await fill(A, `${F} [data-qlf-member-role]`, 'viewer');
    await click(A, `${F} [data-qlf="addMember"]`);
    await confirmPeer(A, await Q.publicKeyFingerprint(carolId.publicJwk));
    await waitText(A, `${F} [data-member="${carol.account.username}"]`, '只能查看');
    const vaultId = await vaultIdByName(alice, 'Home');
    const asViewer = await Q.familyOpenVault(carol.api, carolId, vaultId);
    assert.equal(asViewer.role, 'viewer');
    const shaBefore = asViewer.sha;
    await assert.rejects(Q.familySaveVault(carol.api, carolId, asViewer, (c) => { c.items = []; }),
      (e) => e.status === 403 && e.message === '你在这个共享库里只能查看，不能修改');
    const raw = await call(server.base, 'PUT', `/api/v1/vault/shared/${vaultId}`,
      { token: carol.account.token, body: { blob: await Q.sealWithKey({ name: 'x', items: [], updatedAt: new Date().toISOString() }, asViewer.key), baseSha: shaBefore } });
    assert.equal(raw.status, 403);
    assert.equal((await Q.familyOpenVault(carol.api, carolId, vaultId)).sha, shaBefore);

    // Alice removes Bob (cancelling first keeps him). The key changes: the server refuses Bob,
    // and the key he held does not open the new content, which Carol still opens.
    const bobIdentity = await Q.familyLoadIdentity(bob.api, bob.master);
    const oldKey = (await Q.familyOpenVault(bob.api, bobIdentity, vaultId)).key;
    const removeBob = `${F} [data-member="${bob.name}"] [data-qlf="removeMember"]`;
    const question = `把 ${bob.name} 移出共享库？移除后会换一把新密钥，TA 以后看不到新内容。`;
    await click(A, removeBob);
    await A.screenshot(path.join(shots, 'confirm-remove-member.png'));
    await answer(A, question, false);
    assert.equal(await visible(A, `${F} [data-member="${bob.name}"]`), true);
    await click(A, removeBob);
    await answer(A, question);
    await toastSeen(A, `已移除 ${bob.name}，并更换了共享密钥`);
    await waitGone(A, `${F} [data-member="${bob.name}"]`);
    const refused = await call(server.base, 'GET', `/api/v1/vault/shared/${vaultId}`, { token: bob.account.token });
    assert.ok([403, 404].includes(refused.status), `Bob still reads the vault: ${refused.status}`);
    const now = await call(server.base, 'GET', `/api/v1/vault/shared/${vaultId}`, { token: carol.account.token });
    await assert.rejects(Q.openWithKey(now.body.data.blob, oldKey), { code: 'SEALED_DECRYPT_FAILED' });
    const afterRotation = await Q.familyOpenVault(carol.api, carolId, vaultId);
    assert.notEqual(afterRotation.key, oldKey);
    assert.deepEqual(afterRotation.items.map((i) => i.id).sort(), all);
    // Bob's panel no longer lists it.
    await click(B, `${F} [data-qlf="back"]`);
    await waitText(B, `${F} [data-qlf-vaults]`, '还没有共享库。');
  });

  test('a member leaves a shared vault from the panel', async () => {
    const A = alice.app;
    const B = bob.app;
    const bobCode = await ownCode(bob);
    await openPanel(A, 'family');
    await waitFor(() => visible(A, `${F} [data-qlf-new-name]`), { message: 'vault list' });
    await fill(A, `${F} [data-qlf-new-name]`, 'Trip');
    await click(A, `${F} [data-qlf="createVault"]`);
    await waitText(A, `${F} [data-qlf-vault-name]`, 'Trip');
    await fill(A, `${F} [data-qlf-member-name]`, bob.name);
    await click(A, `${F} [data-qlf="addMember"]`);
    await confirmPeer(A, bobCode);
    await waitText(A, `${F} [data-member="${bob.name}"]`, '可以编辑');
    const vaultId = await vaultIdByName(alice, 'Trip');

    await openPanel(B, 'family');
    await waitText(B, `${F} [data-vault-title]`, 'Trip（0 条）');
    await click(B, `${F} [data-qlf="openVault"]`);
    await waitText(B, `${F} [data-qlf-vault-name]`, 'Trip');
    assert.equal(await B.execute(`return !!document.querySelector('${F} [data-qlf="deleteVault"]')`), false);
    await click(B, `${F} [data-qlf="leaveVault"]`);
    await answer(B, '退出共享库「Trip」？');
    await toastSeen(B, '已退出');
    await waitText(B, `${F} [data-qlf-vaults]`, '还没有共享库。');
    const refused = await call(server.base, 'GET', `/api/v1/vault/shared/${vaultId}`, { token: bob.account.token });
    assert.ok([403, 404].includes(refused.status), `Bob still reads the vault: ${refused.status}`);
    // Alice sees only herself; then she deletes the vault.
    await click(A, `${F} [data-qlf="back"]`);
    await waitText(A, `${F} [data-vault-row="${vaultId}"]`, '1 人');
    await click(A, `${F} [data-qlf="openVault"][data-vault-id="${vaultId}"]`);
    await waitText(A, `${F} [data-qlf-vault-name]`, 'Trip');
    await click(A, `${F} [data-qlf="deleteVault"]`);
    await answer(A, '删除共享库「Trip」？所有成员都会看不到里面的内容，无法恢复。');
    await toastSeen(A, '共享库已删除');
    await waitGone(A, `${F} [data-vault-row="${vaultId}"]`);
  });

  test('emergency access: grant, request, reject, the waiting period on the server clock, the snapshot, revoke', async () => {
    const A = alice.app;
    const B = bob.app;
    const bobCode = await ownCode(bob);
    await openPanel(A, 'emergency');
    await waitText(A, `${F} [data-qlf-granted]`, '还没有设置紧急联系人。');
    await fill(A, `${F} [data-qlf-grantee]`, bob.name);
    await fill(A, `${F} [data-qlf-wait]`, '1');
    await click(A, `${F} [data-qlf="grant"]`);
    await confirmPeer(A, bobCode);
    await toastSeen(A, `已把 ${bob.name} 设为紧急联系人`);
    await waitText(A, `${F} [data-qlf-granted]`, `${bob.name} 内容更新于`);
    await waitText(A, `${F} [data-qlf-granted]`, '等待 1 天');

    // What Bob's account can fetch directly: no key and no snapshot while nothing is approved.
    const received = async () => (await call(server.base, 'GET', '/api/v1/vault/emergency', { token: bob.account.token })).body.data.received;
    const sealedParts = (g) => [g?.wrappedKey ?? null, g?.snapshot ?? null];
    assert.deepEqual(sealedParts((await received())[0]), [null, null]);

    const request = async () => {
      await openPanel(B, 'emergency');
      await waitText(B, `${F} [data-qlf-received]`, '申请后需等待 1 天，期间 TA 可以拒绝');
      await toastAgain(B, '已申请，等待期过后就能查看', async () => {
        await click(B, `${F} [data-qlf="request"]`);
        await answer(B, '确定申请紧急访问？对方会看到你的申请，等待期内可以拒绝。');
      });
      await waitText(B, `${F} [data-qlf-received]`, /(24 小时|1 天)后可以查看/);
    };
    await request();
    // Alice's panel shows the request; she refuses it and the grant is back at rest.
    await openPanel(A, 'emergency');
    await waitText(A, `${F} [data-request]`, `${bob.name} 申请了紧急访问，如果你不处理，`);
    await A.screenshot(path.join(shots, 'emergency-request.png'));
    await click(A, `${F} [data-qlf="reject"]`);
    await toastSeen(A, '已拒绝这次申请');
    await waitGone(A, `${F} [data-request]`);
    await waitText(A, `${F} [data-qlf-granted]`, '等待 1 天');
    assert.equal((await received())[0].status, 'idle');

    // Asked again. Alice changes her vault and a sync refreshes the snapshot; a later change
    // without a sync stays out of it.
    await request();
    const refreshed = await A.executeAsync(`const done = arguments[arguments.length - 1];
      window.vaultItems = [arguments[0], ...window.vaultItems];
      window.persistDesktopVaultStrict().then(() => window.afterDesktopSyncFamily()).then(() => done(true), (e) => done(String(e)));`,
    login('a-new', 'Added before the sync', 'late', 'l4te-Secret', 'https://late.example'));
    assert.equal(refreshed, true);
    const atRefresh = await A.execute(`return window.vaultItems.filter((i) => !i.isDeleted)
      .map((i) => [i.id, i.title, i.fields.username, i.fields.password, i.fields.url]).sort()`);
    await A.executeAsync(`const done = arguments[arguments.length - 1];
      window.vaultItems = [arguments[0], ...window.vaultItems];
      window.persistDesktopVaultStrict().then(() => done(true), (e) => done(String(e)));`,
    login('a-unsynced', 'After the sync', 'x', 'x', 'https://x.example'));
    await toastSeen(A, `⚠️ ${bob.name} 申请了紧急访问你的保险库，请到「家庭共享与紧急访问」处理`);

    // One second before the wait ends the snapshot is still out of reach, even directly.
    const g = (await received())[0];
    clock.set(g.availableAt - Math.floor(Date.now() / 1000) - 5);
    assert.deepEqual(sealedParts((await received())[0]), [null, null]);
    clock.set(g.availableAt - Math.floor(Date.now() / 1000) + 60);
    const opened = (await received())[0];
    assert.equal(opened.status, 'approved');
    assert.notDeepEqual(sealedParts(opened), [null, null]);

    // Bob opens the read-only copy in his panel and keeps it: it is Alice's vault at the refresh.
    await openPanel(B, 'family');
    await openPanel(B, 'emergency');
    await click(B, `${F} [data-qlf="view"]`);
    await waitText(B, `${F} [data-qlf-snapshot] h3`, `${alice.name} 的保险箱（${atRefresh.length} 条，只读）`);
    await B.screenshot(path.join(shots, 'emergency-snapshot.png'));
    await click(B, `${F} [data-qlf="snapImport"]`);
    await answer(B, `把这 ${atRefresh.length} 条存到你自己的保险箱？`);
    await toastSeen(B, `已存入 ${atRefresh.length} 条`);
    const kept = await B.execute(`return window.vaultItems.filter((i) => i.id.startsWith('em_'))
      .map((i) => [i.title, i.fields.username, i.fields.password, i.fields.url]).sort()`);
    assert.deepEqual(kept, atRefresh.map(([, ...rest]) => rest).sort());
    const snapshotDoc = await Q.emergencyOpen(await Q.familyLoadIdentity(bob.api, bob.master), opened);
    assert.deepEqual(snapshotDoc.items.map((i) => i.id).sort(), atRefresh.map(([id]) => id).sort());

    // Alice revokes: the grant is gone for both.
    await openPanel(A, 'key');
    await openPanel(A, 'emergency');
    await click(A, `${F} [data-grant] [data-qlf="revoke"]`);
    await answer(A, '撤销后对方不能再申请查看你的保险箱。');
    await toastSeen(A, '已撤销');
    await waitText(A, `${F} [data-qlf-granted]`, '还没有设置紧急联系人。');
    assert.deepEqual(await received(), []);
    await openPanel(B, 'key');
    await openPanel(B, 'emergency');
    await waitText(B, `${F} [data-qlf-received]`, '还没有人把你设为紧急联系人。');
    clock.set(0);
  });
});
