// Ranking items by how often and how recently they were used (device-local usage map).

export const USAGE_HALF_LIFE_DAYS = 14;
export const USAGE_MAX_ENTRIES = 3000;
const MAX_COUNT = 100000;
const DAY_MS = 24 * 60 * 60 * 1000;

const own = (obj, key) => (obj && Object.prototype.hasOwnProperty.call(obj, key) ? obj[key] : undefined);

export function usageScore(entry, now = Date.now()) {
  if (!entry || typeof entry !== 'object') return 0;
  const n = Number(entry.n);
  if (!(n > 0)) return 0;
  const t = Number(entry.t);
  const days = Math.max(0, (now - (Number.isFinite(t) ? t : 0)) / DAY_MS);
  return n / (1 + days / USAGE_HALF_LIFE_DAYS);
}

const isFav = (item) => !!item && (item.isFavorite === true || item.isFav === true);

export function sortByUsage(items, usage, now = Date.now()) {
  const ranked = (Array.isArray(items) ? items : []).map((item, index) => ({
    item,
    index,
    fav: isFav(item) ? 1 : 0,
    score: item && item.id !== undefined ? usageScore(own(usage, String(item.id)), now) : 0,
  }));
  ranked.sort((a, b) => b.fav - a.fav || b.score - a.score || a.index - b.index);
  return ranked.map((r) => r.item);
}

export function bumpUsage(usage, id, now = Date.now(), maxEntries = USAGE_MAX_ENTRIES) {
  if (!usage || typeof usage !== 'object' || id === undefined || id === null || id === '') return usage;
  const key = String(id);
  const prev = own(usage, key);
  const count = Math.min(MAX_COUNT, (prev && Number(prev.n) > 0 ? Math.floor(Number(prev.n)) : 0) + 1);
  Object.defineProperty(usage, key, { value: { n: count, t: now }, enumerable: true, writable: true, configurable: true });
  const limit = Number.isFinite(maxEntries) && maxEntries >= 0 ? Math.floor(maxEntries) : USAGE_MAX_ENTRIES;
  const keys = Object.keys(usage);
  if (keys.length > limit) {
    const time = (k) => {
      const t = Number(usage[k] && usage[k].t);
      return Number.isFinite(t) ? t : -Infinity;
    };
    keys.sort((a, b) => time(a) - time(b));
    for (const k of keys.slice(0, keys.length - limit)) delete usage[k];
  }
  return usage;
}
