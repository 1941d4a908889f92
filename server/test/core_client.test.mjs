// The real vault core (the built quillet-core.js) against the real server: sync cycles, family
// vaults, emergency access and share links, on SQLite.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import fs from 'node:fs';
import path from 'node:path';
import { BIN, call, register, startServer, sqliteStorage, tempDir, TestClock } from './harness.mjs';

const coreFile = path.join(path.dirname(BIN), '..', 'assets', 'quillet-core.js');
const Q = createRequire(import.meta.url)(coreFile);
for (const name of ['syncOnce', 'createHttpRemote', 'familyLoadIdentity', 'emergencyGrant', 'createShareEnvelope'])
  assert.equal(typeof Q[name], 'function', `${name} missing from ${coreFile}`);

const PASSWORD = 'master pass phrase for tests';
let seq = 0;
function item(title, extra = {}) {
  seq += 1;
  return { id: `item_${seq}_${title.replace(/\W/g, '')}`, category: 'login', title, username: `${title}@example.org`,
    password: `pw-${title}`, url: `https://${title}.example.org`, totpKey: '', notes: '',
    updatedAt: new Date(Date.UTC(2025, 0, 1, 0, 0, seq)).toISOString(), ...extra };
}
const doc = (items) => Q.createVaultDocument(items, [], {});
const titles = (d) => d.items.filter((i) => !i.tombstone).map((i) => i.title).sort();

