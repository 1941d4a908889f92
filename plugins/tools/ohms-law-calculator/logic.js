// Ohm's law and power: any two of voltage, current, resistance and power give the other two.
export const QUANTITIES = [
  { id: 'V', label: '电压 U', unit: 'V' },
  { id: 'I', label: '电流 I', unit: 'A' },
  { id: 'R', label: '电阻 R', unit: 'Ω' },
  { id: 'P', label: '功率 P', unit: 'W' },
];

export const PREFIXES = { p: 1e-12, n: 1e-9, 'µ': 1e-6, u: 1e-6, m: 1e-3, '': 1, k: 1e3, K: 1e3, M: 1e6, G: 1e9 };

// Reads "4.7k", "220", "15 mA", "2.2MΩ", "1e-3".
export function parseValue(text, unit) {
  const s = String(text ?? '').trim().replace(/\s+/g, '');
  if (s === '') return null;
  const m = /^([+-]?(?:\d+\.?\d*|\.\d+)(?:e[+-]?\d+)?)([pnµumkKMG]?)([A-Za-zΩΩ]*)$/.exec(s);
  if (!m) throw new Error(`无法识别的数值: ${text}`);
  if (m[3] && m[3].toLowerCase() !== unit.toLowerCase() && !(unit === 'Ω' && /^(ohm|Ω|Ω)$/i.test(m[3]))) throw new Error(`单位不符: ${text}（应为 ${unit}）`);
  return Number(m[1]) * PREFIXES[m[2]];
}

export function solve(known) {
  const given = Object.entries(known).filter(([, v]) => v !== null && v !== undefined);
  if (given.length !== 2) throw new Error('请恰好填写其中两项，其余两项将自动计算');
  for (const [k, v] of given) {
    if (!Number.isFinite(v)) throw new Error('数值无效');
    if (k === 'R' && v <= 0) throw new Error('电阻必须大于 0');
    if (k === 'P' && v < 0) throw new Error('功率不能为负');
  }
  let { V, I, R, P } = known;
  const has = (k) => known[k] !== null && known[k] !== undefined;
  if (has('V') && has('I')) { R = V / I; P = V * I; }
  else if (has('V') && has('R')) { I = V / R; P = V * V / R; }
  else if (has('V') && has('P')) { I = P / V; R = V * V / P; }
  else if (has('I') && has('R')) { V = I * R; P = I * I * R; }
  else if (has('I') && has('P')) { V = P / I; R = P / (I * I); }
  else if (has('R') && has('P')) { I = Math.sqrt(P / R); V = Math.sqrt(P * R); }
  const out = { V, I, R, P };
  for (const [k, v] of Object.entries(out)) if (!Number.isFinite(v)) throw new Error(`无法由给定值求出 ${k}（出现除以 0）`);
  return out;
}

// 4700 → "4.7 k", 0.015 → "15 m".
export function formatEng(value, unit, digits = 4) {
  if (value === 0) return `0 ${unit}`;
  const steps = [[1e9, 'G'], [1e6, 'M'], [1e3, 'k'], [1, ''], [1e-3, 'm'], [1e-6, 'µ'], [1e-9, 'n'], [1e-12, 'p']];
  const abs = Math.abs(value);
  const [f, p] = steps.find(([k]) => abs >= k * 0.9999999) || steps[steps.length - 1];
  return `${Number((value / f).toPrecision(digits))} ${p}${unit}`;
}

// Resistor networks: total of several resistors in series or in parallel.
export function seriesParallel(values, mode) {
  if (!values.length) throw new Error('请至少输入一个电阻值');
  if (values.some((v) => !(v > 0))) throw new Error('电阻必须大于 0');
  return mode === 'parallel' ? 1 / values.reduce((s, r) => s + 1 / r, 0) : values.reduce((s, r) => s + r, 0);
}
