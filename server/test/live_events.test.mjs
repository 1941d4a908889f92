// Live sync: every signed-in device holds one event stream and hears of changes to what its
// account can see (its backup, shared vaults it is in, emergency grants naming it), with kinds,
// ids and checksums only. Against the real server on SQLite and PostgreSQL, and across two
// server processes on one PostgreSQL database.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { BACKENDS, freshServer, postgres } from './backends.mjs';
import { call, register, startServer, tempDir, TestClock, cipherEnvelope, sealed, wrappedKey, publicJwk } from './harness.mjs';

// One event stream read with fetch, as the page reads it: events and comment lines as they come.
async function openStream(base, token) {
  const ctl = new AbortController();
  const res = await fetch(`${base}/api/v1/vault/events`, { headers: token ? { Authorization: `Bearer ${token}` } : {}, signal: ctl.signal });
  const stream = { status: res.status, headers: res.headers, events: [], comments: 0, ended: false, close: () => ctl.abort() };
  if (res.status !== 200) { stream.body = await res.json().catch(() => null); return stream; }
  const waiters = new Set();
  const wake = () => { for (const w of waiters) w(); };
  (async () => {
    const reader = res.body.pipeThrough(new TextDecoderStream()).getReader();
    let buf = '';
    try {
      for (;;) {
        const { value, done } = await reader.read();
        if (done) break;
        buf += value;
        for (let at; (at = buf.indexOf('\n\n')) >= 0;) {
          const block = buf.slice(0, at);
          buf = buf.slice(at + 2);
          const data = block.split('\n').filter((l) => l.startsWith('data: ')).map((l) => l.slice(6)).join('\n');
          if (data) stream.events.push(JSON.parse(data));
          else if (block.startsWith(':')) stream.comments += 1;
        }
        wake();
      }
    } catch { /* aborted */ }
    stream.ended = true;
    wake();
  })();
  // Resolves with the first event (from `from` on) that `pred` accepts.
  stream.next = (pred, { from = 0, timeout = 20000 } = {}) => new Promise((resolve, reject) => {
    const where = new Error().stack.split('\n').find((l) => l.includes('TestContext'))?.trim();
    const check = () => {
      const hit = stream.events.slice(from).find(pred);
      if (hit) { waiters.delete(check); clearTimeout(t); resolve(hit); }
      else if (stream.ended) { waiters.delete(check); clearTimeout(t); reject(new Error('stream ended')); }
    };
    const t = setTimeout(() => { waiters.delete(check); reject(new Error(`no such event (${where}); got ${JSON.stringify(stream.events)}`)); }, timeout);
    waiters.add(check);
    check();
  });
  stream.until = (pred, timeout = 20000) => new Promise((resolve, reject) => {
    const check = () => { if (pred(stream)) { waiters.delete(check); clearTimeout(t); resolve(); } };
    const t = setTimeout(() => { waiters.delete(check); reject(new Error('condition not met')); }, timeout);
    waiters.add(check);
    check();
  });
  await stream.next((e) => e.kind === 'hello');
  return stream;
}

const upload = async (base, token, tag, baseSha256) => {
  const r = await call(base, 'POST', '/api/v1/vault/backup', { token, body: { encryptedBlob: cipherEnvelope(tag, 48 + tag), ...(baseSha256 !== undefined ? { baseSha256 } : {}) } });
  assert.equal(r.status, 200, r.text);
  return r.body.data.payloadSha256;
};

