import { test } from 'node:test';
import assert from 'node:assert/strict';
import http from 'node:http';
import nodeCrypto from 'node:crypto';
import fc from 'fast-check';
import { syncOnce, pushRemoteOnce, pullRemoteOnce, createHttpRemote, CLOUD_CLIENT_VERSION } from '../src/sync.js';
import { encryptJson, decryptJson } from '../src/envelope.js';
import { createVaultDocument, makeTombstone } from '../src/document.js';
import { fingerprint } from '../src/merge.js';
import { APP_VERSION } from '../../tests/support/version.js';

const PW = '主口令 correct horse';
const T0 = '2026-03-01T10:00:00.000Z';
const T1 = '2026-03-02T10:00:00.000Z';
const item = (id, title, updatedAt = T0, extra = {}) => ({ id, title, username: `${id}@example.com`, password: `pw-${id}`, url: `https://${id}.example.com`, updatedAt, ...extra });
const doc = (items, extras = {}, presets = []) => createVaultDocument(items, presets, extras);

// The server's side of the backup, in memory: compare-and-swap on the checksum of what is stored.
// `beforePut` lets a test play another device that writes between our read and our upload.
function standInRemote({ envelope = null, beforePut } = {}) {
  const r = {
    envelope,
    sha: envelope ? shaOf(envelope) : '',
    gets: 0,
    puts: [],
    async getRemote() {
      r.gets += 1;
      return r.envelope ? { hasBackup: true, encryptedBlob: JSON.stringify(r.envelope), payloadSha256: r.sha } : { hasBackup: false, encryptedBlob: null, payloadSha256: '' };
    },
    async putRemote(env, meta, baseSha256) {
      r.puts.push({ env, meta, baseSha256 });
      if (beforePut) await beforePut(r, r.puts.length);
      if (baseSha256 !== undefined && baseSha256 !== r.sha) return { conflict: true };
      r.store(env);
      return { conflict: false, payloadSha256: r.sha };
    },
    store(env) {
      r.envelope = env;
      r.sha = shaOf(env);
    },
    async open() {
      return decryptJson(r.envelope, PW);
    },
  };
  return r;
}
function shaOf(env) {
  return nodeCrypto.createHash('sha256').update(JSON.stringify(env)).digest('hex');
}

test('no backup on the server: the local document is uploaded once with an empty base', async () => {
  const local = doc([item('a', 'A'), makeTombstone('gone')], {}, [{ id: 'idp_email_61', type: 'email', value: 'a', updatedAt: T0 }]);
  const remote = standInRemote();
  const res = await syncOnce(remote, PW, local);
  assert.equal(res.uploaded, true);
  assert.equal(res.changedLocal, false);
  assert.equal(res.doc, local);
  assert.equal(remote.puts.length, 1);
  assert.equal(remote.puts[0].baseSha256, '');
  assert.deepEqual(remote.puts[0].meta, { itemCount: 1, identityCount: 1 });
  assert.equal(res.remoteSha, remote.sha);
  assert.equal(await fingerprint(await remote.open()), await fingerprint(local));
});

test('equal documents (records reordered, own time differs) are not uploaded', async () => {
  const a = item('a', 'A');
  const b = item('b', 'B');
  const local = doc([a, b], { desktop: { updatedAt: T0, customItemTypes: [] } });
  const stored = { ...doc([b, a], { desktop: { updatedAt: T0, customItemTypes: [] } }), updatedAt: T1 };
  const remote = standInRemote({ envelope: await encryptJson(stored, PW) });
  const res = await syncOnce(remote, PW, local);
  assert.deepEqual([res.uploaded, res.changedLocal, remote.puts.length], [false, false, 0]);
  assert.equal(res.remoteSha, remote.sha);
});

