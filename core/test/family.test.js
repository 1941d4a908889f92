import { test } from 'node:test';
import assert from 'node:assert/strict';
import nodeCrypto from 'node:crypto';
import {
  generateIdentityKeyPair, publicKeyFingerprint, wrapKeyFor, unwrapKey, randomKeyB64, sealWithKey, openWithKey,
  familyLoadIdentity, familyResealIdentity, familyLookupUser, familyCreateVault, familyListVaults, familyOpenVault,
  familySaveVault, familyAddMember, familyRemoveMember, emergencyGrant, emergencyList, emergencyRefreshSnapshots, emergencyOpen,
} from '../src/family.js';
import { createVaultDocument } from '../src/document.js';
import { fingerprint } from '../src/merge.js';

const INFO = Buffer.from('quillet-wrap-v1');

// The wrap format done independently on node:crypto (OpenSSL): ECDH P-256, HKDF-SHA-256 with 32
// zero bytes of salt, AES-256-GCM.
function nodeWrap(publicJwk, keyB64) {
  const eph = nodeCrypto.generateKeyPairSync('ec', { namedCurve: 'P-256' });
  const secret = nodeCrypto.diffieHellman({ privateKey: eph.privateKey, publicKey: nodeCrypto.createPublicKey({ key: publicJwk, format: 'jwk' }) });
  const aes = Buffer.from(nodeCrypto.hkdfSync('sha256', secret, Buffer.alloc(32), INFO, 32));
  const iv = nodeCrypto.randomBytes(12);
  const c = nodeCrypto.createCipheriv('aes-256-gcm', aes, iv);
  const ct = Buffer.concat([c.update(Buffer.from(keyB64, 'base64url')), c.final(), c.getAuthTag()]);
  const { kty, crv, x, y } = eph.publicKey.export({ format: 'jwk' });
  return { v: 1, epk: { kty, crv, x, y }, iv: iv.toString('base64url'), ct: ct.toString('base64url') };
}
function nodeUnwrap(wrapped, privateJwk) {
  const secret = nodeCrypto.diffieHellman({ privateKey: nodeCrypto.createPrivateKey({ key: privateJwk, format: 'jwk' }), publicKey: nodeCrypto.createPublicKey({ key: wrapped.epk, format: 'jwk' }) });
  const aes = Buffer.from(nodeCrypto.hkdfSync('sha256', secret, Buffer.alloc(32), INFO, 32));
  return gcmOpen(aes, wrapped).toString('base64url');
}
function gcmOpen(key, { iv, ct }) {
  const data = Buffer.from(ct, 'base64url');
  const d = nodeCrypto.createDecipheriv('aes-256-gcm', key, Buffer.from(iv, 'base64url'));
  d.setAuthTag(data.subarray(data.length - 16));
  return Buffer.concat([d.update(data.subarray(0, data.length - 16)), d.final()]);
}
function nodeSeal(obj, keyB64) {
  const iv = nodeCrypto.randomBytes(12);
  const c = nodeCrypto.createCipheriv('aes-256-gcm', Buffer.from(keyB64, 'base64url'), iv);
  const ct = Buffer.concat([c.update(JSON.stringify(obj), 'utf8'), c.final(), c.getAuthTag()]);
  return { v: 1, iv: iv.toString('base64url'), ct: ct.toString('base64url') };
}

test('key wrapping and sealed content interoperate with node:crypto in both directions', async () => {
  const me = await generateIdentityKeyPair();
  assert.deepEqual(Object.keys(me.publicJwk), ['kty', 'crv', 'x', 'y']);
  assert.deepEqual(Object.keys(me.privateJwk), ['kty', 'crv', 'x', 'y', 'd']);
  assert.equal(me.created, true);
  const key = randomKeyB64();
  assert.equal(Buffer.from(key, 'base64url').length, 32);

  const ours = await wrapKeyFor(me.publicJwk, key);
  assert.deepEqual(Object.keys(ours), ['v', 'epk', 'iv', 'ct']);
  assert.deepEqual(Object.keys(ours.epk), ['kty', 'crv', 'x', 'y']);
  assert.equal(nodeUnwrap(ours, me.privateJwk), key);
  assert.equal(await unwrapKey(nodeWrap(me.publicJwk, key), me.privateJwk), key);
  assert.equal(await unwrapKey(JSON.stringify(ours), me.privateJwk), key);

  const content = { name: '家庭共享', items: [{ id: 'a', password: 'p' }] };
  const sealed = await sealWithKey(content, key);
  assert.deepEqual(Object.keys(sealed), ['v', 'iv', 'ct']);
  assert.deepEqual(JSON.parse(gcmOpen(Buffer.from(key, 'base64url'), sealed).toString('utf8')), content);
  assert.deepEqual(await openWithKey(nodeSeal(content, key), key), content);
});

