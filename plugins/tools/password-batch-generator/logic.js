// Passwords and UUIDs from the system's secure random source, without modulo bias.
export const SETS = {
  upper: 'ABCDEFGHIJKLMNOPQRSTUVWXYZ', lower: 'abcdefghijklmnopqrstuvwxyz', digits: '0123456789', symbols: '!@#$%^&*()-_=+[]{};:,.?/~',
};
const AMBIGUOUS = /[Il1O0o|`'"]/g;

/** A uniformly random integer in [0, n). */
export function randomInt(n, random = (a) => crypto.getRandomValues(a)) {
  if (!(n > 0 && n <= 0x100000000)) throw new Error('range');
  const limit = Math.floor(0x100000000 / n) * n;
  const buf = new Uint32Array(1);
  for (;;) {
    random(buf);
    if (buf[0] < limit) return buf[0] % n;
  }
}

export function generatePassword({ length = 16, sets = ['upper', 'lower', 'digits', 'symbols'], excludeAmbiguous = false } = {}, random) {
  const pools = sets.map((s) => (excludeAmbiguous ? SETS[s].replace(AMBIGUOUS, '') : SETS[s])).filter(Boolean);
  if (!pools.length) throw new Error('请至少选择一种字符类型');
  const len = Number(length);
  if (!Number.isInteger(len) || len < pools.length || len > 256) throw new Error(`长度需在 ${Math.max(4, pools.length)} 到 256 之间`);
  const all = pools.join('');
  // One character from every chosen set, the rest from all of them, then a Fisher–Yates shuffle.
  const chars = pools.map((p) => p[randomInt(p.length, random)]);
  while (chars.length < len) chars.push(all[randomInt(all.length, random)]);
  for (let i = chars.length - 1; i > 0; i--) { const j = randomInt(i + 1, random); [chars[i], chars[j]] = [chars[j], chars[i]]; }
  return chars.join('');
}

export function uuidV4(random = (a) => crypto.getRandomValues(a)) {
  const b = new Uint8Array(16);
  random(b);
  b[6] = (b[6] & 0x0f) | 0x40;
  b[8] = (b[8] & 0x3f) | 0x80;
  const x = Array.from(b, (v) => v.toString(16).padStart(2, '0')).join('');
  return `${x.slice(0, 8)}-${x.slice(8, 12)}-${x.slice(12, 16)}-${x.slice(16, 20)}-${x.slice(20)}`;
}

export function generateBatch({ kind = 'password', count = 10, ...opts } = {}) {
  const n = Number(count);
  if (!Number.isInteger(n) || n < 1 || n > 1000) throw new Error('数量需在 1 到 1000 之间');
  const one = kind === 'uuid' ? () => uuidV4() : kind === 'pin' ? () => generatePassword({ length: opts.length, sets: ['digits'] }) : () => generatePassword(opts);
  return Array.from({ length: n }, one);
}
