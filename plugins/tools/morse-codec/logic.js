// International Morse code: letters, digits and common punctuation; "/" separates words.
export const CODE = {
  A: '.-', B: '-...', C: '-.-.', D: '-..', E: '.', F: '..-.', G: '--.', H: '....', I: '..', J: '.---', K: '-.-', L: '.-..', M: '--',
  N: '-.', O: '---', P: '.--.', Q: '--.-', R: '.-.', S: '...', T: '-', U: '..-', V: '...-', W: '.--', X: '-..-', Y: '-.--', Z: '--..',
  0: '-----', 1: '.----', 2: '..---', 3: '...--', 4: '....-', 5: '.....', 6: '-....', 7: '--...', 8: '---..', 9: '----.',
  '.': '.-.-.-', ',': '--..--', '?': '..--..', "'": '.----.', '!': '-.-.--', '/': '-..-.', '(': '-.--.', ')': '-.--.-', '&': '.-...',
  ':': '---...', ';': '-.-.-.', '=': '-...-', '+': '.-.-.', '-': '-....-', _: '..--.-', '"': '.-..-.', $: '...-..-', '@': '.--.-.',
};
const DECODE = Object.fromEntries(Object.entries(CODE).map(([k, v]) => [v, k]));

export function encodeMorse(text) {
  const words = String(text).trim().toUpperCase().split(/\s+/).filter(Boolean);
  const bad = new Set();
  const out = words.map((w) => [...w].map((c) => { if (!CODE[c]) bad.add(c); return CODE[c]; }).join(' ')).join(' / ');
  if (bad.size) throw new Error(`摩斯电码无法表示这些字符：${[...bad].join(' ')}`);
  return out;
}

export function decodeMorse(code) {
  const s = String(code).trim().replace(/[·•]/g, '.').replace(/[—_−]/g, '-');
  if (!s) return '';
  if (/[^.\-\s/|]/.test(s)) throw new Error('电码只能包含点 .、划 -、空格和 / 分词符');
  return s.split(/\s*[/|]\s*|\s{3,}/).map((w) => w.split(/\s+/).filter(Boolean).map((sym) => {
    if (!DECODE[sym]) throw new Error(`无法识别的电码：${sym}`);
    return DECODE[sym];
  }).join('')).join(' ');
}

/** On/off timing in units (dot = 1, dash = 3, gaps 1/3/7) for playing the code. */
export function timings(code) {
  const seq = [];
  for (const c of String(code)) {
    if (c === '.') seq.push([true, 1], [false, 1]);
    else if (c === '-') seq.push([true, 3], [false, 1]);
    else if (c === ' ') seq.push([false, 2]);
    else if (c === '/') seq.push([false, 2]);
  }
  return seq;
}