test('wrong keys fail with UNWRAP_FAILED or SEALED_DECRYPT_FAILED, never with data', async () => {
  const [me, other] = [await generateIdentityKeyPair(), await generateIdentityKeyPair()];
  const key = randomKeyB64();
  const wrapped = await wrapKeyFor(me.publicJwk, key);
  const sealed = await sealWithKey({ secret: 1 }, key);
  const unwrapFailed = { code: 'UNWRAP_FAILED', message: '解不开共享密钥：可能是本机的安全密钥和服务器上的不一致' };
  const sealedFailed = { code: 'SEALED_DECRYPT_FAILED', message: '内容解密失败' };
  const cases = [
    ['another account\'s private key', () => unwrapKey(wrapped, other.privateJwk), unwrapFailed],
    ['tampered wrap', () => unwrapKey({ ...wrapped, ct: wrapped.ct.replace(/^./, (c) => (c === 'A' ? 'B' : 'A')) }, me.privateJwk), unwrapFailed],
    ['epk not on the curve', () => unwrapKey({ ...wrapped, epk: { ...wrapped.epk, x: other.publicJwk.y } }, me.privateJwk), unwrapFailed],
    ['no wrapped key', () => unwrapKey(undefined, me.privateJwk), unwrapFailed],
    ['another key', () => openWithKey(sealed, randomKeyB64()), sealedFailed],
    ['sealed not an object', () => openWithKey('garbage', key), sealedFailed],
  ];
  for (const [name, run, want] of cases) await assert.rejects(run(), want, name);
});

test('safety codes: six groups of four, the same for both sides, from "P-256:x:y"', async () => {
  const server = standInServer();
  const a = await familyLoadIdentity(server.apiFor('alice'), 'pw-a');
  const code = await publicKeyFingerprint(a.publicJwk);
  assert.match(code, /^[0-9A-F]{4}( [0-9A-F]{4}){5}$/);
  assert.equal(code.length, 29);
  const want = nodeCrypto.createHash('sha256').update(`P-256:${a.publicJwk.x}:${a.publicJwk.y}`).digest('hex').slice(0, 24).toUpperCase().match(/.{4}/g).join(' ');
  assert.equal(code, want);
  const seenByBob = await familyLookupUser(server.apiFor('bob'), 'alice');
  assert.deepEqual(seenByBob, { username: 'alice', publicJwk: a.publicJwk, fingerprint: code });
  assert.notEqual(await publicKeyFingerprint((await generateIdentityKeyPair()).publicJwk), code);
});

test('identity: made once, loaded on a second device, locked under another master password, resealed', async () => {
  const server = standInServer();
  const first = await familyLoadIdentity(server.apiFor('alice'), 'master-1');
  assert.equal(first.created, true);
  const stored = server.users.get('alice');
  assert.deepEqual(stored.publicJwk, first.publicJwk);
  assert.equal(JSON.stringify(stored).includes(first.privateJwk.d), false, 'the private key is stored only encrypted');

  const second = await familyLoadIdentity(server.apiFor('alice'), 'master-1');
  assert.deepEqual([second.created, second.privateJwk], [false, first.privateJwk]);

  const puts = server.log.filter((r) => r.method === 'PUT').length;
  await assert.rejects(familyLoadIdentity(server.apiFor('alice'), 'master-2'), { code: 'IDENTITY_LOCKED', message: '这个账号的安全密钥是用另一个主口令加密的。请先在其他设备上把主口令改成和这台一致' });
  assert.equal(server.log.filter((r) => r.method === 'PUT').length, puts, 'nothing created or overwritten');
  assert.equal(server.users.get('alice'), stored);

  // A server that swaps the stored public key cannot make us show its safety code as ours.
  const mallory = await generateIdentityKeyPair();
  server.users.set('alice', { ...stored, publicJwk: mallory.publicJwk });
  const loaded = await familyLoadIdentity(server.apiFor('alice'), 'master-1');
  assert.deepEqual(loaded.publicJwk, first.publicJwk);
  assert.notEqual(await publicKeyFingerprint(loaded.publicJwk), (await familyLookupUser(server.apiFor('bob'), 'alice')).fingerprint);
  server.users.set('alice', stored);

  await familyResealIdentity(server.apiFor('alice'), first, 'master-2');
  assert.deepEqual((await familyLoadIdentity(server.apiFor('alice'), 'master-2')).privateJwk, first.privateJwk);
  await assert.rejects(familyLoadIdentity(server.apiFor('alice'), 'master-1'), { code: 'IDENTITY_LOCKED' });
});

