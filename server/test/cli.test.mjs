// The command line: administrator verbs, backups, environment variables, TLS, the plugin centre
// and the share page.
import { describe, it, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import https from 'node:https';
import net from 'node:net';
import path from 'node:path';
import { BIN, call, register, startServer, sqliteStorage, tempDir, TestClock, cipherEnvelope } from './harness.mjs';

const admin = (storage, args, input = '') =>
  spawnSync(BIN, [...args, ...storage.args, '--argon2-memory', '1024'], { input, encoding: 'utf8' });

describe('administrator commands', () => {
  const dir = tempDir();
  const storage = sqliteStorage(path.join(dir, 'data'));
  let s;
  after(async () => { await s?.stop(); });

  it('adds users, resets passwords, disables accounts and revokes tokens', async () => {
    const noDatabase = admin(storage, ['user', 'add', 'Dora', '--email', 'Dora@Example.org'], 'first-pass\n');
    assert.notEqual(noDatabase.status, 0, 'a folder without a database needs --create');
    assert.ok(!fs.existsSync(storage.dir), 'and nothing is made');
    const added = admin(storage, ['user', 'add', 'Dora', '--email', 'Dora@Example.org', '--create'], 'first-pass\n');
    assert.equal(added.status, 0, added.stderr);
    assert.match(added.stdout, /added Dora/);
    assert.notEqual(admin(storage, ['user', 'add', 'dora', '--email', 'x@example.org'], 'first-pass\n').status, 0, 'names are unique');
    s = await startServer({ storage });
    const login = (password, username = 'dora@example.org') =>
      call(s.base, 'POST', '/api/v1/vault/auth/login', { body: { username, password } });
    const first = await login('first-pass');
    assert.equal(first.status, 200);
    const token = first.body.data.token;
    const profile = () => call(s.base, 'GET', '/api/v1/vault/auth/profile', { token });

    const revoked = admin(storage, ['user', 'revoke-tokens', 'DORA']);
    assert.equal(revoked.status, 0);
    assert.match(revoked.stdout, /ended 1 session of DORA/);
    assert.equal((await profile()).status, 401);
    assert.equal(admin(storage, ['user', 'reset-password', 'dora'], 'second-pass\n').status, 0);
    assert.equal((await login('first-pass')).status, 400);
    const second = await login('second-pass');
    assert.equal(second.status, 200);
    assert.equal(admin(storage, ['user', 'disable', 'dora']).status, 0);
    // The disabled account's login is told why, as the login itself is, not sent to log in again.
    const held = await call(s.base, 'GET', '/api/v1/vault/share', { token: second.body.data.token });
    assert.deepEqual([held.status, held.body.message], [403, '这个账号已被停用，请联系服务器管理员']);
    const upload = await call(s.base, 'POST', '/api/v1/vault/backup', { token: second.body.data.token,
      body: { encryptedBlob: cipherEnvelope(1), itemCount: 1 } });
    assert.deepEqual([upload.status, upload.body.message], [403, '这个账号已被停用，请联系服务器管理员']);
    // Enabling the account again ends those logins: the user signs in afresh.
    const enabledAgain = admin(storage, ['user', 'enable', 'dora']);
    assert.equal(enabledAgain.status, 0);
    assert.equal((await call(s.base, 'GET', '/api/v1/vault/share', { token: second.body.data.token })).status, 401);
    assert.equal(admin(storage, ['user', 'disable', 'dora']).status, 0);
    const refused = await login('second-pass');
    assert.equal(refused.status, 403);
    const enabled = admin(storage, ['user', 'enable', 'dora']);
    assert.equal(enabled.status, 0);
    assert.match(enabled.stdout, /enabled dora/);
    assert.equal((await login('second-pass')).status, 200);
    assert.notEqual(admin(storage, ['user', 'disable', 'nobody-at-all']).status, 0);
  });

  it('keeps ten earlier backups, restores one, and copies the database', async () => {
    const u = await register(s.base);
    let base = '';
    for (let i = 1; i <= 13; i++) {
      const r = await call(s.base, 'POST', '/api/v1/vault/backup', { token: u.token,
        body: { encryptedBlob: cipherEnvelope(i), itemCount: i, baseSha256: base } });
      assert.equal(r.status, 200);
      base = r.body.data.payloadSha256;
    }
    const listed = admin(storage, ['user', 'backups', u.username]);
    assert.equal(listed.status, 0, listed.stderr);
    const lines = listed.stdout.trim().split('\n');
    assert.equal(lines.length, 11, listed.stdout);
    assert.match(lines[0], /^13\tcurrent/);
    assert.match(lines[10], /^3\tkept/);
    assert.equal(admin(storage, ['user', 'restore-backup', u.username, '2']).status, 1, 'no longer kept');
    assert.equal(admin(storage, ['user', 'restore-backup', u.username, '5']).status, 0);
    const now = await call(s.base, 'GET', '/api/v1/vault/backup', { token: u.token });
    assert.deepEqual(now.body.data.encryptedBlob, cipherEnvelope(5));
    assert.equal(now.body.data.itemCount, 5);

    const copy = path.join(dir, 'copy.db');
    const b = admin(storage, ['backup', copy]);
    assert.equal(b.status, 0, b.stderr);
    const users = execFileSync('sqlite3', [copy, 'SELECT count(*) FROM users; PRAGMA integrity_check;'], { encoding: 'utf8' });
    assert.deepEqual(users.trim().split('\n'), ['2', 'ok']);
    assert.notEqual(admin(storage, ['backup', copy]).status, 0, 'never overwrites');
  });
});

describe('operator mistakes', () => {
  // Runs the binary in a fresh working folder, so anything it creates there shows.
  const run = (args) => {
    const cwd = tempDir();
    const r = spawnSync(BIN, args, { cwd, encoding: 'utf8', timeout: 20_000 });
    return { ...r, made: fs.readdirSync(cwd) };
  };

  it('--help on every verb prints help and does nothing else', () => {
    for (const args of [['serve', '--help'], ['serve', '--listen', '127.0.0.1:0', '-h'], ['user', '--help'],
      ['user', 'add', 'x', '--help'], ['backup', '--help'], ['backup', 'copy.db', '--help']]) {
      const r = run(args);
      assert.equal(r.status, 0, `${args.join(' ')}: ${r.stderr}`);
      assert.match(r.stdout, /^usage: quillet-server /, args.join(' '));
      assert.deepEqual(r.made, [], `${args.join(' ')} made ${r.made}`);
    }
  });

  it('refuses unknown flags and folders without a database', () => {
    // [args, what the error names]
    const cases = [
      [['serve', '--listne', '127.0.0.1:0'], /unknown flag --listne/],
      [['serve', '--data', 'd', 'extra'], /takes no argument/],
      [['backup', 'copy.db', '--dat', 'x'], /unknown flag --dat/],
      [['backup', 'copy.db', '--data', 'no-such-folder'], /no database in no-such-folder/],
      [['user', 'enable', 'dora', '--data', 'no-such-folder'], /no database in no-such-folder.*--create/],
      [['user', 'add', 'dora', '--email', 'd@example.org', '--emial', 'x'], /unknown flag --emial/],
      [['frobnicate'], /unknown command frobnicate/],
    ];
    for (const [args, why] of cases) {
      const r = run(args);
      assert.notEqual(r.status, 0, args.join(' '));
      assert.match(r.stderr, why, args.join(' '));
      assert.deepEqual(r.made, [], `${args.join(' ')} made ${r.made}`);
    }
  });
});

describe('server settings', () => {
  const servers = [];
  after(async () => { for (const s of servers) await s.stop(); });

  it('takes every flag from QUILLET_SERVER_ variables, with the command line winning', async () => {
    const dir = tempDir();
    const s = await startServer({ storage: { args: [] }, env: {
      QUILLET_SERVER_DATA: path.join(dir, 'data'), QUILLET_SERVER_REGISTRATION: 'closed',
      QUILLET_SERVER_PUBLIC_BASE: 'https://vault.example.org/' } });
    servers.push(s);
    assert.ok(fs.existsSync(path.join(dir, 'data', 'quillet.db')));
    const h = await call(s.base, 'GET', '/api/v1/vault/health');
    assert.equal(h.body.registrationOpen, false);
    assert.equal(h.body.data.registrationOpen, false);
    const r = await call(s.base, 'POST', '/api/v1/vault/auth/register', { body: { username: 'eve1', email: 'e@example.org', password: 'secret-1' } });
    assert.equal(r.status, 403);
    assert.equal(r.body.message, '服务器已关闭新用户注册');
    const page = await fetch(`${s.base}/s/abcDEF123_-`);
    assert.match(await page.text(), /content="https:\/\/vault\.example\.org"/);

    const over = await startServer({ storage: { args: [] }, args: ['--registration', 'open'], env: {
      QUILLET_SERVER_DATA: path.join(dir, 'data2'), QUILLET_SERVER_REGISTRATION: 'closed' } });
    servers.push(over);
    assert.equal((await call(over.base, 'GET', '/api/v1/vault/health')).body.registrationOpen, true);
  });

  it('slows down guessing: per client address and per account, with a Chinese 429', async () => {
    const dir = tempDir();
    const clock = new TestClock(dir);
    const s = await startServer({ storage: sqliteStorage(path.join(dir, 'data')), clock, args: ['--auth-limit', '5'] });
    servers.push(s);
    const u = await register(s.base);  // the first of five attempts this minute
    const loginAt = (base) => (password, username = u.username) =>
      call(base, 'POST', '/api/v1/vault/auth/login', { body: { username, password } });
    // `failures` wrong guesses are refused as such; then even the right password gets a Chinese 429.
    const guessUntilRefused = async (login, failures) => {
      for (let i = 0; i < failures; i++) assert.equal((await login('wrong-one')).status, 400);
      const refused = await login(u.password);
      assert.equal(refused.status, 429);
      assert.match(refused.body.message, /[\u4e00-\u9fff]/);
    };
    const login = loginAt(s.base);
    await guessUntilRefused(login, 4);
    const reg = await call(s.base, 'POST', '/api/v1/vault/auth/register', { body: { username: 'late1', email: 'late1@example.org', password: 'secret-1' } });
    assert.equal(reg.status, 429, 'registration counts too');
    clock.advance(61);
    assert.equal((await login(u.password)).status, 200, 'a new minute');

    // Per account: after a few free failures each one makes the next attempt wait (the answer
    // says how long), even for the right password; other accounts are unaffected, and the wait
    // is short: the right password gets in once it has passed.
    const t = await startServer({ storage: sqliteStorage(path.join(dir, 'data')), clock });
    servers.push(t);
    const other = await register(t.base);
    const tlogin = loginAt(t.base);
    await guessUntilRefused(tlogin, 6);
    const refused = await tlogin(u.password);
    assert.equal(Number(refused.headers.get('retry-after')), 1);
    assert.match(refused.body.message, /1 秒后再试/);
    assert.equal((await tlogin(other.password, other.username)).status, 200);
    clock.advance(1);
    assert.equal((await tlogin(u.password)).status, 200);
  });

  it('serves the share page and its assets with a strict policy', async () => {
    const dir = tempDir();
    const s = await startServer({ storage: sqliteStorage(path.join(dir, 'data')) });
    servers.push(s);
    const page = await fetch(`${s.base}/s/AbCdEfGhIjKlMnOpQrStUv`);
    assert.equal(page.status, 200);
    assert.match(page.headers.get('content-type'), /text\/html/);
    assert.match(page.headers.get('content-security-policy'), /default-src 'none'/);
    assert.equal(page.headers.get('referrer-policy'), 'no-referrer');
    const html = await page.text();
    assert.match(html, /\/assets\/quillet-core\.js/);
    const core = await fetch(`${s.base}/assets/quillet-core.js`);
    assert.equal(core.status, 200);
    assert.match(core.headers.get('content-type'), /javascript/);
    assert.equal(await core.text(), fs.readFileSync(path.join(path.dirname(BIN), '..', 'assets', 'quillet-core.js'), 'utf8'));
    assert.equal((await fetch(`${s.base}/assets/share.js`)).status, 200);
    assert.equal((await fetch(`${s.base}/s/bad%2Fid`)).status, 404);
    assert.equal((await fetch(`${s.base}/assets/../quillet.db`)).status, 404);
  });

  it('serves the plugin centre folder read-only and never outside it', async () => {
    const dir = tempDir();
    const centre = path.join(dir, 'centre');
    fs.mkdirSync(path.join(centre, 'packages'), { recursive: true });
    fs.writeFileSync(path.join(centre, 'catalog.json'), '{"plugins":[]}');
    fs.writeFileSync(path.join(centre, 'packages', 'json-tool.qlplugin.json'), '{"id":"json-tool"}');
    fs.writeFileSync(path.join(centre, '.hidden'), 'no');
    fs.writeFileSync(path.join(dir, 'secret.txt'), 'outside');
    fs.symlinkSync(path.join(dir, 'secret.txt'), path.join(centre, 'link.txt'));
    const s = await startServer({ storage: sqliteStorage(path.join(dir, 'data')), args: ['--plugin-centre', centre] });
    servers.push(s);
    const cat = await fetch(`${s.base}/quillet-plugins/catalog.json`);
    assert.equal(cat.status, 200);
    assert.equal(await cat.text(), '{"plugins":[]}');
    assert.equal(cat.headers.get('access-control-allow-origin'), '*');
    assert.equal((await fetch(`${s.base}/quillet-plugins/packages/json-tool.qlplugin.json`)).status, 200);
    const { hostname, port } = new URL(s.base);
    for (const p of ['/quillet-plugins/../secret.txt', '/quillet-plugins/%2e%2e/secret.txt', '/quillet-plugins/packages/..%2f..%2fsecret.txt',
      '/quillet-plugins/link.txt', '/quillet-plugins/.hidden', '/quillet-plugins/', '/quillet-plugins/packages',
      '/quillet-plugins//etc/passwd', '/quillet-plugins/%00']) {
      // Raw request: fetch would normalise the dot segments away before sending.
      const status = await new Promise((resolve, reject) => {
        const sock = net.connect(Number(port), hostname, () => sock.write(`GET ${p} HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n`));
        let data = '';
        sock.on('data', (d) => { data += d; });
        sock.on('end', () => resolve(Number(data.split(' ')[1])));
        sock.on('error', reject);
      });
      assert.equal(status, 404, p);
    }
    const put = await fetch(`${s.base}/quillet-plugins/catalog.json`, { method: 'PUT', body: 'x' });
    assert.equal(put.status, 405);
  });

  it('speaks TLS when given a certificate and key', async () => {
    const dir = tempDir();
    const cert = path.join(dir, 'cert.pem'), key = path.join(dir, 'key.pem');
    execFileSync('openssl', ['req', '-x509', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:P-256', '-nodes', '-days', '1',
      '-subj', '/CN=127.0.0.1', '-addext', 'subjectAltName=IP:127.0.0.1', '-keyout', key, '-out', cert], { stdio: 'ignore' });
    const s = await startServer({ storage: sqliteStorage(path.join(dir, 'data')), args: ['--tls-cert', cert, '--tls-key', key] });
    servers.push(s);
    assert.match(s.base, /^https:\/\//);
    const body = await new Promise((resolve, reject) => {
      https.get(`${s.base}/api/v1/vault/health`, { ca: fs.readFileSync(cert) }, (res) => {
        let d = '';
        res.on('data', (c) => { d += c; });
        res.on('end', () => resolve({ status: res.statusCode, json: JSON.parse(d), hsts: res.headers['strict-transport-security'] }));
      }).on('error', reject);
    });
    assert.equal(body.status, 200);
    assert.equal(body.json.success, true);
    assert.match(body.hsts, /^max-age=\d{7,}/, 'HTTPS answers ask browsers to stay on HTTPS');
  });

  it('offers only forward-secret AEAD suites over TLS, in its own order', async () => {
    const dir = tempDir();
    // An RSA certificate: with it a server could also offer static-RSA key exchange.
    const cert = path.join(dir, 'cert.pem'), key = path.join(dir, 'key.pem');
    execFileSync('openssl', ['req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-days', '1',
      '-subj', '/CN=127.0.0.1', '-keyout', key, '-out', cert], { stdio: 'ignore' });
    const s = await startServer({ storage: sqliteStorage(path.join(dir, 'data')), args: ['--tls-cert', cert, '--tls-key', key] });
    servers.push(s);
    const { port } = new URL(s.base);
    // The suite and protocol the server settles on for what the client offers, or null.
    const handshake = (args) => {
      const r = spawnSync('openssl', ['s_client', '-connect', `127.0.0.1:${port}`, ...args],
        { input: '', encoding: 'utf8', timeout: 20_000 });
      const m = r.stdout.match(/Cipher is (\S+)/);
      return m && m[1] !== '(NONE)' ? m[1] : null;
    };
    const old = (cipher) => ['-tls1_2', '-cipher', `${cipher}@SECLEVEL=0`];
    // [what the client offers, what the server must choose (null: refuses)]
    const cases = [
      [old('AES128-SHA'), null],                             // static RSA, CBC
      [old('AES128-GCM-SHA256'), null],                      // static RSA, AEAD
      [old('AES256-SHA256'), null],
      [old('ECDHE-RSA-AES128-SHA'), null],                   // ECDHE, CBC
      [old('ECDHE-RSA-AES256-SHA384'), null],
      [old('DHE-RSA-AES128-GCM-SHA256'), null],              // finite-field DHE
      [old('ECDHE-RSA-DES-CBC3-SHA'), null],
      [['-tls1_1', '-cipher', 'DEFAULT@SECLEVEL=0'], null],
      [old('ECDHE-RSA-AES128-GCM-SHA256'), 'ECDHE-RSA-AES128-GCM-SHA256'],
      [old('ECDHE-RSA-AES256-GCM-SHA384'), 'ECDHE-RSA-AES256-GCM-SHA384'],
      [old('ECDHE-RSA-CHACHA20-POLY1305'), 'ECDHE-RSA-CHACHA20-POLY1305'],
      // The client prefers ChaCha20, then AES-256; the server's order wins.
      [old('ECDHE-RSA-CHACHA20-POLY1305:ECDHE-RSA-AES256-GCM-SHA384:ECDHE-RSA-AES128-GCM-SHA256'), 'ECDHE-RSA-AES128-GCM-SHA256'],
      [['-tls1_3'], 'TLS_AES_256_GCM_SHA384'],
    ];
    for (const [args, want] of cases) assert.equal(handshake(args), want, args.join(' '));
  });
});
