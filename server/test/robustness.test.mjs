// Hostile and broken clients must not stop the server from answering others, and a crash never
// leaves a half-written backup.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { randomBytes } from 'node:crypto';
import { spawnSync } from 'node:child_process';
import path from 'node:path';
import {
  call, register, sha256, cipherEnvelope, startServer, sqliteStorage, tempDir, TestClock, health, connect,
} from './harness.mjs';

// Resolves with everything the server sent once it closes the connection (or errors).
function drain(sock) {
  return new Promise((resolve) => {
    let data = '';
    sock.on('data', (d) => { data += d; });
    sock.on('error', () => resolve(data));
    sock.on('close', () => resolve(data));
  });
}

describe('robustness', () => {
  let s;
  before(async () => {
    const dir = tempDir();
    s = await startServer({ storage: sqliteStorage(path.join(dir, 'data')), clock: new TestClock(dir),
      args: ['--request-timeout', '2'] });
  });
  after(async () => { await s?.stop(); });

  it('a slow-loris client is cut off while others are answered', async () => {
    const sock = await connect(s.base);
    const closed = drain(sock);
    const request = 'GET /api/v1/vault/health HTTP/1.1\r\nHost: x\r\nX-Slow: ';
    let i = 0;
    const timer = setInterval(() => { if (!sock.destroyed) sock.write(request[i++ % request.length]); }, 200);
    try {
      for (let k = 0; k < 5; k++) assert.equal(await health(s.base), 200);
      const answer = await closed;  // the deadline ends the dribbling request
      assert.ok(!answer.includes('"success":true'), 'the slow request was never served');
    } finally {
      clearInterval(timer);
      sock.destroy();
    }
  });

  it('2 000 idle connections do not lock others out', async () => {
    const dir = tempDir();
    // Default deadline; one address may hold them all here (its own cap is tested below).
    const idle = await startServer({ storage: sqliteStorage(path.join(dir, 'data')),
      args: ['--max-connections-per-address', '0'] });
    const socks = [];
    try {
      for (let i = 0; i < 2000; i++) socks.push(await connect(idle.base));
      const r = await call(idle.base, 'GET', '/api/v1/vault/health');
      assert.equal(r.status, 200);
      const u = await register(idle.base);
      assert.equal((await call(idle.base, 'GET', '/api/v1/vault/backup?metaOnly=1', { token: u.token })).status, 200);
      assert.ok(socks.filter((k) => !k.destroyed).length > 1900, 'the idle connections are still open');
    } finally {
      for (const k of socks) k.destroy();
      await idle.stop();
    }
  });

  it('a 100 MiB body is refused early with 413, declared or chunked', async () => {
    const u = await register(s.base);
    const chunk = Buffer.alloc(1024 * 1024, 0x61);
    for (const chunked of [false, true]) {
      const sock = await connect(s.base);
      const answer = drain(sock);
      sock.write(`POST /api/v1/vault/backup HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer ${u.token}\r\n` +
        'Content-Type: application/json\r\n' +
        (chunked ? 'Transfer-Encoding: chunked\r\n\r\n' : `Content-Length: ${100 * 1024 * 1024}\r\n\r\n`));
      sock.on('error', () => {});
      for (let i = 0; i < 100 && !sock.destroyed; i++) {
        const ok = chunked ? [`${chunk.length.toString(16)}\r\n`, chunk, '\r\n'].map((part) => sock.write(part)).every(Boolean)
          : sock.write(chunk);
        if (!ok) await new Promise((r) => { sock.once('drain', r); sock.once('close', r); });
        if (i === 50) assert.equal(await health(s.base), 200, 'others answered meanwhile');
      }
      const text = await answer;
      assert.match(text, /^HTTP\/1\.1 413/, `chunked=${chunked}`);
      assert.match(text, /access-control-allow-origin: \*/i);
      sock.destroy();
    }
    assert.equal(await health(s.base), 200);
  });

  it('answers a body that never arrives with 408 and a malformed chunked body with 400', async () => {
    const u = await register(s.base);
    // [what, request bytes, expected status line]
    const cases = [
      ['declared body never sent', 'POST /api/v1/vault/auth/login HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\nContent-Length: 100\r\n\r\n{', 408],
      ['authenticated upload stalls', `POST /api/v1/vault/backup HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer ${u.token}\r\nContent-Type: application/json\r\nContent-Length: 5000\r\n\r\n{"encryptedBlob":`, 408],
      ['chunk size not hexadecimal', 'POST /api/v1/vault/auth/login HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\nZZ\r\n{}\r\n0\r\n\r\n', 400],
      ['chunk longer than its size', 'POST /api/v1/vault/auth/login HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n2\r\n{"a":1}\r\n0\r\n\r\n', 400],
    ];
    for (const [what, bytes, status] of cases) {
      const sock = await connect(s.base);
      const answer = drain(sock);
      sock.write(bytes);
      const text = await answer;
      assert.match(text, new RegExp(`^HTTP/1\\.1 ${status} `), `${what}: ${text.slice(0, 80)}`);
      assert.match(text, /"success":false/);
      assert.equal(await health(s.base), 200);
    }
  });

  it('garbage bytes get 400 or a closed connection, and the server goes on', async () => {
    const inputs = [randomBytes(4096), Buffer.from('GET / HTTP/9.9\r\n\r\n'), Buffer.from('\r\n\r\n\r\n'),
      Buffer.from(`GET /${'a'.repeat(20000)} HTTP/1.1\r\nHost: x\r\n\r\n`),
      Buffer.from(`GET / HTTP/1.1\r\nHost: x\r\nX-Big: ${'b'.repeat(17 * 1024)}\r\n\r\n`),
      Buffer.from('POST /api/v1/vault/auth/login HTTP/1.1\r\nHost: x\r\nContent-Length: -5\r\n\r\n')];
    for (const input of inputs) {
      const sock = await connect(s.base);
      const answer = drain(sock);
      sock.write(input);
      const text = await answer;
      if (text) assert.match(text, /^HTTP\/1\.1 (400|404|413|431)/, text.slice(0, 60));
      assert.equal(await health(s.base), 200);
    }
  });

  it('refuses connections over the cap instead of failing later', async () => {
    const dir = tempDir();
    const capped = await startServer({ storage: sqliteStorage(path.join(dir, 'data')), args: ['--max-connections', '20'] });
    const socks = [];
    try {
      for (let i = 0; i < 20; i++) socks.push(await connect(capped.base));
      await new Promise((r) => setTimeout(r, 200));
      const extra = await connect(capped.base);
      const refused = await drain(extra);
      assert.equal(refused, '', 'closed without an answer');
      for (const k of socks) k.destroy();
      // The slots free up once the idle connections are gone.
      let status = 0;
      for (let i = 0; i < 50 && status !== 200; i++) {
        status = await health(capped.base).catch(() => 0);
        if (status !== 200) await new Promise((r) => setTimeout(r, 100));
      }
      assert.equal(status, 200);
    } finally {
      for (const k of socks) k.destroy();
      await capped.stop();
    }
  });
});