test('shared vault: create, add an editor, both edit, concurrent saves both survive, removal rotates the key', async () => {
  const server = standInServer();
  const [alice, bob, carol] = [await keyed(server, 'alice'), await keyed(server, 'bob'), await keyed(server, 'carol')];
  const { vaultId, name } = await familyCreateVault(alice.api, alice.id, '  ' + '名'.repeat(70));
  assert.equal(name, '名'.repeat(60));
  assert.equal((await familyCreateVault(alice.api, alice.id, '  ')).name, '家庭共享');
  const aOpen = await familyOpenVault(alice.api, alice.id, vaultId);
  assert.deepEqual([aOpen.name, aOpen.items, aOpen.role, aOpen.owner], [name, [], 'owner', 'alice']);
  await familyAddMember(alice.api, aOpen, await familyLookupUser(alice.api, 'bob'), 'editor-ish');
  await familyAddMember(alice.api, aOpen, await familyLookupUser(alice.api, 'carol'), 'viewer');
  assert.deepEqual(server.vaults.get(vaultId).members.get('bob').role, 'editor');
  assert.deepEqual((await familyListVaults(bob.api)).map((v) => [v.vaultId, v.role]), [[vaultId, 'editor']]);

  // Bob shares an item of his own: the server sees ciphertext only; attachments, space and trash mark stay home.
  const bOpen = await familyOpenVault(bob.api, bob.id, vaultId);
  const mine = { id: 'wifi', title: '家里 Wi-Fi', password: 'spring-dawn-42', vault: 'family', isDeleted: false, attachments: [{ id: 'att_1' }], updatedAt: '2026-01-01T00:00:00.000Z' };
  await familySaveVault(bob.api, bob.id, bOpen, (v) => void v.items.push(mine, { id: 'gone', tombstone: true, updatedAt: '2026-01-01T00:00:00.000Z' }));
  assert.equal(JSON.stringify(server.vaults.get(vaultId).blob).includes('spring-dawn'), false);
  const seen = (await familyOpenVault(alice.api, alice.id, vaultId)).items;
  assert.deepEqual(seen.map((i) => [i.id, i.password, 'vault' in i, 'attachments' in i, 'isDeleted' in i]), [['wifi', 'spring-dawn-42', false, false, false]]);

  // Both open the same version; Bob saves first; Alice's save is refused (409) and re-applied on top.
  const a2 = await familyOpenVault(alice.api, alice.id, vaultId);
  const b2 = await familyOpenVault(bob.api, bob.id, vaultId);
  await familySaveVault(bob.api, bob.id, b2, (v) => ({ name: v.name, items: [...v.items, { id: 'bank', title: 'Bank', updatedAt: '2026-01-02T00:00:00.000Z' }] }));
  await familySaveVault(alice.api, alice.id, a2, (v) => void (v.items[0].title = '家里 Wi-Fi（新）'));
  assert.equal(server.conflicts, 1);
  const both = await familyOpenVault(carol.api, carol.id, vaultId);
  assert.deepEqual(both.items.map((i) => [i.id, i.title]), [['wifi', '家里 Wi-Fi（新）'], ['bank', 'Bank']]);
  assert.deepEqual(a2.items.map((i) => i.id), ['wifi', 'bank']);
  assert.equal(a2.sha, server.vaults.get(vaultId).sha);

  // A viewer's save is refused by the server and not retried.
  await assert.rejects(familySaveVault(carol.api, carol.id, both, (v) => void v.items.pop()), { status: 403 });

  // Removing Bob: new key, Alice and Carol still read, Bob's old key opens nothing new.
  const oldKey = a2.key;
  await familyRemoveMember(alice.api, alice.id, a2, 'bob');
  const after = await familyOpenVault(alice.api, alice.id, vaultId);
  assert.notEqual(after.key, oldKey);
  assert.deepEqual(after.items.map((i) => i.id), ['wifi', 'bank']);
  assert.equal((await familyOpenVault(carol.api, carol.id, vaultId)).key, after.key);
  await assert.rejects(familyOpenVault(bob.api, bob.id, vaultId), { status: 403 });
  await assert.rejects(openWithKey(server.vaults.get(vaultId).blob, oldKey), { code: 'SEALED_DECRYPT_FAILED' });
  assert.deepEqual([...server.vaults.get(vaultId).members.keys()].sort(), ['alice', 'carol']);
});

