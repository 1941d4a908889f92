// Page selections such as "1-3, 5, 8-" (1-based, as people count pages) turned into 0-based
// page indexes, and ways to cut a document into parts.
export function parseRanges(text, pageCount) {
  const s = String(text ?? '').trim().replace(/，/g, ',').replace(/[–—~]/g, '-');
  if (!s) throw new Error('请输入页码，例如 1-3,5,8-');
  const pages = [];
  for (const part of s.split(',').map((p) => p.trim()).filter(Boolean)) {
    const m = /^(\d*)\s*-\s*(\d*)$/.exec(part);
    let a, b;
    if (m) {
      a = m[1] === '' ? 1 : Number(m[1]);
      b = m[2] === '' ? pageCount : Number(m[2]);
      if (m[1] === '' && m[2] === '') throw new Error(`无效的页码范围：${part}`);
    } else if (/^\d+$/.test(part)) {
      a = b = Number(part);
    } else throw new Error(`无效的页码：${part}`);
    if (a < 1 || b < 1 || a > pageCount || b > pageCount) throw new Error(`页码 ${part} 超出范围（共 ${pageCount} 页）`);
    if (a > b) throw new Error(`范围起点大于终点：${part}`);
    for (let p = a; p <= b; p += 1) pages.push(p - 1);
  }
  return pages;
}

/** Groups for splitting: every n pages, or one group per comma-separated range. */
export function splitPlan(mode, value, pageCount) {
  if (mode === 'every') {
    const n = Number(value);
    if (!Number.isInteger(n) || n < 1) throw new Error('每份页数需为正整数');
    const out = [];
    for (let i = 0; i < pageCount; i += n) out.push(Array.from({ length: Math.min(n, pageCount - i) }, (_, k) => i + k));
    return out;
  }
  if (mode === 'ranges') {
    return String(value ?? '').replace(/，/g, ',').split(/[;；]/).map((x) => x.trim()).filter(Boolean).map((r) => parseRanges(r, pageCount));
  }
  if (mode === 'extract') return [parseRanges(value, pageCount)];
  throw new Error('未知的拆分方式');
}

export function groupLabel(pages) {
  const runs = [];
  for (const p of pages) {
    const last = runs[runs.length - 1];
    if (last && p === last[1] + 1) last[1] = p; else runs.push([p, p]);
  }
  return runs.map(([a, b]) => (a === b ? `${a + 1}` : `${a + 1}-${b + 1}`)).join('_');
}
