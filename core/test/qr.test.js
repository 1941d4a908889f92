import { test } from 'node:test';
import assert from 'node:assert/strict';
import zlib from 'node:zlib';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { execFileSync } from 'node:child_process';
import { qrEncode, qrSvg } from '../src/qr.js';

const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'quillet-qr-'));
process.on('exit', () => fs.rmSync(tmp, { recursive: true, force: true }));

// A grey-scale PNG of the matrix (4 pixels a module, 4 modules of quiet zone), for real decoders.
const CRC = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(buf) {
  let c = 0xffffffff;
  for (const b of buf) c = CRC[(c ^ b) & 255] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}
function chunk(type, data) {
  const head = Buffer.alloc(4);
  head.writeUInt32BE(data.length);
  const body = Buffer.concat([Buffer.from(type, 'latin1'), data]);
  const tail = Buffer.alloc(4);
  tail.writeUInt32BE(crc32(body));
  return Buffer.concat([head, body, tail]);
}
function png(modules, scale = 4, border = 4) {
  const n = modules.length;
  const w = (n + 2 * border) * scale;
  const raw = Buffer.alloc((w + 1) * w, 255);
  for (let y = 0; y < w; y++) {
    raw[y * (w + 1)] = 0; // filter: none
    const my = Math.floor(y / scale) - border;
    for (let x = 0; x < w; x++) {
      const mx = Math.floor(x / scale) - border;
      if (my >= 0 && my < n && mx >= 0 && mx < n && modules[my][mx]) raw[y * (w + 1) + 1 + x] = 0;
    }
  }
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(w, 0);
  ihdr.writeUInt32BE(w, 4);
  ihdr[8] = 8; // bit depth
  ihdr[9] = 0; // grey
  return Buffer.concat([Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), chunk('IHDR', ihdr), chunk('IDAT', zlib.deflateSync(raw)), chunk('IEND', Buffer.alloc(0))]);
}
let pngCount = 0;
// zbarimg prints the symbol's bytes as they are with -Sbinary (no guessing of a character set).
function zbarRead(modules) {
  const file = path.join(tmp, `q${pngCount++}.png`);
  fs.writeFileSync(file, png(modules));
  return execFileSync('zbarimg', ['--raw', '-q', '-Sbinary', file], { stdio: ['ignore', 'pipe', 'ignore'] }).toString('utf8');
}

// qrencode's matrix (one "##" or "  " per module, no margin) and the mask its format bits name.
function qrencode(text, version) {
  const out = execFileSync('qrencode', ['-8', '-l', 'M', '-v', String(version), '-m', '0', '-t', 'ASCII', '-o', '-', text]).toString('utf8');
  const m = out.split('\n').filter(Boolean).map((line) => Array.from({ length: line.length / 2 }, (_, i) => line[2 * i] === '#'));
  const bit = (x, y) => (m[y][x] ? 1 : 0);
  const bits = [0, 1, 2, 3, 4, 5].map((i) => bit(8, i)).concat([bit(8, 7), bit(8, 8), bit(7, 8)], [9, 10, 11, 12, 13, 14].map((i) => bit(14 - i, 8)));
  const format = bits.reduceRight((acc, b) => (acc << 1) | b, 0) ^ 0x5412;
  return { modules: m, level: format >>> 13, mask: (format >>> 10) & 7 };
}

// Byte-mode capacity at level M of versions 1 to 20, from the standard's table.
const CAPACITY = [14, 26, 42, 62, 84, 106, 122, 152, 180, 213, 251, 287, 331, 362, 412, 450, 504, 560, 624, 666];

test('every version boundary: the last text that fits, the first that does not, decoded by zbarimg', () => {
  CAPACITY.forEach((cap, i) => {
    const version = i + 1;
    // Mixed content so masks and blocks vary; a multi-byte character near the end at some sizes.
    const fits = Array.from({ length: cap }, (_, k) => 'aZ09-:/#?'[(k * 7 + version) % 9]).join('');
    const q = qrEncode(fits);
    assert.deepEqual([q.version, q.size], [version, version * 4 + 17], `${cap} bytes`);
    assert.equal(zbarRead(q.modules), fits, `${cap} bytes`);
    if (version < 20) {
      const over = fits.slice(0, -1) + 'éa'; // one byte more, ending in a two-byte character
      const q2 = qrEncode(over);
      assert.equal(q2.version, version + 1, `${cap + 1} bytes`);
      assert.equal(zbarRead(q2.modules), over);
    }
  });
  assert.throws(() => qrEncode('x'.repeat(667)), { message: '内容太长，放不进二维码' });
});