describe('crash safety (SQLite)', () => {
  it('SIGKILL during uploads leaves one complete backup and a sound database', async () => {
    const dir = tempDir();
    const storage = sqliteStorage(path.join(dir, 'data'));
    let server = await startServer({ storage });
    const u = await register(server.base);
    const sent = new Map();
    const blob = (i) => cipherEnvelope(i % 250, 1024 * 1024);
    let stop = false;
    const writers = Array.from({ length: 4 }, async (_, w) => {
      for (let i = w; !stop; i += 4) {
        const b = blob(i);
        sent.set(sha256(JSON.stringify(b)), b);
        await call(server.base, 'POST', '/api/v1/vault/backup', { token: u.token, body: { encryptedBlob: b } }).catch(() => {});
      }
    });
    // Kill once some uploads have been stored.
    for (let n = 0; n < 100; n++) {
      const meta = await call(server.base, 'GET', '/api/v1/vault/backup?metaOnly=1', { token: u.token });
      if (meta.body?.data?.hasBackup && n > 5) break;
      await new Promise((r) => setTimeout(r, 50));
    }
    await server.stop('SIGKILL');
    stop = true;
    await Promise.all(writers);

    const check = spawnSync('sqlite3', [path.join(storage.dir, 'quillet.db'), 'PRAGMA integrity_check;'], { encoding: 'utf8' });
    assert.equal(check.stdout.trim(), 'ok', check.stderr);
    server = await startServer({ storage });
    try {
      const r = await call(server.base, 'GET', '/api/v1/vault/backup', { token: u.token });
      assert.equal(r.status, 200);
      assert.equal(r.body.data.hasBackup, true);
      const sha = r.body.data.payloadSha256;
      assert.ok(sent.has(sha), 'the stored backup is one that was sent');
      assert.deepEqual(r.body.data.encryptedBlob, sent.get(sha), 'and it is complete');
      assert.equal(sha256(JSON.stringify(r.body.data.encryptedBlob)), sha);
    } finally {
      await server.stop();
    }
  });
});
