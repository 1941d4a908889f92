// Colour formats (HEX, RGB, HSL) and the WCAG contrast ratio.
const clamp = (v, lo, hi) => Math.min(hi, Math.max(lo, v));

export function parseColor(text) {
  const s = String(text).trim().toLowerCase();
  let m;
  if ((m = /^#?([0-9a-f]{3,4}|[0-9a-f]{6}|[0-9a-f]{8})$/.exec(s))) {
    let hex = m[1];
    if (hex.length <= 4) hex = [...hex].map((c) => c + c).join('');
    const n = (i) => parseInt(hex.slice(i, i + 2), 16);
    return { r: n(0), g: n(2), b: n(4), a: hex.length === 8 ? Math.round((n(6) / 255) * 100) / 100 : 1 };
  }
  const num = '\\s*(-?\\d*\\.?\\d+)(%?)\\s*';
  if ((m = new RegExp(`^rgba?\\(${num}[,\\s]${num}[,\\s]${num}(?:[,/]${num})?\\)$`).exec(s))) {
    const ch = (v, pct) => clamp(Math.round(pct ? (Number(v) * 255) / 100 : Number(v)), 0, 255);
    const a = m[7] === undefined ? 1 : clamp(m[8] ? Number(m[7]) / 100 : Number(m[7]), 0, 1);
    return { r: ch(m[1], m[2]), g: ch(m[3], m[4]), b: ch(m[5], m[6]), a };
  }
  if ((m = new RegExp(`^hsla?\\(\\s*(-?\\d*\\.?\\d+)(?:deg)?\\s*[,\\s]${num}[,\\s]${num}(?:[,/]${num})?\\)$`).exec(s))) {
    const { r, g, b } = hslToRgb(Number(m[1]), clamp(Number(m[2]), 0, 100), clamp(Number(m[4]), 0, 100));
    const a = m[6] === undefined ? 1 : clamp(m[7] ? Number(m[6]) / 100 : Number(m[6]), 0, 1);
    return { r, g, b, a };
  }
  throw new Error('无法识别的颜色，请输入 #RRGGBB、rgb(…) 或 hsl(…)');
}

export function hslToRgb(h, s, l) {
  h = ((h % 360) + 360) % 360; s /= 100; l /= 100;
  const c = (1 - Math.abs(2 * l - 1)) * s;
  const x = c * (1 - Math.abs(((h / 60) % 2) - 1));
  const m = l - c / 2;
  const [r, g, b] = h < 60 ? [c, x, 0] : h < 120 ? [x, c, 0] : h < 180 ? [0, c, x] : h < 240 ? [0, x, c] : h < 300 ? [x, 0, c] : [c, 0, x];
  return { r: Math.round((r + m) * 255), g: Math.round((g + m) * 255), b: Math.round((b + m) * 255) };
}

export function rgbToHsl({ r, g, b }) {
  r /= 255; g /= 255; b /= 255;
  const max = Math.max(r, g, b); const min = Math.min(r, g, b);
  const l = (max + min) / 2;
  let h = 0; let s = 0;
  if (max !== min) {
    const d = max - min;
    s = l > 0.5 ? d / (2 - max - min) : d / (max + min);
    h = max === r ? (g - b) / d + (g < b ? 6 : 0) : max === g ? (b - r) / d + 2 : (r - g) / d + 4;
    h *= 60;
  }
  return { h: Math.round(h), s: Math.round(s * 100), l: Math.round(l * 100) };
}

const hex2 = (n) => n.toString(16).padStart(2, '0');

export function formats(c) {
  const { h, s, l } = rgbToHsl(c);
  const alpha = c.a < 1;
  return {
    hex: `#${hex2(c.r)}${hex2(c.g)}${hex2(c.b)}${alpha ? hex2(Math.round(c.a * 255)) : ''}`,
    rgb: alpha ? `rgba(${c.r}, ${c.g}, ${c.b}, ${c.a})` : `rgb(${c.r}, ${c.g}, ${c.b})`,
    hsl: alpha ? `hsla(${h}, ${s}%, ${l}%, ${c.a})` : `hsl(${h}, ${s}%, ${l}%)`,
  };
}

export function luminance({ r, g, b }) {
  const lin = (v) => { v /= 255; return v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4; };
  return 0.2126 * lin(r) + 0.7152 * lin(g) + 0.0722 * lin(b);
}

export function contrast(a, b) {
  const [x, y] = [luminance(a), luminance(b)].sort((p, q) => q - p);
  return Math.round(((x + 0.05) / (y + 0.05)) * 100) / 100;
}
