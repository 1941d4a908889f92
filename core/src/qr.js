// QR Code (ISO/IEC 18004) in byte mode at error-correction level M, versions 1 to 20, drawn as SVG.
// Share links are short; 20 is the largest version a phone still reads from a screen comfortably.
import { utf8Encode } from './encoding.js';

export const QR_MAX_VERSION = 20;
export const QR_TOO_LONG = '内容太长，放不进二维码';

// Level M per version: error-correction codewords per block, then [blocks, data codewords] groups
// (short blocks first).
const EC_M = [
  null,
  [10, [1, 16]], [16, [1, 28]], [26, [1, 44]], [18, [2, 32]], [24, [2, 43]],
  [16, [4, 27]], [18, [4, 31]], [22, [2, 38], [2, 39]], [22, [3, 36], [2, 37]], [26, [4, 43], [1, 44]],
  [30, [1, 50], [4, 51]], [22, [6, 36], [2, 37]], [22, [8, 37], [1, 38]], [24, [4, 40], [5, 41]], [24, [5, 41], [5, 42]],
  [28, [7, 45], [3, 46]], [28, [10, 46], [1, 47]], [26, [9, 43], [4, 44]], [26, [3, 44], [11, 45]], [26, [3, 41], [13, 42]],
];

const ALIGN = [
  null, [], [6, 18], [6, 22], [6, 26], [6, 30], [6, 34],
  [6, 22, 38], [6, 24, 42], [6, 26, 46], [6, 28, 50], [6, 30, 54], [6, 32, 58], [6, 34, 62],
  [6, 26, 46, 66], [6, 26, 48, 70], [6, 26, 50, 74], [6, 30, 54, 78], [6, 30, 56, 82], [6, 30, 58, 86], [6, 34, 62, 90],
];

function dataCodewords(version) {
  const [, ...groups] = EC_M[version];
  return groups.reduce((n, [blocks, len]) => n + blocks * len, 0);
}

// Bits needed for `n` bytes in byte mode.
const bitsFor = (version, n) => 4 + (version < 10 ? 8 : 16) + 8 * n;

export function qrVersionFor(byteLength) {
  for (let v = 1; v <= QR_MAX_VERSION; v++) if (bitsFor(v, byteLength) <= dataCodewords(v) * 8) return v;
  return 0;
}

// GF(256) with the polynomial 0x11D.
const EXP = new Uint8Array(512);
const LOG = new Uint8Array(256);
{
  let x = 1;
  for (let i = 0; i < 255; i++) {
    EXP[i] = x;
    LOG[x] = i;
    x <<= 1;
    if (x & 0x100) x ^= 0x11d;
  }
  for (let i = 255; i < 512; i++) EXP[i] = EXP[i - 255];
}
const gfMul = (a, b) => (a === 0 || b === 0 ? 0 : EXP[LOG[a] + LOG[b]]);

const generators = new Map();
// Coefficients of (x - a^0)(x - a^1)…(x - a^(n-1)), highest power first, leading 1 left out.
function generator(n) {
  let g = generators.get(n);
  if (g) return g;
  g = new Uint8Array(n);
  g[n - 1] = 1;
  let root = 1;
  for (let i = 0; i < n; i++) {
    for (let j = 0; j < n; j++) {
      g[j] = gfMul(g[j], root);
      if (j + 1 < n) g[j] ^= g[j + 1];
    }
    root = gfMul(root, 2);
  }
  generators.set(n, g);
  return g;
}

function reedSolomon(data, n) {
  const g = generator(n);
  const rem = new Uint8Array(n);
  for (const b of data) {
    const factor = b ^ rem[0];
    rem.copyWithin(0, 1);
    rem[n - 1] = 0;
    for (let i = 0; i < n; i++) rem[i] ^= gfMul(g[i], factor);
  }
  return rem;
}

function codewords(bytes, version) {
  const capacity = dataCodewords(version);
  const bits = [];
  const put = (value, len) => {
    for (let i = len - 1; i >= 0; i--) bits.push((value >>> i) & 1);
  };
  put(0b0100, 4);
  put(bytes.length, version < 10 ? 8 : 16);
  for (const b of bytes) put(b, 8);
  put(0, Math.min(4, capacity * 8 - bits.length));
  put(0, (8 - (bits.length % 8)) % 8);
  const data = new Uint8Array(capacity);
  let n = 0;
  for (; n < bits.length / 8; n++) {
    let b = 0;
    for (let i = 0; i < 8; i++) b = (b << 1) | bits[n * 8 + i];
    data[n] = b;
  }
  for (let pad = 0; n < capacity; n++, pad ^= 1) data[n] = pad ? 0x11 : 0xec;

  const [ecLen, ...groups] = EC_M[version];
  const blocks = [];
  let at = 0;
  for (const [count, len] of groups) {
    for (let i = 0; i < count; i++) {
      const d = data.subarray(at, at + len);
      at += len;
      blocks.push({ d, ec: reedSolomon(d, ecLen) });
    }
  }
  const out = [];
  const longest = Math.max(...blocks.map((b) => b.d.length));
  for (let i = 0; i < longest; i++) for (const b of blocks) if (i < b.d.length) out.push(b.d[i]);
  for (let i = 0; i < ecLen; i++) for (const b of blocks) out.push(b.ec[i]);
  return out;
}

