// Starts the real server binary (SQLite or a throw-away PostgreSQL cluster) for the tests.
import { spawn, spawnSync, execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
export const ROOT = path.resolve(here, '../..');
const BUILD = process.env.QUILLET_BUILD || path.join(ROOT, 'build');
export const BIN = path.join(BUILD, 'bin', 'quillet-server');
const PG_BIN = '/usr/lib/postgresql/15/bin';

if (!fs.existsSync(BIN)) throw new Error(`server binary missing: ${BIN} (run ./scripts/build)`);

export const sha256 = (text) => createHash('sha256').update(text).digest('hex');

// Temporary folders go when the process ends (after the servers using them are stopped).
const tempDirs = [];
export function tempDir(prefix = 'quillet-server-test-') {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), prefix));
  tempDirs.push(dir);
  return dir;
}

export function freePort() {
  return new Promise((resolve, reject) => {
    const s = net.createServer();
    s.once('error', reject);
    s.listen(0, '127.0.0.1', () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });
}

// A clock the server reads through --test-clock: an offset in seconds from the real time.
export class TestClock {
  constructor(dir) {
    this.file = path.join(dir, 'clock-offset');
    this.offset = 0;
    fs.writeFileSync(this.file, '0');
  }
  advance(seconds) {
    if (this.frozenAt !== undefined) this.freeze(this.frozenAt + seconds);
    else this.set(this.offset + seconds);
  }
  set(seconds) {
    this.offset = seconds;
    this.frozenAt = undefined;
    this.write(String(seconds));
  }
  // Stops the server's clock (at `at`, seconds since the epoch; default now) until set() again.
  freeze(at = this.now()) {
    this.frozenAt = at;
    this.write(`=${at}`);
  }
  write(text) {
    fs.writeFileSync(this.file + '.tmp', text);
    fs.renameSync(this.file + '.tmp', this.file);
  }
  now() { return this.frozenAt ?? Math.floor(Date.now() / 1000) + this.offset; }
}

const running = new Set();
process.on('exit', () => {
  for (const p of running) try { p.kill('SIGKILL'); } catch {}
  for (const dir of tempDirs) try { fs.rmSync(dir, { recursive: true, force: true }); } catch {}
});

// Starts `quillet-server serve` on a free port; resolves once it listens.
export async function startServer({ storage, clock, args = [], env = {}, fast = true } = {}) {
  const argv = ['serve', '--listen', '127.0.0.1:0', ...storage.args];
  if (clock) argv.push('--test-clock', clock.file);
  if (fast) argv.push('--argon2-memory', '1024', '--auth-limit', '0');
  argv.push(...args);
  const proc = spawn(BIN, argv, { env: { ...process.env, ...env }, stdio: ['ignore', 'pipe', 'pipe'] });
  running.add(proc);
  let stderr = '';
  proc.stderr.on('data', (d) => { stderr += d; });
  const base = await new Promise((resolve, reject) => {
    let out = '';
    proc.stdout.on('data', (d) => {
      out += d;
      const m = out.match(/listening on (\S+)/);
      if (m) resolve(m[1]);
    });
    proc.once('exit', (code) => reject(new Error(`server exited with ${code}: ${stderr}`)));
  });
  const exited = new Promise((resolve) => proc.once('exit', resolve));
  return {
    base,
    proc,
    stderr: () => stderr,
    async stop(signal = 'SIGTERM') {
      if (proc.exitCode === null && proc.signalCode === null) proc.kill(signal);
      await exited;
      running.delete(proc);
    },
  };
}

export function sqliteStorage(dir = tempDir()) {
  return { kind: 'sqlite', dir, args: ['--data', dir] };
}

// A throw-away PostgreSQL cluster in a temporary folder on a free port, run by an unprivileged
// user (PostgreSQL refuses to run as root).
export async function startPostgres() {
  if (!fs.existsSync(path.join(PG_BIN, 'initdb'))) throw new Error('PostgreSQL 15 is not installed');
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'quillet-pg-'));  // removed by stop()
  const asRoot = process.getuid() === 0;
  const wrap = (cmd, args) => (asRoot ? ['runuser', ['-u', 'nobody', '--', cmd, ...args]] : [cmd, args]);
  if (asRoot) execFileSync('chown', ['nobody', dir]);
  fs.chmodSync(dir, 0o755);
  const data = path.join(dir, 'data');
  const run = (cmd, args) => {
    const [c, a] = wrap(cmd, args);
    const r = spawnSync(c, a, { encoding: 'utf8', cwd: dir });
    if (r.status !== 0) throw new Error(`${cmd} failed: ${r.stderr || r.stdout}`);
    return r.stdout;
  };
  run(path.join(PG_BIN, 'initdb'), ['-D', data, '-U', 'quillet', '--auth=trust', '-E', 'UTF8', '--no-sync']);
  const port = await freePort();
  run(path.join(PG_BIN, 'pg_ctl'), [
    '-D', data, '-l', path.join(dir, 'log'), '-w', '-t', '60', '-o',
    `-p ${port} -k ${dir} -c listen_addresses=127.0.0.1 -c fsync=off -c max_connections=200`, 'start',
  ]);
  let n = 0;
  const cluster = {
    port,
    async createDatabase() {
      const name = `t${process.pid}_${++n}`;
      const r = spawnSync(path.join(PG_BIN, 'psql'), ['-h', '127.0.0.1', '-p', String(port), '-U', 'quillet', '-d',
        'postgres', '-v', 'ON_ERROR_STOP=1', '-c', `CREATE DATABASE ${name}`], { encoding: 'utf8' });
      if (r.status !== 0) throw new Error(`createdb failed: ${r.stderr}`);
      return `postgresql://quillet@127.0.0.1:${port}/${name}`;
    },
    async storage() {
      const url = await cluster.createDatabase();
      return { kind: 'postgres', url, args: ['--database', url] };
    },
    stop() {
      try { run(path.join(PG_BIN, 'pg_ctl'), ['-D', data, '-m', 'immediate', '-w', 'stop']); } catch {}
      fs.rmSync(dir, { recursive: true, force: true });
    },
  };
  process.on('exit', () => { try { cluster.stop(); } catch {} });
  return cluster;
}

