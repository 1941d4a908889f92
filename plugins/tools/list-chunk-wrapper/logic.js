// Wraps each item of a list (quotes, prefix, suffix) and groups the items into batches, e.g. SQL
// IN lists of at most 1000 values.
export function chunk(items, size) {
  const n = Number(size);
  if (!Number.isInteger(n) || n < 1) throw new Error('每组数量需为正整数');
  const out = [];
  for (let i = 0; i < items.length; i += n) out.push(items.slice(i, i + n));
  return out;
}

const QUOTES = { none: ['', ''], single: ["'", "'"], double: ['"', '"'], backtick: ['`', '`'] };

export function wrapItem(item, { quote = 'none', prefix = '', suffix = '', escapeQuotes = true } = {}) {
  const q = QUOTES[quote];
  if (!q) throw new Error(`未知引号: ${quote}`);
  let v = item;
  // Doubling the quote is the SQL way and keeps a value with a quote from ending the literal early.
  if (escapeQuotes && q[0]) v = v.split(q[0]).join(q[0] + q[0]);
  return `${prefix}${q[0]}${v}${q[1]}${suffix}`;
}

const unescape = (s) => String(s ?? '').replace(/\\n/g, '\n').replace(/\\t/g, '\t');

export function wrapList(items, { size = 0, quote = 'none', prefix = '', suffix = '', itemSep = ', ', groupOpen = '', groupClose = '', groupSep = '\\n' } = {}) {
  const wrapped = items.map((x) => wrapItem(x, { quote, prefix, suffix }));
  const groups = Number(size) > 0 ? chunk(wrapped, size) : [wrapped];
  return groups.map((g) => `${unescape(groupOpen)}${g.join(unescape(itemSep))}${unescape(groupClose)}`).join(unescape(groupSep));
}