test('both sides changed: the merge is uploaded on the remote checksum and reported as a local change', async () => {
  const local = doc([item('a', 'A local', T1), item('b', 'B')]);
  const remoteDoc = doc([item('a', 'A remote', T0), item('c', 'C only remote')]);
  const remote = standInRemote({ envelope: await encryptJson(remoteDoc, PW) });
  const before = remote.sha;
  const res = await syncOnce(remote, PW, local);
  assert.equal(res.uploaded, true);
  assert.equal(res.changedLocal, true);
  assert.equal(remote.puts[0].baseSha256, before);
  const titles = Object.fromEntries(res.doc.items.map((i) => [i.id, i.title]));
  assert.deepEqual(titles, { a: 'A local', b: 'B', c: 'C only remote' });
  assert.equal(await fingerprint(await remote.open()), await fingerprint(res.doc));
});

test('a stale upload (409) re-reads, re-merges the other device\'s change and then succeeds', async () => {
  const local = doc([item('a', 'A', T1)]);
  const remote = standInRemote({
    envelope: await encryptJson(doc([item('b', 'B')]), PW),
    // Another device saves between our read and our first upload.
    beforePut: async (r, n) => {
      if (n === 1) r.store(await encryptJson(doc([item('b', 'B'), item('c', 'C from elsewhere', T1)]), PW));
    },
  });
  const res = await syncOnce(remote, PW, local);
  assert.equal(remote.gets, 2);
  assert.equal(remote.puts.length, 2);
  assert.equal(res.uploaded, true);
  assert.deepEqual(res.doc.items.map((i) => i.id).sort(), ['a', 'b', 'c']);
  assert.deepEqual((await remote.open()).items.map((i) => i.id).sort(), ['a', 'b', 'c']);
});

test('three stale uploads in a row fail with CLOUD_CONFLICT and leave the other device\'s copy', async () => {
  const local = doc([item('a', 'A', T1)]);
  let n = 0;
  const remote = standInRemote({
    envelope: await encryptJson(doc([item('b', 'B')]), PW),
    beforePut: async (r) => r.store(await encryptJson(doc([item('b', 'B'), item(`x${++n}`, 'other')]), PW)),
  });
  await assert.rejects(syncOnce(remote, PW, local), { code: 'CLOUD_CONFLICT', message: '云端备份正被其他设备频繁更新，请稍后重试' });
  assert.equal(remote.gets, 3);
  assert.equal(remote.puts.length, 3);
  assert.deepEqual((await remote.open()).items.map((i) => i.id), ['b', 'x3']);
});

test('a remote copy under another master password: CLOUD_DECRYPT_FAILED for sync and pull, nothing uploaded', async () => {
  const theirs = await encryptJson(doc([item('a', 'A')]), 'another master password');
  const remote = standInRemote({ envelope: theirs });
  await assert.rejects(syncOnce(remote, PW, doc([item('b', 'B')])), { code: 'CLOUD_DECRYPT_FAILED', message: '云端备份无法用当前主口令解密：它是用另一个主口令加密的' });
  await assert.rejects(pullRemoteOnce(remote, PW), { code: 'CLOUD_DECRYPT_FAILED', message: '远程备份无法用当前主口令解密：它是用另一个主口令加密的' });
  assert.equal(remote.puts.length, 0);
  assert.equal(remote.envelope, theirs);
});

test('an extras namespace only the remote holds is neither a local change nor a reason to upload', async () => {
  const a = item('a', 'A');
  const local = doc([a], { desktop: { updatedAt: T0, customItemTypes: [] } });
  const remote = standInRemote({ envelope: await encryptJson(doc([a], { desktop: { updatedAt: T0, customItemTypes: [] }, webClient: { updatedAt: T1, theme: 'dark' } }), PW) });
  const res = await syncOnce(remote, PW, local);
  assert.equal(res.changedLocal, false);
  assert.equal(res.uploaded, false);
  assert.deepEqual(res.doc.extras.webClient, { updatedAt: T1, theme: 'dark' });
});