describe('vault core against the server', () => {
  let s, clock;
  before(async () => {
    const dir = tempDir();
    clock = new TestClock(dir);
    s = await startServer({ storage: sqliteStorage(path.join(dir, 'data')), clock });
  });
  after(async () => { await s?.stop(); });
  const remoteFor = (u) => Q.createHttpRemote({ base: s.base, token: u.token });

  it('two clients converge through syncOnce, also when they sync at the same time', async () => {
    const u = await register(s.base, 'sync');
    const a = remoteFor(u), b = remoteFor(u);
    let docA = doc([item('alpha')]), docB = doc([item('bravo')]);

    const first = await Q.syncOnce(a, PASSWORD, docA);
    assert.equal(first.uploaded, true);
    assert.equal(first.changedLocal, false);
    docA = first.doc;
    const second = await Q.syncOnce(b, PASSWORD, docB);
    assert.equal(second.changedLocal, true);
    docB = second.doc;
    assert.deepEqual(titles(docB), ['alpha', 'bravo']);

    // Both edit, then sync at once: one upload is stale, its client re-reads and merges again.
    docA = Q.createVaultDocument([...docA.items, item('charlie')], [], {});
    docB = Q.createVaultDocument([...docB.items, item('delta')], [], {});
    const [ra, rb] = await Promise.all([Q.syncOnce(a, PASSWORD, docA), Q.syncOnce(b, PASSWORD, docB)]);
    docA = ra.doc;
    docB = rb.doc;
    docA = (await Q.syncOnce(a, PASSWORD, docA)).doc;
    docB = (await Q.syncOnce(b, PASSWORD, docB)).doc;
    const final = await Q.syncOnce(a, PASSWORD, docA);
    assert.equal(final.uploaded, false, 'nothing left to upload');
    assert.deepEqual(titles(docA), ['alpha', 'bravo', 'charlie', 'delta']);
    assert.equal(await Q.fingerprint(docA), await Q.fingerprint(docB));
    const meta = await call(s.base, 'GET', '/api/v1/vault/backup?metaOnly=1', { token: u.token });
    assert.equal(meta.body.data.itemCount, 4);
    assert.equal(meta.body.data.payloadSha256, final.remoteSha);

    await assert.rejects(Q.syncOnce(a, 'another master password', docA), (e) => e.code === 'CLOUD_DECRYPT_FAILED');
    const pulled = await Q.pullRemoteOnce(b, PASSWORD);
    assert.deepEqual(titles(pulled.doc), titles(docA));
    let expired = 0;
    const stale = Q.createHttpRemote({ base: s.base, token: 'no-such-token', onAuthExpired: () => { expired++; } });
    await assert.rejects(stale.getRemote(), (e) => e.code === 'AUTH_EXPIRED');
    assert.equal(expired, 1);
  });

  it('family vault: create, add, save, and key rotation after removing a member', async () => {
    const [owner, editor, viewer] = await Promise.all([1, 2, 3].map(() => register(s.base, 'fam')));
    const api = (u) => remoteFor(u).api;
    const ids = {};
    for (const [name, u] of Object.entries({ owner, editor, viewer })) ids[name] = await Q.familyLoadIdentity(api(u), PASSWORD);
    assert.equal(ids.owner.created, true);
    assert.equal((await Q.familyLoadIdentity(api(owner), PASSWORD)).created, false, 'second device loads the stored key');
    await assert.rejects(Q.familyLoadIdentity(api(owner), 'wrong master'), (e) => e.code === 'IDENTITY_LOCKED');

    const created = await Q.familyCreateVault(api(owner), ids.owner, '我们家');
    const vaultId = created.vaultId ?? created;
    let opened = await Q.familyOpenVault(api(owner), ids.owner, vaultId);
    assert.equal(opened.name, '我们家');
    for (const [u, role] of [[editor, 'editor'], [viewer, 'viewer']]) {
      const member = await Q.familyLookupUser(api(owner), u.username);
      assert.equal(member.fingerprint, await Q.publicKeyFingerprint(ids[role].publicJwk));
      await Q.familyAddMember(api(owner), opened, member, role);
    }
    const byEditor = await Q.familyOpenVault(api(editor), ids.editor, vaultId);
    await Q.familySaveVault(api(editor), ids.editor, byEditor, (v) => ({ ...v, items: [...v.items, item('wifi')] }));
    // The owner saves from a stale copy: the core retries on the 409 and keeps both changes.
    await Q.familySaveVault(api(owner), ids.owner, opened, (v) => ({ ...v, items: [...v.items, item('bank')] }));
    const seen = await Q.familyOpenVault(api(viewer), ids.viewer, vaultId);
    assert.deepEqual(seen.items.map((i) => i.title).sort(), ['bank', 'wifi']);
    await assert.rejects(Q.familySaveVault(api(viewer), ids.viewer, seen, (v) => v), (e) => e.status === 403);

    opened = await Q.familyOpenVault(api(owner), ids.owner, vaultId);
    await Q.familyRemoveMember(api(owner), ids.owner, opened, editor.username);
    const after = await Q.familyOpenVault(api(viewer), ids.viewer, vaultId);
    assert.notEqual(after.key, seen.key, 'the key changed');
    assert.deepEqual(after.items.map((i) => i.title).sort(), ['bank', 'wifi']);
    await assert.rejects(Q.familyOpenVault(api(editor), ids.editor, vaultId), (e) => e.status === 404);
  });

  it('emergency access opens the snapshot only after the waiting period', async () => {
    const grantor = await register(s.base, 'gr'), grantee = await register(s.base, 'ge');
    const api = (u) => remoteFor(u).api;
    const gId = await Q.familyLoadIdentity(api(grantor), PASSWORD);
    const eId = await Q.familyLoadIdentity(api(grantee), PASSWORD);
    const contact = await Q.familyLookupUser(api(grantor), grantee.username);
    const vault = doc([item('will'), item('insurance')]);
    await Q.emergencyGrant(api(grantor), gId, contact, 7, vault);
    let received = (await Q.emergencyList(api(grantee))).received;
    assert.equal(received.length, 1);
    await assert.rejects(Q.emergencyOpen(eId, received[0]));
    await api(grantee)('POST', `/api/v1/vault/emergency/${encodeURIComponent(received[0].id)}/request`);
    assert.equal(await Q.emergencyRefreshSnapshots(api(grantor), gId, doc([item('will'), item('insurance'), item('deed')])), 1);
    clock.advance(7 * 86400 + 1);
    received = (await Q.emergencyList(api(grantee))).received;
    assert.equal(received[0].status, 'approved');
    const opened = await Q.emergencyOpen(eId, received[0]);
    assert.deepEqual(titles(opened), ['deed', 'insurance', 'will']);
    clock.set(0);
  });

  it('a share link opens once with its key and passphrase, then is gone', async () => {
    const u = await register(s.base, 'share');
    const api = remoteFor(u).api;
    const payload = Q.sharePayloadFromItem(item('router', { password: 's3cret' }), { password: true });
    const { envelope, key, needsPassphrase } = await Q.createShareEnvelope(payload, '口令');
    assert.equal(needsPassphrase, true);
    const created = await api('POST', '/api/v1/vault/share', { envelope, expiresIn: 3600, maxViews: 1 });
    const link = Q.buildShareUrl(s.base, created.id, key);
    assert.ok(link.startsWith(`${s.base}/s/${created.id}#`));
    const page = await fetch(link.split('#')[0]);
    assert.equal(page.status, 200);
    const opened = await call(s.base, 'GET', `/api/v1/vault/share/${created.id}/open`);
    assert.equal(opened.body.data.needsPassphrase, true);
    const plain = await Q.openShareEnvelope(opened.body.data.envelope, key, '口令');
    assert.equal(plain.password, 's3cret');
    assert.equal((await call(s.base, 'GET', `/api/v1/vault/share/${created.id}/open`)).status, 404);
  });
});

assert.ok(fs.existsSync(coreFile));
