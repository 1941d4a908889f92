// HTML/XML entities, both ways, without handing text to an HTML parser.
export const NAMED = {
  amp: '&', lt: '<', gt: '>', quot: '"', apos: "'", nbsp: '\u00a0', copy: '©', reg: '®', trade: '™', hellip: '…', mdash: '—',
  ndash: '–', lsquo: '‘', rsquo: '’', ldquo: '“', rdquo: '”', laquo: '«', raquo: '»', times: '×', divide: '÷', yen: '¥', euro: '€',
  pound: '£', cent: '¢', sect: '§', deg: '°', plusmn: '±', middot: '·', para: '¶', bull: '•', larr: '←', rarr: '→', uarr: '↑',
  darr: '↓', harr: '↔', hearts: '♥', spades: '♠', clubs: '♣', diams: '♦', ne: '≠', le: '≤', ge: '≥', infin: '∞', micro: 'µ',
  frac12: '½', frac14: '¼', frac34: '¾', sup2: '²', sup3: '³', iexcl: '¡', iquest: '¿', shy: '\u00ad', ensp: '\u2002', emsp: '\u2003',
  thinsp: '\u2009', zwnj: '\u200c', zwj: '\u200d', lrm: '\u200e', rlm: '\u200f', alpha: 'α', beta: 'β', gamma: 'γ', delta: 'δ', pi: 'π',
  sigma: 'σ', omega: 'ω', Omega: 'Ω', check: '✓', star: '☆',
};
const BASIC = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' };

/** `mode`: "basic" (the five special characters), "named" (also named entities), "all" (also every non-ASCII as &#x…;). */
export function encodeEntities(text, mode = 'basic') {
  const reverse = mode === 'basic' ? null : Object.fromEntries(Object.entries(NAMED).filter(([k]) => !['amp', 'lt', 'gt', 'quot', 'apos'].includes(k)).map(([k, v]) => [v, `&${k};`]));
  let out = '';
  for (const ch of String(text)) {
    if (BASIC[ch]) out += BASIC[ch];
    else if (reverse && reverse[ch]) out += reverse[ch];
    else if (mode === 'all' && ch.codePointAt(0) > 126) out += `&#x${ch.codePointAt(0).toString(16).toUpperCase()};`;
    else out += ch;
  }
  return out;
}

export function decodeEntities(text) {
  const bad = [];
  const out = String(text).replace(/&(#[xX][0-9a-fA-F]+|#\d+|[A-Za-z][A-Za-z0-9]*);/g, (m, body) => {
    if (body[0] === '#') {
      const cp = body[1] === 'x' || body[1] === 'X' ? parseInt(body.slice(2), 16) : parseInt(body.slice(1), 10);
      if (cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff) || cp === 0) { bad.push(m); return m; }
      return String.fromCodePoint(cp);
    }
    if (Object.hasOwn(NAMED, body)) return NAMED[body];
    bad.push(m);
    return m;
  });
  return { text: out, unknown: [...new Set(bad)] };
}
