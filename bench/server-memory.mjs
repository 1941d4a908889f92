// Load for bench/server-memory (see there). Loopback only; every socket is closed at the end.
import fs from 'node:fs';
import net from 'node:net';
import path from 'node:path';
import { call, register, startServer, sqliteStorage, tempDir } from '../server/test/harness.mjs';

const SLOW_BODIES = Number(process.env.SLOW_BODIES || 200);
const SLOW_READERS = Number(process.env.SLOW_READERS || 500);
const BURST = 2 * 1024 * 1024;

const status = (pid) => fs.readFileSync(`/proc/${pid}/status`, 'utf8');
const kb = (pid, field) => Number(status(pid).match(new RegExp(`${field}:\\s+(\\d+)`))[1]);
const mb = (k) => `${(k / 1024).toFixed(0)} MB`;

function connect(base) {
  const { hostname, port } = new URL(base);
  return new Promise((resolve, reject) => {
    const sock = net.connect({ host: hostname, port: Number(port) }, () => resolve(sock));
    sock.once('error', reject);
  });
}

const dir = tempDir();
const centre = path.join(dir, 'centre');
fs.mkdirSync(centre);
fs.writeFileSync(path.join(centre, 'pack.zip'), Buffer.alloc(3_600_000, 7));
const s = await startServer({ storage: sqliteStorage(path.join(dir, 'data')),
  args: ['--plugin-centre', centre, '--max-connections-per-address', '0', '--request-timeout', '120'] });
const pid = s.proc.pid;
const user = await register(s.base);
for (let i = 0; i < 20; i++) await call(s.base, 'GET', '/api/v1/vault/health');
const before = kb(pid, 'VmRSS');
let peak = before;
const sample = () => { peak = Math.max(peak, kb(pid, 'VmRSS')); };

const socks = [];
// Unauthenticated uploads: declared 16 MiB backups that send 2 MiB and stall, and login bodies
// sent a byte at a time.
for (let i = 0; i < SLOW_BODIES; i++) {
  const sock = await connect(s.base);
  sock.on('error', () => {});
  socks.push(sock);
  const backup = i % 2 === 0;
  sock.write(`POST /api/v1/vault/${backup ? 'backup' : 'auth/login'} HTTP/1.1\r\nHost: x\r\n` +
    `Content-Type: application/json\r\nContent-Length: ${backup ? 16 * 1024 * 1024 - 1 : 65536}\r\n\r\n{`);
  // The first 2 MiB of each backup at once, the rest never.
  if (backup) sock.write(Buffer.alloc(BURST, 0x20));
}
const drip = setInterval(() => { for (const k of socks) if (!k.destroyed) k.write(' '); }, 200);
// Readers that ask for the pack and read nothing.
const pluginPath = '/quillet-plugins/pack.zip';
for (let i = 0; i < SLOW_READERS; i++) {
  const sock = await connect(s.base);
  sock.on('error', () => {});
  sock.pause();
  socks.push(sock);
  sock.write(`GET ${pluginPath} HTTP/1.1\r\nHost: x\r\n\r\n`);
  if (i % 50 === 0) sample();
}
let answered = 0, failed = 0;
const t0 = Date.now();
while (Date.now() - t0 < 10_000) {
  const r = await call(s.base, 'GET', '/api/v1/vault/backup?metaOnly=1', { token: user.token }).catch(() => ({ status: 0 }));
  if (r.status === 200) answered++; else failed++;
  sample();
  await new Promise((r) => setTimeout(r, 50));
}
clearInterval(drip);
const hwm = kb(pid, 'VmHWM');
for (const k of socks) k.destroy();
await s.stop();
console.log(`server resident memory: ${mb(before)} idle, ${mb(peak)} peak under load ` +
  `(high-water mark ${mb(hwm)}), ${SLOW_BODIES} slow unauthenticated bodies + ${SLOW_READERS} slow readers of a 3.6 MB file`);
console.log(`other client meanwhile: ${answered} answered, ${failed} failed`);