const MASKS = [
  (x, y) => (x + y) % 2 === 0,
  (x, y) => y % 2 === 0,
  (x) => x % 3 === 0,
  (x, y) => (x + y) % 3 === 0,
  (x, y) => (Math.floor(x / 3) + Math.floor(y / 2)) % 2 === 0,
  (x, y) => ((x * y) % 2) + ((x * y) % 3) === 0,
  (x, y) => (((x * y) % 2) + ((x * y) % 3)) % 2 === 0,
  (x, y) => (((x + y) % 2) + ((x * y) % 3)) % 2 === 0,
];

// Level M (bits 00) and the mask, BCH(15,5) with generator 0x537, masked with 0x5412.
function formatBits(mask) {
  const data = mask; // level M is 00
  let rem = data;
  for (let i = 0; i < 10; i++) rem = (rem << 1) ^ ((rem >>> 9) * 0x537);
  return ((data << 10) | rem) ^ 0x5412;
}

function versionBits(version) {
  let rem = version;
  for (let i = 0; i < 12; i++) rem = (rem << 1) ^ ((rem >>> 11) * 0x1f25);
  return (version << 12) | rem;
}

class Symbol {
  constructor(version) {
    this.version = version;
    this.size = version * 4 + 17;
    this.dark = Array.from({ length: this.size }, () => new Array(this.size).fill(false));
    this.fixed = Array.from({ length: this.size }, () => new Array(this.size).fill(false));
  }

  set(x, y, dark) {
    this.dark[y][x] = dark;
    this.fixed[y][x] = true;
  }

  drawFunctionPatterns() {
    const { size } = this;
    for (let i = 0; i < size; i++) {
      this.set(6, i, i % 2 === 0);
      this.set(i, 6, i % 2 === 0);
    }
    for (const [cx, cy] of [[3, 3], [size - 4, 3], [3, size - 4]]) {
      for (let dy = -4; dy <= 4; dy++) {
        for (let dx = -4; dx <= 4; dx++) {
          const x = cx + dx;
          const y = cy + dy;
          if (x < 0 || y < 0 || x >= size || y >= size) continue;
          const d = Math.max(Math.abs(dx), Math.abs(dy));
          this.set(x, y, d !== 2 && d !== 4);
        }
      }
    }
    const pos = ALIGN[this.version];
    const last = pos.length - 1;
    for (let i = 0; i <= last; i++) {
      for (let j = 0; j <= last; j++) {
        if ((i === 0 && j === 0) || (i === 0 && j === last) || (i === last && j === 0)) continue;
        for (let dy = -2; dy <= 2; dy++) {
          for (let dx = -2; dx <= 2; dx++) this.set(pos[i] + dx, pos[j] + dy, Math.max(Math.abs(dx), Math.abs(dy)) !== 1);
        }
      }
    }
    this.drawFormat(0); // reserves the area; the real bits come with the mask
    if (this.version >= 7) {
      const bits = versionBits(this.version);
      for (let i = 0; i < 18; i++) {
        const bit = ((bits >>> i) & 1) === 1;
        const a = size - 11 + (i % 3);
        const b = Math.floor(i / 3);
        this.set(a, b, bit);
        this.set(b, a, bit);
      }
    }
  }

  drawFormat(mask) {
    const { size } = this;
    const bits = formatBits(mask);
    const bit = (i) => ((bits >>> i) & 1) === 1;
    for (let i = 0; i <= 5; i++) this.set(8, i, bit(i));
    this.set(8, 7, bit(6));
    this.set(8, 8, bit(7));
    this.set(7, 8, bit(8));
    for (let i = 9; i < 15; i++) this.set(14 - i, 8, bit(i));
    for (let i = 0; i < 8; i++) this.set(size - 1 - i, 8, bit(i));
    for (let i = 8; i < 15; i++) this.set(8, size - 15 + i, bit(i));
    this.set(8, size - 8, true); // the dark module
  }

  placeCodewords(words) {
    const { size } = this;
    const total = words.length * 8;
    let i = 0;
    for (let right = size - 1; right >= 1; right -= 2) {
      if (right === 6) right = 5;
      const upward = ((right + 1) & 2) === 0;
      for (let v = 0; v < size; v++) {
        const y = upward ? size - 1 - v : v;
        for (let j = 0; j < 2; j++) {
          const x = right - j;
          if (this.fixed[y][x]) continue;
          // Remainder bits past the last codeword stay light.
          this.dark[y][x] = i < total && ((words[i >>> 3] >>> (7 - (i & 7))) & 1) === 1;
          i++;
        }
      }
    }
  }

