// Password age and the master pass phrase offered when a vault is first set up.
import { randomBytes } from './webcrypto.js';
import { parseLocalFirst } from './time.js';

const DAY_MS = 24 * 60 * 60 * 1000;
// Year-month-day texts are local time; other texts by the core's own time rules, the same in
// every engine.
export function parseLooseTime(v) {
  if (v === null || v === undefined || v === '') return NaN;
  if (typeof v === 'number') return v;
  if (typeof v === 'string') return parseLocalFirst(v);
  if (v instanceof Date) return v.getTime();
  return NaN;
}

const usable = (t) => Number.isFinite(t);

export function passwordAgeDays(item, now = Date.now()) {
  if (!item || typeof item !== 'object') return null;
  let t = parseLooseTime(item.passwordChangedAt);
  if (!usable(t) && Array.isArray(item.passwordHistory) && item.passwordHistory.length) {
    let latest = NaN;
    for (const e of item.passwordHistory) {
      if (!e || typeof e !== 'object') continue;
      let et = parseLooseTime(e.changedAt);
      if (!usable(et)) et = parseLooseTime(e.time);
      if (!usable(et)) et = parseLooseTime(e.date);
      if (usable(et) && !(et <= latest)) latest = et;
    }
    t = latest;
  }
  if (!usable(t)) t = parseLooseTime(item.createdAt);
  if (!usable(t)) return null;
  return Math.max(0, Math.floor((now - t) / DAY_MS));
}

const UPPER = 'ABCDEFGHJKLMNPQRSTUVWXYZ';
const LOWER = 'abcdefghijkmnopqrstuvwxyz';
const DIGITS = '23456789';
const SYMBOLS = '!@#$%^&*-_=+?';
export const MASTER_PASSPHRASE_CLASSES = Object.freeze([UPPER, LOWER, DIGITS, SYMBOLS]);
const ALPHABET = UPPER + LOWER + DIGITS + SYMBOLS;

// Uniform index below `max`: bytes at or above the largest multiple of `max` are thrown away.
export function randomIndex(max) {
  const limit = 256 - (256 % max);
  for (;;) {
    for (const b of randomBytes(8)) if (b < limit) return b % max;
  }
}

export function generateMasterPassphrase(length) {
  let n = typeof length === 'number' && length >= 16 ? length : 64;
  n = Math.floor(Math.min(n, 128));
  const chars = [];
  for (let round = 0; round < 4; round++) {
    for (const cls of MASTER_PASSPHRASE_CLASSES) chars.push(cls[randomIndex(cls.length)]);
  }
  while (chars.length < n) chars.push(ALPHABET[randomIndex(ALPHABET.length)]);
  for (let i = chars.length - 1; i > 0; i--) {
    const j = randomIndex(i + 1);
    [chars[i], chars[j]] = [chars[j], chars[i]];
  }
  return chars.join('');
}
