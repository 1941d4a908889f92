// CSV (quoted fields, doubled quotes, line breaks inside quotes) and JSON arrays of objects.
export function detectDelimiter(text) {
  const first = String(text).split(/\r?\n/, 1)[0];
  const counts = [',', ';', '\t', '|'].map((d) => [d, first.split(d).length - 1]);
  counts.sort((a, b) => b[1] - a[1]);
  return counts[0][1] > 0 ? counts[0][0] : ',';
}

export function parseCsv(text, delimiter = detectDelimiter(text)) {
  const s = String(text).replace(/^\uFEFF/, '');
  const rows = [];
  let row = []; let field = ''; let i = 0; let quoted = false; let line = 1; let quoteLine = 1;
  while (i < s.length) {
    const c = s[i];
    if (quoted) {
      if (c === '"') {
        if (s[i + 1] === '"') { field += '"'; i += 2; continue; }
        quoted = false; i++; continue;
      }
      if (c === '\n') line++;
      field += c; i++; continue;
    }
    if (c === '"' && field === '') { quoted = true; quoteLine = line; i++; continue; }
    if (c === delimiter) { row.push(field); field = ''; i++; continue; }
    if (c === '\r' && s[i + 1] === '\n') i++;
    if (c === '\n' || c === '\r') { row.push(field); rows.push(row); row = []; field = ''; i++; line++; continue; }
    field += c; i++;
  }
  if (quoted) throw new Error(`第 ${quoteLine} 行开始的引号没有闭合`);
  if (field !== '' || row.length) { row.push(field); rows.push(row); }
  return rows.filter((r) => !(r.length === 1 && r[0] === ''));
}

export function csvToJson(text, { header = true, delimiter } = {}) {
  const rows = parseCsv(text, delimiter || detectDelimiter(text));
  if (!rows.length) throw new Error('没有可转换的数据');
  if (!header) return rows;
  const [head, ...data] = rows;
  const names = head.map((h, i) => h.trim() || `列${i + 1}`);
  return data.map((r) => Object.fromEntries(names.map((n, i) => [n, r[i] ?? ''])));
}

const cell = (v, d) => {
  const s = v == null ? '' : typeof v === 'object' ? JSON.stringify(v) : String(v);
  return /["\r\n]/.test(s) || s.includes(d) || /^\s|\s$/.test(s) ? `"${s.replace(/"/g, '""')}"` : s;
};

export function jsonToCsv(text, { delimiter = ',' } = {}) {
  let v;
  try { v = JSON.parse(text); } catch (e) { throw new Error(`JSON 解析失败：${e.message}`); }
  if (!Array.isArray(v)) v = [v];
  if (!v.length) throw new Error('JSON 数组为空');
  if (v.every(Array.isArray)) return v.map((r) => r.map((x) => cell(x, delimiter)).join(delimiter)).join('\n');
  if (!v.every((x) => x && typeof x === 'object' && !Array.isArray(x))) throw new Error('需要对象数组，如 [{"name":"a"}]');
  const cols = [];
  for (const o of v) for (const k of Object.keys(o)) if (!cols.includes(k)) cols.push(k);
  return [cols.map((c) => cell(c, delimiter)).join(delimiter), ...v.map((o) => cols.map((c) => cell(o[c], delimiter)).join(delimiter))].join('\n');
}