for (const backend of BACKENDS) {
  describe(`live sync events (${backend})`, () => {
    let s;
    const streams = [];
    const open = async (token) => { const st = await openStream(s.base, token); streams.push(st); return st; };
    before(async () => { s = await freshServer(backend, { args: ['--max-streams-per-account', '3', '--event-ping', '1', '--stream-recheck', '1'] }); });
    after(async () => { for (const st of streams) st.close(); await s?.stop(); });

    it('a backup upload reaches every stream of the account with its checksum, and no other account; the opening event names the backup now stored', async () => {
      const a = await register(s.base);
      const other = await register(s.base);
      const [a1, a2, o] = [await open(a.token), await open(a.token), await open(other.token)];
      assert.equal(a1.headers.get('content-type'), 'text/event-stream; charset=utf-8');
      assert.equal(a1.headers.get('cache-control'), 'no-store');
      assert.deepEqual(a1.events[0], { kind: 'hello', backup: '' });
      const sha = await upload(s.base, a.token, 1, '');
      for (const st of [a1, a2]) assert.deepEqual(await st.next((e) => e.kind === 'backup'), { kind: 'backup', sha });
      // The other account hears of its own upload only.
      const own = await upload(s.base, other.token, 2, '');
      assert.equal((await o.next((e) => e.kind === 'backup')).sha, own);
      // A stale upload changes nothing and tells nobody.
      const stale = await call(s.base, 'POST', '/api/v1/vault/backup', { token: a.token, body: { encryptedBlob: cipherEnvelope(3), baseSha256: 'old' } });
      assert.equal(stale.status, 409);
      const later = await open(a.token);
      assert.deepEqual(later.events[0], { kind: 'hello', backup: sha });
      const next = await upload(s.base, a.token, 4, sha);
      await a1.next((e) => e.sha === next);
      const seen = o.comments;
      await o.until(() => o.comments > seen);  // a keep-alive later: anything for it has arrived
      assert.deepEqual(a1.events.filter((e) => e.kind === 'backup').map((e) => e.sha), [sha, next]);
      assert.deepEqual(o.events.filter((e) => e.kind === 'backup').map((e) => e.sha), [own]);
      for (const st of [a1, a2, later]) st.close();
    });

    it('shared vaults and emergency grants: every member and both parties are told, with ids only, a removed member too', async () => {
      const owner = await register(s.base);
      const member = await register(s.base);
      await call(s.base, 'PUT', '/api/v1/vault/keys/me', { token: member.token, body: { publicJwk: publicJwk(), encryptedPrivate: sealed(7) } });
      const [so, sm] = [await open(owner.token), await open(member.token)];
      const made = await call(s.base, 'POST', '/api/v1/vault/shared', { token: owner.token, body: { blob: sealed(1), wrappedKey: wrappedKey(1) } });
      const vaultId = made.body.data.vaultId;
      await so.next((e) => e.kind === 'shared' && e.vaultId === vaultId);
      let from = sm.events.length;
      const added = await call(s.base, 'POST', `/api/v1/vault/shared/${vaultId}/members`, { token: owner.token, body: { username: member.username, role: 'editor', wrappedKey: wrappedKey(2) } });
      assert.equal(added.status, 200, added.text);
      await sm.next((e) => e.kind === 'shared' && e.vaultId === vaultId, { from });
      const saved = await call(s.base, 'PUT', `/api/v1/vault/shared/${vaultId}`, { token: member.token, body: { blob: sealed(3), baseSha: made.body.data.blobSha } });
      assert.equal(saved.status, 200, saved.text);
      const toldOwner = await so.next((e) => e.kind === 'shared' && e.sha === saved.body.data.blobSha);
      assert.deepEqual(toldOwner, { kind: 'shared', vaultId, sha: saved.body.data.blobSha });
      from = sm.events.length;
      await call(s.base, 'DELETE', `/api/v1/vault/shared/${vaultId}/members/${member.username}`, { token: owner.token });
      await sm.next((e) => e.kind === 'shared' && e.vaultId === vaultId, { from });

      // The grantee's request reaches the grantor; the grantor's answer reaches the grantee; each
      // step is told to both parties.
      const grant = await call(s.base, 'POST', '/api/v1/vault/emergency', { token: owner.token, body: { granteeUsername: member.username, waitDays: 7, wrappedKey: wrappedKey(4), grantorWrappedKey: wrappedKey(5), snapshot: sealed(6) } });
      assert.equal(grant.status, 200, grant.text);
      const id = grant.body.data.id;
      const told = (st) => st.events.filter((e) => e.kind === 'emergency' && e.id === id).length;
      for (const [n, step] of [[1, null], [2, () => call(s.base, 'POST', `/api/v1/vault/emergency/${id}/request`, { token: member.token })],
        [3, () => call(s.base, 'POST', `/api/v1/vault/emergency/${id}/reject`, { token: owner.token })],
        [4, () => call(s.base, 'DELETE', `/api/v1/vault/emergency/${id}`, { token: owner.token })]]) {
        if (step) assert.equal((await step()).status, 200);
        for (const st of [so, sm]) await st.until(() => told(st) >= n);
      }
      assert.deepEqual(sm.events.find((e) => e.kind === 'emergency'), { kind: 'emergency', id });
      // Events carry kinds, ids and checksums, nothing stored.
      for (const e of [...so.events, ...sm.events]) {
        assert.deepEqual(Object.keys(e).filter((k) => !['kind', 'vaultId', 'sha', 'id', 'backup'].includes(k)), []);
      }
      so.close();
      sm.close();
    });

    it('refuses a stream without a valid login, bounds the streams of one account, keeps idle streams alive with comments and ends those whose login ended', async () => {
      assert.equal((await openStream(s.base, '')).status, 401);
      assert.equal((await openStream(s.base, 'not-a-token')).status, 401);
      const u = await register(s.base);
      const held = [await open(u.token), await open(u.token), await open(u.token)];
      const over = await openStream(s.base, u.token);
      assert.equal(over.status, 429);
      assert.equal(over.body.success, false);
      // A closed stream frees its place.
      held[0].close();
      await held[1].until((st) => st.comments >= 2);
      let again;
      for (let i = 0; i < 50 && !again; i++) {
        const st = await openStream(s.base, u.token);
        if (st.status === 200) again = st;
        else await new Promise((r) => setTimeout(r, 100));
      }
      assert.ok(again, 'a place came free');
      streams.push(again);
      // Ordinary requests are served beside the open streams.
      assert.equal((await call(s.base, 'GET', '/api/v1/vault/backup?metaOnly=1', { token: u.token })).status, 200);
      // A login that ends (here a logout) ends its streams too; the account's others stay.
      const v = await register(s.base);
      const [ending, staying] = [await open(v.token), await open((await call(s.base, 'POST', '/api/v1/vault/auth/login', { body: { username: v.username, password: v.password } })).body.data.token)];
      assert.equal((await call(s.base, 'POST', '/api/v1/vault/auth/logout', { token: v.token })).status, 200);
      await ending.until((st) => st.ended);
      const seen = staying.comments;
      await staying.until((st) => st.comments > seen + 2);
      assert.equal(staying.ended, false);
    });
  });
}

describe('live sync across two server processes on one PostgreSQL database', () => {
  let a, b;
  before(async () => {
    const storage = await (await postgres()).storage();
    const clock = new TestClock(tempDir());
    a = await startServer({ storage, clock });
    b = await startServer({ storage, clock });
  });
  after(async () => { await a?.stop(); await b?.stop(); });

  it('a change through one process reaches the devices connected to the other', async () => {
    const u = await register(a.base);
    const onB = await openStream(b.base, u.token);
    const onA = await openStream(a.base, u.token);
    const sha = await upload(a.base, u.token, 9, '');
    for (const st of [onA, onB]) assert.deepEqual(await st.next((e) => e.kind === 'backup'), { kind: 'backup', sha });
    // And back the other way, once each.
    const next = await upload(b.base, u.token, 10, sha);
    for (const st of [onA, onB]) {
      await st.next((e) => e.sha === next);
      assert.deepEqual(st.events.filter((e) => e.kind === 'backup').map((e) => e.sha), [sha, next]);
    }
    onA.close();
    onB.close();
  });
});
