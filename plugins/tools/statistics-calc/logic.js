// Descriptive statistics per column of pasted data (one row per line, columns split by comma,
// tab, semicolon or blanks), plus Pearson correlation between columns.
export function parseData(text) {
  const rows = [];
  const errors = [];
  String(text ?? '').split(/\r?\n/).forEach((line, i) => {
    if (!line.trim()) return;
    const cells = line.trim().split(/[,，;；\t ]+/).filter(Boolean);
    const nums = cells.map(Number);
    if (nums.some((n) => !Number.isFinite(n))) { errors.push(`第 ${i + 1} 行含有非数字内容: ${line.trim()}`); return; }
    rows.push(nums);
  });
  const width = rows.reduce((w, r) => Math.max(w, r.length), 0);
  // One value per line, or all values on one line, is one series.
  if (width > 1 && rows.length === 1) return { columns: [rows[0]], errors };
  const columns = Array.from({ length: width }, (_, c) => rows.map((r) => r[c]).filter((v) => v !== undefined));
  return { columns, errors };
}

// Quantiles by linear interpolation between closest ranks (the method spreadsheets use).
export function quantile(sorted, q) {
  const pos = (sorted.length - 1) * q;
  const lo = Math.floor(pos);
  const hi = Math.ceil(pos);
  return sorted[lo] + (sorted[hi] - sorted[lo]) * (pos - lo);
}

export function describe(values) {
  const n = values.length;
  if (n === 0) throw new Error('没有可统计的数字');
  const sorted = [...values].sort((a, b) => a - b);
  const sum = values.reduce((s, v) => s + v, 0);
  const mean = sum / n;
  const ss = values.reduce((s, v) => s + (v - mean) ** 2, 0);
  const counts = new Map();
  for (const v of values) counts.set(v, (counts.get(v) || 0) + 1);
  const top = Math.max(...counts.values());
  const mode = top > 1 ? [...counts].filter(([, c]) => c === top).map(([v]) => v).sort((a, b) => a - b) : [];
  const q1 = quantile(sorted, 0.25);
  const q3 = quantile(sorted, 0.75);
  const popVar = ss / n;
  const sampleVar = n > 1 ? ss / (n - 1) : NaN;
  const sd = Math.sqrt(sampleVar);
  const skew = n > 2 && ss > 0 ? (n / ((n - 1) * (n - 2))) * values.reduce((s, v) => s + ((v - mean) / sd) ** 3, 0) : NaN;
  return {
    count: n, sum, mean, median: quantile(sorted, 0.5), mode,
    min: sorted[0], max: sorted[n - 1], range: sorted[n - 1] - sorted[0],
    q1, q3, iqr: q3 - q1,
    popVariance: popVar, popStdDev: Math.sqrt(popVar),
    sampleVariance: sampleVar, sampleStdDev: sd,
    cv: mean !== 0 && n > 1 ? sd / Math.abs(mean) : NaN,
    geometricMean: sorted[0] > 0 ? Math.exp(values.reduce((s, v) => s + Math.log(v), 0) / n) : NaN,
    skewness: skew,
    outliers: values.filter((v) => v < q1 - 1.5 * (q3 - q1) || v > q3 + 1.5 * (q3 - q1)),
  };
}

export function pearson(x, y) {
  const n = Math.min(x.length, y.length);
  if (n < 2) return NaN;
  const mx = x.slice(0, n).reduce((s, v) => s + v, 0) / n;
  const my = y.slice(0, n).reduce((s, v) => s + v, 0) / n;
  let sxy = 0, sxx = 0, syy = 0;
  for (let i = 0; i < n; i += 1) {
    sxy += (x[i] - mx) * (y[i] - my);
    sxx += (x[i] - mx) ** 2;
    syy += (y[i] - my) ** 2;
  }
  return sxx && syy ? sxy / Math.sqrt(sxx * syy) : NaN;
}

export function fmt(v, digits = 6) {
  if (Array.isArray(v)) return v.length ? v.map((x) => fmt(x, digits)).join(', ') : '无';
  if (!Number.isFinite(v)) return '—';
  return String(Number(v.toPrecision(digits)));
}