test('pull and push: no backup, results and counts', async () => {
  const empty = standInRemote();
  await assert.rejects(pullRemoteOnce(empty, PW), { code: 'CLOUD_NO_BACKUP', message: '远程服务器暂无加密备份数据，无法拉取覆盖本机' });
  // A stored copy under another password is replaced by an explicit push, sent without a base.
  const remote = standInRemote({ envelope: await encryptJson(doc([item('z', 'Z')]), 'old password') });
  const local = doc([item('a', 'A'), item('b', 'B', T0, { isDeleted: true }), makeTombstone('t')]);
  const pushed = await pushRemoteOnce(remote, PW, local);
  assert.deepEqual({ ...pushed, doc: undefined }, { doc: undefined, uploaded: true, changedLocal: false, remoteSha: remote.sha });
  assert.equal(remote.puts[0].baseSha256, undefined);
  assert.deepEqual(remote.puts[0].meta, { itemCount: 2, identityCount: 0 });
  const pulled = await pullRemoteOnce(remote, PW);
  assert.deepEqual([pulled.uploaded, pulled.changedLocal, pulled.remoteSha], [false, true, remote.sha]);
  assert.equal(await fingerprint(pulled.doc), await fingerprint(local));
});

test('property: a pull right after a push changes nothing', async () => {
  const text = fc.string({ maxLength: 12 });
  // Recent times: tombstones past their 90 days are dropped by the merge, which is a change of its own.
  const rec = fc.record({ id: fc.stringMatching(/^[A-Za-z0-9_.:-]{1,12}$/), title: text, username: text, password: text, notes: text, isDeleted: fc.boolean(), updatedAt: fc.integer({ min: 0, max: 60 * 86400000 }).map((t) => new Date(Date.now() - t).toISOString()) });
  const extras = fc.dictionary(fc.constantFrom('desktop', 'userProfile', 'other'), fc.record({ updatedAt: fc.constant(T0), v: text }));
  await fc.assert(
    fc.asyncProperty(fc.array(fc.oneof(rec, rec.map((r) => ({ id: r.id, tombstone: true, updatedAt: r.updatedAt }))), { maxLength: 6 }), extras, async (items, ex) => {
      const local = doc(items, ex);
      const remote = standInRemote();
      await pushRemoteOnce(remote, PW, local);
      const pulled = await pullRemoteOnce(remote, PW);
      assert.equal(await fingerprint(pulled.doc), await fingerprint(local));
      // …and a two-way sync on top of it has nothing left to do.
      const again = await syncOnce(remote, PW, pulled.doc);
      assert.deepEqual([again.uploaded, again.changedLocal], [false, false]);
    }),
    { numRuns: 6 },
  );
});

// The HTTP side against a local server that answers as the sync server does.
async function withServer(handler, fn) {
  const seen = [];
  const server = http.createServer((req, res) => {
    let body = '';
    req.on('data', (c) => (body += c));
    req.on('end', () => {
      const r = { method: req.method, url: req.url, headers: req.headers, body: body ? JSON.parse(body) : undefined };
      seen.push(r);
      const [status, payload] = handler(r);
      res.writeHead(status, { 'content-type': 'application/json' });
      res.end(typeof payload === 'string' ? payload : JSON.stringify(payload));
    });
  });
  await new Promise((ok) => server.listen(0, '127.0.0.1', ok));
  try {
    return await fn(`http://127.0.0.1:${server.address().port}/`, seen);
  } finally {
    await new Promise((ok) => server.close(ok));
  }
}

