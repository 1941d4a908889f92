// Several stateless servers on one PostgreSQL database behave as one server.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { postgres } from './backends.mjs';
import { call, register, startServer, tempDir, TestClock, cipherEnvelope } from './harness.mjs';

describe('two servers on one PostgreSQL database', () => {
  let a, b, clock;
  before(async () => {
    const storage = await (await postgres()).storage();
    clock = new TestClock(tempDir());
    // Started together on an empty database: the schema is created once.
    [a, b] = await Promise.all([startServer({ storage, clock }), startServer({ storage, clock })]);
  });
  after(async () => { await a?.stop(); await b?.stop(); });

  it('shares accounts and tokens between the servers', async () => {
    const u = await register(a.base);
    const r = await call(b.base, 'GET', '/api/v1/vault/auth/profile', { token: u.token });
    assert.equal(r.status, 200);
    assert.equal(r.body.data.username, u.username);
    const dup = await call(b.base, 'POST', '/api/v1/vault/auth/register', { body: { username: u.username, email: 'x@example.org', password: 'secret-1' } });
    assert.equal(dup.status, 409);
  });

  it('concurrent uploads on one base through both servers have exactly one winner', async () => {
    const u = await register(a.base);
    const first = await call(a.base, 'POST', '/api/v1/vault/backup', { token: u.token, body: { encryptedBlob: cipherEnvelope(1), baseSha256: '' } });
    const base = first.body.data.payloadSha256;
    const results = await Promise.all(Array.from({ length: 60 }, (_, i) => call(i % 2 ? a.base : b.base, 'POST',
      '/api/v1/vault/backup', { token: u.token, body: { encryptedBlob: cipherEnvelope(2, 48 + 3 * (i + 1)), baseSha256: base } })));
    const winners = results.filter((r) => r.status === 200);
    assert.equal(winners.length, 1, results.map((r) => r.status).join(','));
    assert.equal(results.filter((r) => r.status === 409).length, 59);
    for (const s of [a, b]) {
      const now = await call(s.base, 'GET', '/api/v1/vault/backup?metaOnly=1', { token: u.token });
      assert.equal(now.body.data.payloadSha256, winners[0].body.data.payloadSha256);
    }
  });

  it('first uploads with an empty base race to one winner too', async () => {
    const u = await register(a.base);
    const results = await Promise.all(Array.from({ length: 20 }, (_, i) => call(i % 2 ? a.base : b.base, 'POST',
      '/api/v1/vault/backup', { token: u.token, body: { encryptedBlob: cipherEnvelope(3, 48 + 3 * i), baseSha256: '' } })));
    assert.equal(results.filter((r) => r.status === 200).length, 1);
  });

  it('read-modify-write cycles through both servers lose no update', async () => {
    const u = await register(a.base);
    await call(a.base, 'POST', '/api/v1/vault/backup', { token: u.token, body: { encryptedBlob: cipherEnvelope(1), itemCount: 0 } });
    // Each client adds one to the stored count, retrying on 409 as the sync cycle does.
    const increment = async (server, n) => {
      for (let done = 0; done < n;) {
        const cur = (await call(server.base, 'GET', '/api/v1/vault/backup?metaOnly=1', { token: u.token })).body.data;
        const r = await call(server.base, 'POST', '/api/v1/vault/backup', { token: u.token,
          body: { encryptedBlob: cipherEnvelope(1 + ((cur.itemCount + 1) % 200)), itemCount: cur.itemCount + 1, baseSha256: cur.payloadSha256 } });
        if (r.status === 200) done++;
        else assert.equal(r.status, 409, r.text);
      }
    };
    await Promise.all([increment(a, 15), increment(b, 15), increment(a, 15), increment(b, 15)]);
    const end = await call(b.base, 'GET', '/api/v1/vault/backup?metaOnly=1', { token: u.token });
    assert.equal(end.body.data.itemCount, 60);
  });
});