test('a save that keeps being overtaken gives up after three attempts with the 409', async () => {
  const server = standInServer();
  const [alice, bob] = [await keyed(server, 'alice'), await keyed(server, 'bob')];
  const { vaultId } = await familyCreateVault(alice.api, alice.id, 'x');
  const opened = await familyOpenVault(alice.api, alice.id, vaultId);
  await familyAddMember(alice.api, opened, await familyLookupUser(alice.api, 'bob'), 'editor');
  let n = 0;
  // Bob saves right before every one of Alice's uploads.
  const racing = async (method, path, body) => {
    if (method === 'PUT' && path.includes('/shared/')) {
      const b = await familyOpenVault(bob.api, bob.id, vaultId);
      await familySaveVault(bob.api, bob.id, b, (v) => void v.items.push({ id: `b${++n}`, title: 'b', updatedAt: '2026-01-01T00:00:00.000Z' }));
    }
    return alice.api(method, path, body);
  };
  let applied = 0;
  await assert.rejects(familySaveVault(racing, alice.id, opened, (v) => void (applied++, v.items.push({ id: 'a', title: 'a' }))), { status: 409 });
  assert.equal(applied, 3);
  assert.equal(server.conflicts, 3);
});

test('emergency access: no contact means one request and no key; a grant is refreshed and opened by the grantee only', async () => {
  const server = standInServer();
  const [alice, bob, eve] = [await keyed(server, 'alice'), await keyed(server, 'bob'), await keyed(server, 'eve')];
  const doc = createVaultDocument([{ id: 'a', title: 'A', password: 'pa', updatedAt: '2026-01-01T00:00:00.000Z' }], [], {});
  let loads = 0;
  const loader = async () => (loads++, alice.id);
  const before = server.log.length;
  assert.equal(await emergencyRefreshSnapshots(alice.api, loader, doc), 0);
  assert.deepEqual([server.log.length - before, loads], [1, 0]);

  await emergencyGrant(alice.api, alice.id, await familyLookupUser(alice.api, 'bob'), 7, doc);
  const { granted, received } = await emergencyList(alice.api);
  assert.deepEqual([granted.length, received.length, granted[0].granteeUsername, granted[0].waitDays], [1, 0, 'bob', 7]);
  assert.equal(JSON.stringify(server.grants).includes('"pa"'), false);

  const newer = createVaultDocument([...doc.items, { id: 'b', title: 'B', updatedAt: '2026-01-02T00:00:00.000Z' }], [], {});
  assert.equal(await emergencyRefreshSnapshots(alice.api, loader, newer), 1);
  assert.equal(loads, 1);
  const [grant] = (await emergencyList(bob.api)).received;
  assert.equal(grant.grantorWrappedKey, undefined);
  const opened = await emergencyOpen(bob.id, grant);
  assert.equal(await fingerprint(opened), await fingerprint(newer));
  await assert.rejects(emergencyOpen(eve.id, grant), { code: 'UNWRAP_FAILED' });
  assert.deepEqual(await emergencyList(eve.api), { granted: [], received: [] });
});

async function keyed(server, name) {
  const api = server.apiFor(name);
  return { api, id: await familyLoadIdentity(api, `master of ${name}`) };
}

