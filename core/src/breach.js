// Breached-password check by k-anonymity range query: only 5-character SHA-1 prefixes leave the device.
import { bytesToHex, utf8Encode } from './encoding.js';

/* global __QUILLET_BREACH_RANGE_BASE__ */
// Baked in by the build from the build settings; Node callers may set QUILLET_BREACH_RANGE_BASE.
export const BREACH_RANGE_BASE =
  (typeof process === 'object' && process.env && process.env.QUILLET_BREACH_RANGE_BASE) ||
  (typeof __QUILLET_BREACH_RANGE_BASE__ === 'string' ? __QUILLET_BREACH_RANGE_BASE__ : '');

export function pwnedRangeUrl(prefix, base = BREACH_RANGE_BASE) {
  let b = String(base || '').replace(/\/+$/, '');
  if (!/\/range$/.test(b)) b += '/range';
  return `${b}/${prefix}`;
}

export function parsePwnedRange(text, suffix) {
  const want = String(suffix ?? '').trim().toUpperCase();
  for (const line of String(text ?? '').split(/\r?\n/)) {
    const at = line.indexOf(':');
    if (at < 0) continue;
    if (line.slice(0, at).trim().toUpperCase() !== want) continue;
    const count = parseInt(line.slice(at + 1).trim(), 10);
    return Number.isFinite(count) ? count : 0;
  }
  return 0;
}

async function sha1Hex(text) {
  const subtle = globalThis.crypto && globalThis.crypto.subtle;
  let digest;
  try {
    digest = await subtle.digest('SHA-1', utf8Encode(text));
  } catch {
    throw new Error('当前环境不支持 SHA-1 计算');
  }
  return bytesToHex(new Uint8Array(digest)).toUpperCase();
}

async function fetchRangeOverNetwork(prefix, base) {
  const res = await fetch(pwnedRangeUrl(prefix, base), { headers: { 'Add-Padding': 'true' } });
  if (!res.ok) throw new Error('HTTP ' + res.status);
  return res.text();
}

export async function checkPwnedPasswords(passwords, opts = {}) {
  const distinct = [...new Set((Array.isArray(passwords) ? passwords : []).filter((p) => typeof p === 'string' && p !== ''))];
  const groups = new Map(); // prefix -> [{ password, suffix }]
  for (const password of distinct) {
    const hash = await sha1Hex(password);
    const prefix = hash.slice(0, 5);
    if (!groups.has(prefix)) groups.set(prefix, []);
    groups.get(prefix).push({ password, suffix: hash.slice(5) });
  }
  const requested = Number(opts.concurrency);
  const workers = Math.min(8, Math.max(1, opts.concurrency === undefined || opts.concurrency === null || !Number.isFinite(requested) ? 4 : Math.floor(requested)));
  const fetchRange = typeof opts.fetchRange === 'function' ? opts.fetchRange : (prefix) => fetchRangeOverNetwork(prefix, opts.rangeBase ?? BREACH_RANGE_BASE);
  const counts = {};
  let failed = 0;
  let done = 0;
  const queue = [...groups.keys()];
  const total = queue.length;
  const progress = () => {
    if (typeof opts.onProgress !== 'function') return;
    try {
      const r = opts.onProgress(done, total);
      if (r && typeof r.catch === 'function') r.catch(() => {});
    } catch {
      // a failing progress display must not stop the check
    }
  };
  async function worker() {
    while (queue.length) {
      const prefix = queue.shift();
      const group = groups.get(prefix);
      try {
        const text = await fetchRange(prefix);
        for (const { password, suffix } of group) {
          Object.defineProperty(counts, password, { value: parsePwnedRange(text, suffix), enumerable: true, writable: true, configurable: true });
        }
      } catch {
        failed += group.length;
      }
      done++;
      progress();
    }
  }
  await Promise.all(Array.from({ length: Math.min(workers, Math.max(total, 1)) }, worker));
  return { counts, checked: distinct.length - failed, failed };
}
