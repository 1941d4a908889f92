// Invisible characters that hide in copied text (and in text watermarks): found, named, removed.
export const INVISIBLES = new Map([
  [0x200b, 'ZERO WIDTH SPACE 零宽空格'],
  [0x200c, 'ZERO WIDTH NON-JOINER 零宽非连接符'],
  [0x200d, 'ZERO WIDTH JOINER 零宽连接符'],
  [0x2060, 'WORD JOINER 词连接符'],
  [0xfeff, 'BOM / ZERO WIDTH NO-BREAK SPACE'],
  [0x180e, 'MONGOLIAN VOWEL SEPARATOR'],
  [0x00ad, 'SOFT HYPHEN 软连字符'],
  [0x034f, 'COMBINING GRAPHEME JOINER'],
  [0x061c, 'ARABIC LETTER MARK'],
  [0x115f, 'HANGUL CHOSEONG FILLER'],
  [0x1160, 'HANGUL JUNGSEONG FILLER'],
  [0x3164, 'HANGUL FILLER'],
  [0x200e, 'LEFT-TO-RIGHT MARK'],
  [0x200f, 'RIGHT-TO-LEFT MARK'],
  [0x202a, 'LEFT-TO-RIGHT EMBEDDING'],
  [0x202b, 'RIGHT-TO-LEFT EMBEDDING'],
  [0x202c, 'POP DIRECTIONAL FORMATTING'],
  [0x202d, 'LEFT-TO-RIGHT OVERRIDE'],
  [0x202e, 'RIGHT-TO-LEFT OVERRIDE 文字反转'],
  [0x2061, 'FUNCTION APPLICATION'],
  [0x2062, 'INVISIBLE TIMES'],
  [0x2063, 'INVISIBLE SEPARATOR'],
  [0x2064, 'INVISIBLE PLUS'],
  [0x2066, 'LEFT-TO-RIGHT ISOLATE'],
  [0x2067, 'RIGHT-TO-LEFT ISOLATE'],
  [0x2068, 'FIRST STRONG ISOLATE'],
  [0x2069, 'POP DIRECTIONAL ISOLATE'],
]);

function nameOf(cp) {
  if (INVISIBLES.has(cp)) return INVISIBLES.get(cp);
  if (cp >= 0xfe00 && cp <= 0xfe0f) return 'VARIATION SELECTOR 变体选择符';
  if (cp >= 0xe0000 && cp <= 0xe007f) return 'TAG CHARACTER 标签字符';
  return null;
}

export function isInvisible(cp) { return nameOf(cp) !== null; }

export function scanInvisible(text) {
  const s = String(text ?? '');
  const hits = [];
  let line = 1;
  let col = 0;
  let index = 0;
  for (const ch of s) {
    const cp = ch.codePointAt(0);
    col += 1;
    const name = nameOf(cp);
    if (name) hits.push({ index, line, column: col, code: `U+${cp.toString(16).toUpperCase().padStart(4, '0')}`, name });
    if (ch === '\n') { line += 1; col = 0; }
    index += ch.length;
  }
  const summary = {};
  for (const h of hits) summary[h.code] = (summary[h.code] || { code: h.code, name: h.name, count: 0 }), summary[h.code].count += 1;
  return { hits, summary: Object.values(summary) };
}

// Emoji sequences need ZWJ and variation selectors: those stay between two visible emoji.
export function removeInvisible(text, { keepEmojiJoiners = true } = {}) {
  const chars = [...String(text ?? '')];
  const pict = /\p{Extended_Pictographic}|\uFE0F|\p{Emoji_Modifier}/u;
  return chars.filter((ch, i) => {
    const cp = ch.codePointAt(0);
    if (!isInvisible(cp)) return true;
    if (!keepEmojiJoiners) return false;
    if (cp === 0x200d) return pict.test(chars[i - 1] || '') && /\p{Extended_Pictographic}/u.test(chars[i + 1] || '');
    if (cp >= 0xfe00 && cp <= 0xfe0f) return /\p{Emoji}/u.test(chars[i - 1] || '');
    return false;
  }).join('');
}

// Makes the hidden characters visible as ⟦U+XXXX⟧ markers.
export function revealInvisible(text) {
  return [...String(text ?? '')].map((ch) => {
    const cp = ch.codePointAt(0);
    return isInvisible(cp) ? `⟦U+${cp.toString(16).toUpperCase().padStart(4, '0')}⟧` : ch;
  }).join('');
}