  applyMask(mask) {
    const fn = MASKS[mask];
    for (let y = 0; y < this.size; y++) {
      for (let x = 0; x < this.size; x++) if (!this.fixed[y][x] && fn(x, y)) this.dark[y][x] = !this.dark[y][x];
    }
  }
}

const FINDER_AFTER = [1, 0, 1, 1, 1, 0, 1, 0, 0, 0, 0];
const FINDER_BEFORE = [0, 0, 0, 0, 1, 0, 1, 1, 1, 0, 1];

function lineScore(get, size) {
  let score = 0;
  for (let a = 0; a < size; a++) {
    let run = 1;
    for (let b = 1; b <= size; b++) {
      if (b < size && get(a, b) === get(a, b - 1)) {
        run++;
        continue;
      }
      if (run >= 5) score += 3 + (run - 5);
      run = 1;
    }
    // Finder-like sequences inside the line only: nothing is assumed beyond the edge.
    for (let b = 0; b + 11 <= size; b++) {
      let after = true;
      let before = true;
      for (let k = 0; k < 11 && (after || before); k++) {
        const v = get(a, b + k) ? 1 : 0;
        if (v !== FINDER_AFTER[k]) after = false;
        if (v !== FINDER_BEFORE[k]) before = false;
      }
      if (after) score += 40;
      if (before) score += 40;
    }
  }
  return score;
}

export function qrPenalty(dark) {
  const size = dark.length;
  let score = lineScore((y, x) => dark[y][x], size) + lineScore((x, y) => dark[y][x], size);
  let darkCount = 0;
  for (let y = 0; y < size; y++) {
    for (let x = 0; x < size; x++) {
      if (dark[y][x]) darkCount++;
      if (y + 1 < size && x + 1 < size) {
        const c = dark[y][x];
        if (dark[y][x + 1] === c && dark[y + 1][x] === c && dark[y + 1][x + 1] === c) score += 3;
      }
    }
  }
  // 10 per full 5 points of deviation from half dark beyond the first: 10 × max(0, ⌈d ÷ 5⌉ − 1),
  // in integers (d ÷ 5 = |20·dark − 10·total| ÷ total).
  const total = size * size;
  const num = Math.abs(20 * darkCount - 10 * total);
  const steps = Math.ceil(num / total);
  score += 10 * Math.max(0, steps - 1);
  return score;
}

// → { version, size, mask, modules }: modules[row][column], true = dark. `opts.mask` (0–7) forces a
// mask instead of choosing the one with the lowest penalty.
export function qrEncode(text, opts = {}) {
  const bytes = utf8Encode(text ?? '');
  const version = qrVersionFor(bytes.length);
  if (!version) throw new Error(QR_TOO_LONG);
  const symbol = new Symbol(version);
  symbol.drawFunctionPatterns();
  symbol.placeCodewords(codewords(bytes, version));
  const forced = Number.isInteger(opts?.mask) && opts.mask >= 0 && opts.mask < 8 ? opts.mask : -1;
  let best = -1;
  let bestScore = Infinity;
  for (let mask = 0; mask < 8; mask++) {
    if (forced >= 0 && mask !== forced) continue;
    symbol.applyMask(mask);
    symbol.drawFormat(mask);
    const score = forced >= 0 ? 0 : qrPenalty(symbol.dark);
    if (score < bestScore) {
      best = mask;
      bestScore = score;
    }
    symbol.applyMask(mask); // undo: the mask is its own inverse
  }
  symbol.applyMask(best);
  symbol.drawFormat(best);
  return { version, size: symbol.size, mask: best, modules: symbol.dark };
}

const escapeAttr = (s) => String(s).replace(/&/g, '&amp;').replace(/"/g, '&quot;').replace(/</g, '&lt;').replace(/>/g, '&gt;');

export function qrSvg(text, opts = {}) {
  const o = opts || {};
  const { size, modules } = qrEncode(text);
  const border = Number.isInteger(o.border) && o.border >= 0 ? o.border : 4;
  const pixelSize = Number.isFinite(o.pixelSize) && o.pixelSize > 0 ? o.pixelSize : 200;
  const label = typeof o.label === 'string' ? o.label : '二维码';
  const side = size + 2 * border;
  const path = [];
  for (let y = 0; y < size; y++) {
    for (let x = 0; x < size; x++) if (modules[y][x]) path.push(`M${x + border} ${y + border}h1v1h-1z`);
  }
  return (
    `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 ${side} ${side}" width="${pixelSize}" height="${pixelSize}" shape-rendering="crispEdges" role="img" aria-label="${escapeAttr(label)}">` +
    `<rect x="0" y="0" width="${side}" height="${side}" fill="#fff"/>` +
    `<path d="${path.join('')}" fill="#000"/></svg>`
  );
}
