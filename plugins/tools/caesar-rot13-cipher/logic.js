// Caesar shifts on the Latin letters (case kept, everything else untouched), ROT13 and ROT47.
export function shift(text, n) {
  const k = ((Number(n) % 26) + 26) % 26;
  return String(text).replace(/[A-Za-z]/g, (c) => {
    const base = c <= 'Z' ? 65 : 97;
    return String.fromCharCode(((c.charCodeAt(0) - base + k) % 26) + base);
  });
}

export const rot13 = (t) => shift(t, 13);

export function rot47(text) {
  return String(text).replace(/[!-~]/g, (c) => String.fromCharCode(33 + ((c.charCodeAt(0) - 33 + 47) % 94)));
}

// Letter frequencies of English text, for ranking the 25 candidate decryptions.
const FREQ = 'etaoinshrdlcumwfgypbvkjxqz';
export function score(text) {
  let s = 0;
  for (const c of String(text).toLowerCase()) { const i = FREQ.indexOf(c); if (i >= 0) s += 26 - i; }
  return s;
}

/** Every shift 1–25 applied backwards, most English-looking first. */
export function bruteForce(text) {
  return Array.from({ length: 25 }, (_, i) => ({ shift: i + 1, text: shift(text, -(i + 1)) }))
    .map((r) => ({ ...r, score: score(r.text) })).sort((a, b) => b.score - a.score);
}
