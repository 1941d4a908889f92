// Memory and connection limits: a body is read only once its sender may send it, every body and
// answer held in memory counts against one budget, and one address cannot take every connection.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { call, register, startServer, sqliteStorage, tempDir, TestClock, health, connect } from './harness.mjs';

// Resolves with the first complete answer head (or everything sent before the close).
function firstAnswer(sock) {
  return new Promise((resolve) => {
    let data = '';
    sock.on('data', (d) => { data += d; if (data.includes('\r\n\r\n')) resolve(data); });
    sock.on('error', () => resolve(data));
    sock.on('close', () => resolve(data));
  });
}

async function server(args) {
  const dir = tempDir();
  return startServer({ storage: sqliteStorage(path.join(dir, 'data')), clock: new TestClock(dir), args });
}

const head = (p, extra = '') =>
  `POST ${p} HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n${extra}`;

describe('limits before the body', () => {
  let s, user;
  before(async () => {
    s = await server(['--request-timeout', '30', '--memory-budget', '32']);
    user = await register(s.base);
  });
  after(async () => { await s?.stop(); });

  it('answers 401 from the header alone when a large upload has no valid login', async () => {
    // [what, extra header lines]: none of the 16 MiB is sent; the answer must not wait for it.
    const cases = [
      ['no token', ''],
      ['a wrong token', 'Authorization: Bearer not-a-token\r\n'],
    ];
    for (const [what, auth] of cases) {
      for (const framing of [`Content-Length: ${16 * 1024 * 1024 - 1}\r\n`, 'Transfer-Encoding: chunked\r\n']) {
        const sock = await connect(s.base);
        const answer = firstAnswer(sock);
        sock.write(head('/api/v1/vault/backup', auth + framing) + '\r\n');
        const text = await answer;
        sock.destroy();
        assert.match(text, /^HTTP\/1\.1 401/, `${what}, ${framing.trim()}`);
        assert.match(text, auth ? /"message":"登录已过期/ : /"message":"请先登录/);
      }
    }
  });

  it('answers 503 with Retry-After once held bodies spend the budget, and others go on', async () => {
    const held = [];
    const upload = `Authorization: Bearer ${user.token}\r\nContent-Length: ${15 * 1024 * 1024}\r\n`;
    try {
      // 15 MiB each against a 32 MiB budget. "100 Continue" says a body is admitted and held.
      for (let i = 0; i < 2; i++) {
        const sock = await connect(s.base);
        held.push(sock);
        const answer = firstAnswer(sock);
        sock.write(head('/api/v1/vault/backup', upload + 'Expect: 100-continue\r\n') + '\r\n');
        assert.match(await answer, /^HTTP\/1\.1 100/);
        sock.write('{');
      }
      const third = await connect(s.base);
      held.push(third);
      const answer = firstAnswer(third);
      third.write(head('/api/v1/vault/backup', upload) + '\r\n{');
      const refused = await answer;
      assert.match(refused, /^HTTP\/1\.1 503/);
      assert.match(refused, /retry-after: \d+/i);
      assert.equal(await health(s.base), 200);
      const meta = await call(s.base, 'GET', '/api/v1/vault/backup?metaOnly=1', { token: user.token });
      assert.equal(meta.status, 200);
    } finally {
      for (const k of held) k.destroy();
    }
    // Dropped bodies give their bytes back.
    let status = 0;
    for (let i = 0; i < 50 && status !== 200; i++) {
      const r = await call(s.base, 'POST', '/api/v1/vault/backup', { token: user.token, raw: '{"encryptedBlob":1}' });
      status = r.status === 400 ? 200 : r.status;
      if (status !== 200) await new Promise((r) => setTimeout(r, 100));
    }
    assert.equal(status, 200, 'the budget came back');
  });
});

describe('connections per address', () => {
  it('refuses an address over its share while others are answered', async () => {
    const s = await server(['--max-connections-per-address', '5']);
    const socks = [];
    try {
      for (let i = 0; i < 5; i++) socks.push(await connect(s.base));
      await new Promise((r) => setTimeout(r, 200));
      const extra = await connect(s.base);
      assert.equal(await firstAnswer(extra), '', 'closed without an answer');
      socks.pop().destroy();
      let status = 0;
      for (let i = 0; i < 50 && status !== 200; i++) {
        status = await health(s.base).catch(() => 0);
        if (status !== 200) await new Promise((r) => setTimeout(r, 100));
      }
      assert.equal(status, 200, 'a freed slot is taken again');
    } finally {
      for (const k of socks) k.destroy();
      await s.stop();
    }
  });
});