test('HTTP remote: headers, body, answers, 409 and failures are read as the client must', async () => {
  const answers = {
    'GET /api/v1/vault/backup': [200, { success: true, message: '', data: { hasBackup: false, payloadSha256: '' } }],
    'POST /api/v1/vault/backup': [200, { success: true, data: { payloadSha256: 'abc' } }],
    'GET /api/v1/vault/keys/me': [200, { success: true, data: { publicJwk: { kty: 'EC' } } }],
    'PUT /api/v1/vault/shared/v1': [409, { success: false, message: '共享库已被其他成员修改' }],
    'GET /api/v1/vault/shared': [500, 'not json'],
    'GET /api/v1/vault/emergency': [200, { success: false }],
  };
  await withServer((r) => answers[`${r.method} ${r.url}`] || [404, {}], async (base, seen) => {
    const cloud = createHttpRemote({ base, token: () => 'tok-1' });
    const res = await syncOnce(cloud, PW, doc([item('a', 'A')]));
    assert.equal(res.remoteSha, 'abc');
    const [get, post] = seen;
    assert.equal(get.headers.authorization, 'Bearer tok-1');
    assert.equal(get.headers['content-type'], undefined);
    assert.equal(post.url, '/api/v1/vault/backup');
    assert.equal(post.headers['content-type'], 'application/json');
    assert.deepEqual(Object.keys(post.body), ['encryptedBlob', 'itemCount', 'identityCount', 'clientVersion', 'baseSha256']);
    assert.deepEqual([post.body.itemCount, post.body.clientVersion, post.body.baseSha256], [1, CLOUD_CLIENT_VERSION, '']);
    assert.equal(CLOUD_CLIENT_VERSION, `desktop-${APP_VERSION}`);
    assert.equal(post.body.encryptedBlob.format, 'quillet-envelope');

    await pushRemoteOnce(cloud, PW, doc([]));
    assert.equal('baseSha256' in seen.at(-1).body, false);

    assert.deepEqual(await cloud.api('GET', '/api/v1/vault/keys/me'), { publicJwk: { kty: 'EC' } });
    const strictFailures = [
      ['PUT', '/api/v1/vault/shared/v1', { message: '共享库已被其他成员修改', status: 409 }],
      ['GET', '/api/v1/vault/shared', { message: '服务器返回 500', status: 500 }],
      ['GET', '/api/v1/vault/emergency', { message: '服务器返回 200', status: 200 }],
    ];
    for (const [method, path, want] of strictFailures) await assert.rejects(cloud.api(method, path, method === 'GET' ? undefined : { blob: {} }), want, path);
    assert.deepEqual(seen.find((r) => r.method === 'PUT').body, { blob: {} });
    // Without a token held, no Authorization header at all.
    await createHttpRemote({ base, token: '' }).request('/api/v1/vault/backup');
    assert.equal(seen.at(-1).headers.authorization, undefined);
  });
});

test('HTTP remote: 401 logs out (unless auth is false), refused reads and uploads carry the server\'s words', async () => {
  let status = 401;
  await withServer((r) => (r.url === '/api/v1/vault/auth/login' ? [401, { success: false, message: '用户名或密码错误' }] : [status, status === 401 ? { success: false } : { success: false, message: status === 503 ? '维护中' : '' }]), async (base) => {
    let expired = 0;
    const cloud = createHttpRemote({ base, token: 'old', onAuthExpired: () => (expired += 1) });
    await assert.rejects(syncOnce(cloud, PW, doc([])), { code: 'AUTH_EXPIRED', message: '登录已过期，请重新登录后再同步', status: 401 });
    assert.equal(expired, 1);
    // A login answered 401 is the server's refusal, not an expired session.
    const login = await cloud.request('/api/v1/vault/auth/login', { method: 'POST', body: { username: 'a', password: 'b' }, auth: false });
    assert.deepEqual([login.status, login.body.message, expired], [401, '用户名或密码错误', 1]);
    status = 503;
    await assert.rejects(cloud.getRemote(), { message: '维护中', status: 503 });
    status = 500;
    await assert.rejects(cloud.getRemote(), { message: '读取云端数据失败 (500)', status: 500 });
    await assert.rejects(cloud.putRemote({}, { itemCount: 0, identityCount: 0 }, 'x'), { message: '上传云端数据失败 (500)', status: 500 });
  });
});

test('HTTP remote: an unreachable server gives the network message and changes nothing', async () => {
  const closed = http.createServer();
  await new Promise((ok) => closed.listen(0, '127.0.0.1', ok));
  const port = closed.address().port;
  await new Promise((ok) => closed.close(ok));
  const cloud = createHttpRemote({ base: `http://127.0.0.1:${port}`, token: 't' });
  await assert.rejects(syncOnce(cloud, PW, doc([item('a', 'A')])), { message: '无法连接同步服务器，请检查网络或服务器地址' });
});
