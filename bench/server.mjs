// Load generator for bench/server: keep-alive clients on loopback, each case bounded in time.
import http from 'node:http';
import { spawn } from 'node:child_process';
import path from 'node:path';
import { startServer, startPostgres, sqliteStorage, tempDir, cipherEnvelope } from '../server/test/harness.mjs';

const baselineBin = process.argv[2];
const SECONDS = Number(process.env.SECONDS_PER_CASE || 2);
const CONCURRENCY = [1, 16, 64];

function request(agent, base, method, p, { token, body } = {}) {
  const u = new URL(base + p);
  return new Promise((resolve, reject) => {
    const headers = {};
    if (token) headers.Authorization = `Bearer ${token}`;
    if (body) { headers['Content-Type'] = 'application/json'; headers['Content-Length'] = Buffer.byteLength(body); }
    const req = http.request({ host: u.hostname, port: u.port, path: u.pathname + u.search, method, headers, agent }, (res) => {
      const chunks = [];
      res.on('data', (c) => chunks.push(c));
      res.on('end', () => resolve({ status: res.statusCode, text: Buffer.concat(chunks).toString() }));
    });
    req.on('error', reject);
    req.end(body);
  });
}

async function measure(base, concurrency, op) {
  const agent = new http.Agent({ keepAlive: true, maxSockets: concurrency });
  const latencies = [];
  let failures = 0;
  const end = performance.now() + SECONDS * 1000;
  const start = performance.now();
  await Promise.all(Array.from({ length: concurrency }, async () => {
    while (performance.now() < end) {
      const t = performance.now();
      const r = await op(agent);
      latencies.push(performance.now() - t);
      if (r.status !== 200) failures++;
    }
  }));
  const elapsed = (performance.now() - start) / 1000;
  agent.destroy();
  latencies.sort((a, b) => a - b);
  const q = (p) => latencies[Math.min(latencies.length - 1, Math.floor(p * latencies.length))];
  return { rps: latencies.length / elapsed, p50: q(0.5), p99: q(0.99), n: latencies.length, failures };
}

const rows = [];
function report(name, conc, r, baseline) {
  const ratio = baseline ? ` ${(r.rps / baseline).toFixed(3)}× baseline` : '';
  const line = `${name.padEnd(26)} c=${String(conc).padStart(2)}  ${r.rps.toFixed(0).padStart(6)} req/s  ` +
    `p50 ${r.p50.toFixed(2).padStart(7)} ms  p99 ${r.p99.toFixed(2).padStart(8)} ms  (n=${r.n}${r.failures ? `, ${r.failures} failed` : ''})${ratio}`;
  rows.push(line);
  console.log(line);
}

async function startBaseline() {
  const proc = spawn(baselineBin, ['2'], { stdio: ['ignore', 'pipe', 'inherit'] });
  const base = await new Promise((resolve) => {
    let out = '';
    proc.stdout.on('data', (d) => { out += d; const m = out.match(/listening on (\S+)/); if (m) resolve(m[1]); });
  });
  return { base, stop: () => proc.kill() };
}

const baselineRps = {};
const baseline = await startBaseline();
try {
  for (const c of CONCURRENCY) {
    const r = await measure(baseline.base, c, (agent) => request(agent, baseline.base, 'GET', '/api/v1/vault/health'));
    baselineRps[c] = r.rps;
    report('baseline (trivial Beast)', c, r);
  }
} finally {
  baseline.stop();
}

const cluster = await startPostgres();
try {
  for (const backend of ['sqlite', 'postgres']) {
    const storage = backend === 'sqlite' ? sqliteStorage(path.join(tempDir(), 'data')) : await cluster.storage();
    // Production password hashing; no per-address login limit (all clients share 127.0.0.1).
    const s = await startServer({ storage, fast: false, args: ['--auth-limit', '0'] });
    try {
      const users = [];
      for (let i = 0; i < 64; i++) {
        const name = `bench${i}`;
        const r = await request(undefined, s.base, 'POST', '/api/v1/vault/auth/register',
          { body: JSON.stringify({ username: name, email: `${name}@example.org`, password: 'bench-password' }) });
        users.push({ name, token: JSON.parse(r.text).data.token });
      }
      const blob = JSON.stringify({ encryptedBlob: cipherEnvelope(7, 768 * 1024), itemCount: 100, identityCount: 2 });
      for (const u of users) await request(undefined, s.base, 'POST', '/api/v1/vault/backup', { token: u.token, body: blob });
      let k = 0;
      const next = () => users[k++ % users.length];
      for (const c of CONCURRENCY) {
        report(`${backend} metaOnly read`, c, await measure(s.base, c, (a) =>
          request(a, s.base, 'GET', '/api/v1/vault/backup?metaOnly=1', { token: next().token })), baselineRps[c]);
      }
      for (const c of CONCURRENCY) {
        report(`${backend} 1 MiB upload`, c, await measure(s.base, c, (a) =>
          request(a, s.base, 'POST', '/api/v1/vault/backup', { token: next().token, body: blob })), baselineRps[c]);
      }
      for (const c of CONCURRENCY) {
        report(`${backend} login (Argon2id)`, c, await measure(s.base, c, (a) => {
          const u = next();
          return request(a, s.base, 'POST', '/api/v1/vault/auth/login', { body: JSON.stringify({ username: u.name, password: 'bench-password' }) });
        }), baselineRps[c]);
      }
    } finally {
      await s.stop();
    }
  }
} finally {
  cluster.stop();
}