test('texts people share: short, links, Chinese, emoji and the longest Chinese text decode exactly', () => {
  const texts = [
    ['one character', 'a'],
    ['empty', ''],
    ['share link', 'https://vault.example.com/s/Ab3_x-9#' + 'k'.repeat(43)],
    ['Chinese', '家庭共享：仓库的 Wi-Fi 密码是 “春眠不觉晓”'],
    ['emoji and symbols', '🔑 p@ss\\w0rd "quoted" <tag> & 100%'],
    ['666 bytes of Chinese', '密'.repeat(222)],
    ['line breaks', 'line1\nline2\r\nline3\t'],
  ];
  for (const [name, text] of texts) assert.equal(zbarRead(qrEncode(text).modules), text, name);
  assert.equal(qrEncode('密'.repeat(222)).version, 20);
  assert.throws(() => qrEncode('x'.repeat(1024)), { message: '内容太长，放不进二维码' }, 'a 1 KiB text does not fit version 20');
  assert.throws(() => qrEncode('密'.repeat(223)), { message: '内容太长，放不进二维码' });
});

test('the module matrix equals qrencode\'s at the same version, level M and mask', () => {
  const texts = ['hello', 'https://q.example.org/s/7#' + 'Zm9vYmFy'.repeat(5), '二维码 测试 1234', 'x'.repeat(122), 'y'.repeat(180), 'z'.repeat(181), '分享'.repeat(60), 'w'.repeat(666)];
  let sameChoice = 0;
  for (const text of texts) {
    const mine = qrEncode(text);
    const theirs = qrencode(text, mine.version);
    assert.equal(theirs.level, 0, 'qrencode wrote level M');
    assert.equal(theirs.modules.length, mine.size, text.slice(0, 20));
    const forced = qrEncode(text, { mask: theirs.mask });
    assert.deepEqual(forced.modules, theirs.modules, `${text.slice(0, 20)} (mask ${theirs.mask})`);
    if (theirs.mask === mine.mask) sameChoice++;
  }
  // qrencode scores masks a little differently (its finder rule looks beyond the edge); most agree.
  assert.ok(sameChoice >= texts.length / 2, `${sameChoice} of ${texts.length} masks chosen alike`);
});

// The four penalty rules written out plainly over row and column texts, to check the mask choice.
function plainPenalty(m) {
  const n = m.length;
  const rows = m.map((r) => r.map((d) => (d ? '1' : '0')).join(''));
  const cols = rows.map((_, x) => rows.map((r) => r[x]).join(''));
  let score = 0;
  for (const line of [...rows, ...cols]) {
    for (const run of line.match(/0{5,}|1{5,}/g) || []) score += 3 + run.length - 5;
    for (let i = 0; i + 11 <= n; i++) {
      const w = line.slice(i, i + 11);
      if (w === '10111010000' || w === '00001011101') score += 40;
    }
  }
  for (let y = 0; y + 1 < n; y++) for (let x = 0; x + 1 < n; x++) if (new Set([rows[y][x], rows[y][x + 1], rows[y + 1][x], rows[y + 1][x + 1]]).size === 1) score += 3;
  const dark = rows.join('').split('1').length - 1;
  const d = Math.abs((dark * 100) / (n * n) - 50);
  return score + 10 * Math.max(0, Math.ceil(d / 5) - 1);
}

test('the chosen mask has the lowest penalty, the lower number on a tie', () => {
  for (const text of ['hello', 'A', 'https://vault.example.com/s/x#' + 'q'.repeat(43), '中文', 'x'.repeat(84), '0'.repeat(300)]) {
    const scores = [0, 1, 2, 3, 4, 5, 6, 7].map((mask) => plainPenalty(qrEncode(text, { mask }).modules));
    const min = Math.min(...scores);
    assert.equal(qrEncode(text).mask, scores.indexOf(min), `${text.slice(0, 12)}: ${scores}`);
  }
});

test('SVG: view box with the quiet zone, size, label, and one square per dark module', () => {
  const text = 'https://vault.example.com/s/abc#key';
  const { size, modules } = qrEncode(text);
  const cases = [
    [{}, 4, 200, '二维码'],
    [{ border: 2, pixelSize: 168, label: '分享链接二维码 "<&>"' }, 2, 168, '分享链接二维码 &quot;&lt;&amp;&gt;&quot;'],
    [{ border: 0 }, 0, 200, '二维码'],
  ];
  for (const [opts, border, px, label] of cases) {
    const svg = qrSvg(text, opts);
    const side = size + 2 * border;
    assert.match(svg, new RegExp(`^<svg [^>]*viewBox="0 0 ${side} ${side}" width="${px}" height="${px}" shape-rendering="crispEdges" role="img" aria-label="${label.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}">`));
    assert.match(svg, new RegExp(`<rect x="0" y="0" width="${side}" height="${side}" fill="#fff"/>`));
    // Read the path back into a matrix: it must be the symbol, shifted by the border.
    const back = Array.from({ length: size }, () => new Array(size).fill(false));
    for (const [, x, y] of svg.matchAll(/M(\d+) (\d+)h1v1h-1z/g)) back[y - border][x - border] = true;
    assert.deepEqual(back, modules);
    assert.equal((svg.match(/<path /g) || []).length, 1);
  }
});
