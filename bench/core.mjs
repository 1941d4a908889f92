// Envelope: encrypt + decrypt of a 10 000-item vault document, against two raw PBKDF2-HMAC-SHA256
// derivations (600 000 iterations, 32 bytes) through node:crypto in the same run (target ≤ 1.3×).
// Merge: merge + fingerprint of two overlapping 10 000-item documents, in milliseconds.
import nodeCrypto from 'node:crypto';
import { performance } from 'node:perf_hooks';
import { encryptJson, decryptJson, KDF_ITERATIONS } from '../core/src/envelope.js';
import { createVaultDocument } from '../core/src/document.js';
import { mergeVaultDocuments, fingerprint } from '../core/src/merge.js';
import { syncOnce } from '../core/src/sync.js';
import { bytesToBase64, base64ToBytes, utf8Encode, utf8Decode } from '../core/src/encoding.js';

const ROUNDS = 5;
const N = 10000;

function makeItems(side) {
  const base = Date.parse('2026-01-01T00:00:00.000Z');
  return Array.from({ length: N }, (_, i) => ({
    id: `item_${i.toString(36)}_${(i * 2654435761 >>> 0).toString(16).padStart(12, '0').slice(0, 12)}`,
    type: 'login',
    title: `站点 ${i} ${side}`,
    username: `user${i}@example.com`,
    password: nodeCrypto.randomBytes(12).toString('base64'),
    url: `https://site${i}.example.com/login`,
    notes: i % 7 === 0 ? '备注 '.repeat(20) : '',
    vault: ['personal', 'work', 'family', 'ops'][i % 4],
    passwordHistory: i % 5 === 0 ? [{ password: 'old' + i, changedAt: '2025-01-01T00:00:00.000Z' }] : undefined,
    updatedAt: new Date(base + ((i * 7919 + (side === 'a' ? 0 : 1)) % 100000) * 1000).toISOString(),
  }));
}

const pbkdf2 = (password, salt) => new Promise((ok, fail) => nodeCrypto.pbkdf2(password, salt, KDF_ITERATIONS, 32, 'sha256', (e, k) => (e ? fail(e) : ok(k))));

// CPU time of the whole process (the derivations run on worker threads, which it includes): far
// steadier than wall time on a machine shared with other builds. Wall time is printed beside it.
const wall = { base: Infinity, env: Infinity };
async function best1(fn, slot) {
  const c0 = process.cpuUsage();
  const t0 = performance.now();
  await fn();
  wall[slot] = Math.min(wall[slot], performance.now() - t0);
  const c = process.cpuUsage(c0);
  return (c.user + c.system) / 1000;
}

async function best(fn) {
  let min = Infinity;
  for (let r = 0; r < ROUNDS; r++) {
    const t0 = performance.now();
    await fn();
    min = Math.min(min, performance.now() - t0);
  }
  return min;
}

const docA = createVaultDocument(makeItems('a'), [], { desktop: { updatedAt: '2026-01-01T00:00:00.000Z' } });
const docB = createVaultDocument(makeItems('b'), [], { desktop: { updatedAt: '2026-01-02T00:00:00.000Z' } });
const password = 'correct horse battery staple';
const size = JSON.stringify(docA).length;

// Rounds alternate between the two so that a busy machine weighs on both alike; the best of each counts.
let baseline = Infinity;
let envelope = Infinity;
// On a busy machine the two minima can come from far apart moments; the ratio of each round's
// pair, taken one right after the other, is steadier: its median is printed beside.
const pairRatios = [];
for (let r = 0; r < ROUNDS; r++) {
  const b = await best1(async () => {
    await pbkdf2(password, nodeCrypto.randomBytes(16));
    await pbkdf2(password, nodeCrypto.randomBytes(16));
  }, 'base');
  const e = await best1(async () => {
    const env = await encryptJson(docA, password);
    const back = await decryptJson(env, password);
    if (back.items.length !== N) throw new Error('round trip lost items');
  }, 'env');
  baseline = Math.min(baseline, b);
  envelope = Math.min(envelope, e);
  pairRatios.push(e / b);
}
const median = (xs) => [...xs].sort((a, b) => a - b)[xs.length >> 1];
console.log(`envelope encrypt+decrypt (${N} items, ${(size / 1048576).toFixed(2)} MiB): ${envelope.toFixed(1)} ms CPU; baseline 2× PBKDF2 node:crypto: ${baseline.toFixed(1)} ms CPU; ratio ${(envelope / baseline).toFixed(2)}× (target ≤ 1.30×); median of paired rounds ${median(pairRatios).toFixed(2)}×`);
console.log(`  wall time: ${wall.env.toFixed(1)} ms against ${wall.base.toFixed(1)} ms, ratio ${(wall.env / wall.base).toFixed(2)}×`);