// The sync server's keys, shared-vault and emergency endpoints in memory, answering through the
// strict call's contract: data, or an error with the status.
function standInServer() {
  const users = new Map();
  const vaults = new Map();
  const grants = [];
  const log = [];
  const s = { users, vaults, grants, log, conflicts: 0 };
  const shaOf = (blob) => nodeCrypto.createHash('sha256').update(JSON.stringify(blob)).digest('hex');
  const fail = (status, message) => Object.assign(new Error(message), { status });
  const copy = (v) => (v === undefined ? undefined : JSON.parse(JSON.stringify(v)));
  s.apiFor = (me) => async (method, path, body) => {
    log.push({ me, method, path });
    const p = path.replace(/^\/api\/v1\/vault\//, '').split('/').map(decodeURIComponent);
    const route = `${method} ${p.map((seg, i) => (i === 0 || ['me', 'user', 'members', 'rotate', 'snapshot'].includes(seg) ? seg : '*')).join('/')}`;
    body = copy(body);
    const v = p[0] === 'shared' && p[1] ? vaults.get(p[1]) : undefined;
    const member = v?.members.get(me);
    switch (route) {
      case 'GET keys/me': return copy(users.get(me) || {});
      case 'PUT keys/me': users.set(me, body); return null;
      case 'GET keys/user/*': if (!users.has(p[2])) throw fail(404, '用户不存在'); return { username: p[2], publicJwk: copy(users.get(p[2]).publicJwk) };
      case 'GET shared': return { vaults: [...vaults].filter(([, x]) => x.members.has(me)).map(([vaultId, x]) => ({ vaultId, role: x.members.get(me).role, owner: x.owner, members: [...x.members].map(([username, m]) => ({ username, role: m.role })) })) };
      case 'POST shared': {
        const vaultId = `v${vaults.size + 1}`;
        vaults.set(vaultId, { blob: body.blob, sha: shaOf(body.blob), owner: me, members: new Map([[me, { role: 'owner', wrappedKey: body.wrappedKey }]]) });
        return { vaultId };
      }
    }
    if (p[0] === 'shared') {
      if (!v || !member) throw fail(403, '无权访问这个共享库');
      if (route === 'GET shared/*') return copy({ wrappedKey: member.wrappedKey, blob: v.blob, blobSha: v.sha, role: member.role, owner: v.owner, members: [...v.members].map(([username, m]) => ({ username, role: m.role })) });
      if (route === 'PUT shared/*') {
        if (member.role === 'viewer') throw fail(403, '只能查看');
        if (body.baseSha !== v.sha) throw (s.conflicts++, fail(409, '共享库已被其他成员修改'));
        v.blob = body.blob;
        v.sha = shaOf(body.blob);
        return { blobSha: v.sha };
      }
      if (route === 'POST shared/*/members' && member.role === 'owner') return void v.members.set(body.username, { role: body.role, wrappedKey: body.wrappedKey });
      if (route === 'DELETE shared/*/members/*' && (member.role === 'owner' || p[3] === me)) return void v.members.delete(p[3]);
      if (route === 'POST shared/*/rotate' && member.role === 'owner') {
        if (body.baseSha !== v.sha) throw fail(409, 'stale');
        for (const [name, m] of v.members) {
          if (!body.wrappedKeys[name]) throw fail(400, `缺少 ${name} 的密钥`);
          m.wrappedKey = body.wrappedKeys[name];
        }
        v.blob = body.blob;
        v.sha = shaOf(body.blob);
        return null;
      }
      throw fail(403, '无权操作');
    }
    if (route === 'GET emergency') {
      return copy({ granted: grants.filter((g) => g.grantorUsername === me), received: grants.filter((g) => g.granteeUsername === me).map(({ grantorWrappedKey, ...g }) => g) });
    }
    if (route === 'POST emergency') return void grants.push({ id: `g${grants.length + 1}`, grantorUsername: me, status: 'idle', ...body });
    if (route === 'PUT emergency/*/snapshot') {
      const g = grants.find((x) => x.id === p[1] && x.grantorUsername === me);
      if (!g) throw fail(404, 'no grant');
      g.snapshot = body.snapshot;
      return null;
    }
    throw fail(404, `no route ${route}`);
  };
  return s;
}
