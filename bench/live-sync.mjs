// Load for bench/live-sync (see there). Loopback only; every socket is closed at the end.
import fs from 'node:fs';
import net from 'node:net';
import path from 'node:path';
import { call, register, startServer, sqliteStorage, tempDir, cipherEnvelope } from '../server/test/harness.mjs';

const CLIENTS = Number(process.env.CLIENTS || 1000);
const ROUNDS = Number(process.env.ROUNDS || 5);

const kb = (pid, field) => Number(fs.readFileSync(`/proc/${pid}/status`, 'utf8').match(new RegExp(`${field}:\\s+(\\d+)`))[1]);
const settle = () => new Promise((r) => setTimeout(r, 500));

const dir = tempDir();
// Streams bounded by the server itself: room for exactly the devices of the run.
const s = await startServer({ storage: sqliteStorage(path.join(dir, 'data')),
  args: ['--max-connections-per-address', '0', '--max-streams-per-account', '0', '--max-streams', String(CLIENTS)] });
const pid = s.proc.pid;
const user = await register(s.base);
const { hostname, port } = new URL(s.base);
for (let i = 0; i < 20; i++) await call(s.base, 'GET', '/api/v1/vault/health');
await settle();
const idle = kb(pid, 'VmRSS');

// One device: a raw socket that asks for the stream and watches for a checksum in what arrives.
function device() {
  return new Promise((resolve, reject) => {
    const sock = net.connect({ host: hostname, port: Number(port) }, () => {
      sock.write(`GET /api/v1/vault/events HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer ${user.token}\r\nAccept: text/event-stream\r\n\r\n`);
    });
    const d = { sock, text: '', waiting: null };
    sock.setEncoding('utf8');
    sock.on('data', (chunk) => {
      d.text += chunk;
      if (d.text.length > 4096) d.text = d.text.slice(-2048);
      if (!d.opened && d.text.includes('"hello"')) { d.opened = true; resolve(d); }
      if (d.waiting && d.text.includes(d.waiting.sha)) { const w = d.waiting; d.waiting = null; w.done(); }
    });
    sock.once('error', reject);
  });
}

const devices = [];
for (let i = 0; i < CLIENTS; i += 100) {
  devices.push(...(await Promise.all(Array.from({ length: Math.min(100, CLIENTS - i) }, device))));
}
await settle();
const held = kb(pid, 'VmRSS');
// One more than the bound is refused, and the server still answers.
const extra = await call(s.base, 'GET', '/api/v1/vault/events', { token: user.token }).catch((e) => ({ status: String(e) }));

const times = [];
let base = '';
for (let round = 0; round < ROUNDS; round++) {
  const blob = cipherEnvelope(round + 1, 48 + round);
  const sha = (await import('node:crypto')).createHash('sha256').update(JSON.stringify(blob)).digest('hex');
  const told = Promise.all(devices.map((d) => new Promise((done) => { d.waiting = { sha, done }; })));
  const t0 = process.hrtime.bigint();
  const r = await call(s.base, 'POST', '/api/v1/vault/backup', { token: user.token, body: { encryptedBlob: blob, baseSha256: base } });
  if (r.status !== 200 || r.body.data.payloadSha256 !== sha) throw new Error(`upload: ${r.status} ${r.text}`);
  base = sha;
  await told;
  times.push(Number(process.hrtime.bigint() - t0) / 1e6);
  await settle();
}
const peak = kb(pid, 'VmHWM');
for (const d of devices) d.sock.destroy();
await s.stop();
times.sort((a, b) => a - b);
const per = ((held - idle) * 1024) / CLIENTS;
console.log(`${CLIENTS} devices on one account, one server process (SQLite): every device told ` +
  `${times[Math.floor(times.length / 2)].toFixed(1)} ms after the upload was sent (median of ${ROUNDS}; ` +
  `fastest ${times[0].toFixed(1)} ms, slowest ${times.at(-1).toFixed(1)} ms; includes the upload's own answer)`);
console.log(`server resident memory: ${(idle / 1024).toFixed(1)} MB idle, ${(held / 1024).toFixed(1)} MB with ` +
  `${CLIENTS} open streams: ${(per / 1024).toFixed(1)} KiB per stream (high-water mark ${(peak / 1024).toFixed(1)} MB)`);
console.log(`stream ${CLIENTS + 1} (over --max-streams ${CLIENTS}): ${extra.status}`);