// Where the time beyond the two derivations goes: each stage of one round trip on its own (best
// CPU time of ROUNDS), with the same WebCrypto the envelope uses.
{
  const subtle = globalThis.crypto.subtle;
  const key = await subtle.importKey('raw', nodeCrypto.randomBytes(32), 'AES-GCM', false, ['encrypt', 'decrypt']);
  const iv = nodeCrypto.randomBytes(12);
  const text = JSON.stringify(docA);
  const plain = utf8Encode(text);
  const ct = new Uint8Array(await subtle.encrypt({ name: 'AES-GCM', iv }, key, plain));
  const b64 = bytesToBase64(ct);
  const stages = {
    stringify: () => JSON.stringify(docA),
    'utf-8 encode': () => utf8Encode(text),
    'AES-GCM encrypt': () => subtle.encrypt({ name: 'AES-GCM', iv }, key, plain),
    'base64 encode': () => bytesToBase64(ct),
    'base64 decode': () => base64ToBytes(b64),
    'AES-GCM decrypt': () => subtle.decrypt({ name: 'AES-GCM', iv }, key, ct),
    'utf-8 decode': () => utf8Decode(plain),
    parse: () => JSON.parse(text),
  };
  const cost = {};
  for (let r = 0; r < ROUNDS; r++) {
    for (const [name, fn] of Object.entries(stages)) {
      const c0 = process.cpuUsage();
      await fn();
      const c = process.cpuUsage(c0);
      cost[name] = Math.min(cost[name] ?? Infinity, (c.user + c.system) / 1000);
    }
  }
  const sum = Object.values(cost).reduce((a, b) => a + b, 0);
  console.log(`  stages (ms CPU): ${Object.entries(cost).map(([k, v]) => `${k} ${v.toFixed(1)}`).join(', ')}; sum ${sum.toFixed(1)} = ${(sum / baseline).toFixed(2)} of the baseline`);
}

// One two-way sync of the 10 000-item vault with one change on the server (decrypt, merge,
// fingerprints; the merge equals the server's copy, so nothing is uploaded), against one raw
// derivation; the remote is in memory, so no network time enters.
{
  const changed = { ...docA, items: docA.items.map((it, i) => (i === 123 ? { ...it, title: 'changed elsewhere', updatedAt: new Date(Date.parse(it.updatedAt) + 1000).toISOString() } : it)) };
  const remoteEnvelope = await encryptJson(changed, password);
  const remote = { getRemote: async () => ({ hasBackup: true, encryptedBlob: remoteEnvelope, payloadSha256: 'x' }), putRemote: async () => ({ conflict: false, payloadSha256: 'y' }) };
  let one = Infinity;
  let syncCpu = Infinity;
  const syncRatios = [];
  for (let r = 0; r < ROUNDS; r++) {
    const b = await best1(() => pbkdf2(password, nodeCrypto.randomBytes(16)), 'base');
    const e = await best1(async () => {
      const res = await syncOnce(remote, password, docA);
      if (!res.changedLocal || res.uploaded) throw new Error('sync did not apply the one remote change');
    }, 'env');
    one = Math.min(one, b);
    syncCpu = Math.min(syncCpu, e);
    syncRatios.push(e / b);
  }
  console.log(`two-way sync, one remote change (${N} items): ${syncCpu.toFixed(1)} ms CPU; baseline 1× PBKDF2: ${one.toFixed(1)} ms CPU; ratio ${(syncCpu / one).toFixed(2)}×; median of paired rounds ${median(syncRatios).toFixed(2)}×`);
}

let merged;
let mergeCpu = Infinity;
const mergeMs = await best(async () => {
  const c0 = process.cpuUsage();
  merged = mergeVaultDocuments(docA, docB);
  await fingerprint(merged);
  const c = process.cpuUsage(c0);
  mergeCpu = Math.min(mergeCpu, (c.user + c.system) / 1000);
});
console.log(`merge + fingerprint of two ${N}-item documents: ${mergeCpu.toFixed(1)} ms CPU, ${mergeMs.toFixed(1)} ms wall (${merged.items.length} items out)`);