// One request; answers { status, body (parsed JSON or null), text, headers }.
export async function call(base, method, pathname, { token, body, raw, headers = {} } = {}) {
  const h = { ...headers };
  if (token) h.Authorization = `Bearer ${token}`;
  let payload;
  if (raw !== undefined) payload = raw;
  else if (body !== undefined) payload = JSON.stringify(body);
  if (payload !== undefined && !h['Content-Type']) h['Content-Type'] = 'application/json';
  const res = await fetch(base + pathname, { method, headers: h, body: payload });
  const text = await res.text();
  let json = null;
  try { json = JSON.parse(text); } catch {}
  return { status: res.status, body: json, text, headers: res.headers };
}

let userSeq = 0;
export async function register(base, prefix = 'user') {
  const name = `${prefix}${process.pid}x${++userSeq}`;
  const r = await call(base, 'POST', '/api/v1/vault/auth/register', {
    body: { username: name, email: `${name}@example.org`, password: 'correct horse', nickname: name },
  });
  if (r.status !== 200) throw new Error(`register failed: ${r.status} ${r.text}`);
  return { username: name, token: r.body.data.token, password: 'correct horse' };
}

// Crypto objects of the right shapes (the server checks shapes, not content).
const b64 = (n, fill = 1) => Buffer.alloc(n, fill).toString('base64');
const b64u = (n, fill = 1) => Buffer.alloc(n, fill).toString('base64url');
export function cipherEnvelope(tag = 1, ctBytes = 48) {
  return { format: 'quillet-envelope', version: 1, kdf: 'PBKDF2-HMAC-SHA256', iterations: 600000,
    cipher: 'AES-256-GCM', salt: b64(16, tag), iv: b64(12, tag), ciphertext: b64(ctBytes, tag) };
}
export function publicJwk(fill = 2) {
  return { kty: 'EC', crv: 'P-256', x: b64u(32, fill), y: b64u(32, fill + 1) };
}
export function wrappedKey(fill = 3) {
  return { v: 1, epk: publicJwk(fill), iv: b64u(12, fill), ct: b64u(48, fill) };
}
export function sealed(fill = 4, ctBytes = 64) {
  return { v: 1, iv: b64u(12, fill), ct: b64u(ctBytes, fill) };
}
export function shareEnvelope({ passphrase = false, fill = 5 } = {}) {
  const e = { v: 1, iv: b64u(12, fill), ct: b64u(80, fill) };
  if (passphrase) Object.assign(e, { salt: b64u(16, fill), iter: 300000 });
  return e;
}

// The health route's status, and a raw TCP connection to a server's address (for the tests that
// speak HTTP by hand).
export const health = async (base) => (await call(base, 'GET', '/api/v1/vault/health')).status;

export function connect(base) {
  const { hostname, port } = new URL(base);
  return new Promise((resolve, reject) => {
    const sock = net.connect({ host: hostname, port: Number(port) }, () => resolve(sock));
    sock.once('error', reject);
  });
}
