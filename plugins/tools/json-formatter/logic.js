// JSON checking and formatting; a syntax error names its line and column.
export function locate(text, message) {
  let pos = null;
  const m = /position (\d+)/.exec(message);
  const lc = /line (\d+) column (\d+)/.exec(message);
  if (lc) return { line: Number(lc[1]), column: Number(lc[2]) };
  if (m) pos = Number(m[1]);
  else if (/Unexpected end/.test(message)) pos = text.length;
  if (pos == null) return null;
  const before = text.slice(0, pos).split('\n');
  return { line: before.length, column: before[before.length - 1].length + 1 };
}

/** Offset of the first syntax error (engines do not always report one). */
export function errorOffset(text) {
  let i = 0;
  const ws = () => { while (i < text.length && ' \t\n\r'.includes(text[i])) i++; };
  const fail = () => { throw i; };
  const lit = (w) => { if (text.startsWith(w, i)) i += w.length; else fail(); };
  const str = () => {
    i++;
    while (i < text.length && text[i] !== '"') {
      if (text[i] < ' ') fail();
      if (text[i] === '\\') { i++; if (text[i] === 'u') { if (!/^[0-9a-fA-F]{4}$/.test(text.slice(i + 1, i + 5))) fail(); i += 4; } else if (!'"\\/bfnrt'.includes(text[i])) fail(); }
      i++;
    }
    if (i >= text.length) fail();
    i++;
  };
  const value = () => {
    ws();
    const c = text[i];
    if (c === '{') {
      i++; ws();
      if (text[i] === '}') { i++; return; }
      for (;;) { ws(); if (text[i] !== '"') fail(); str(); ws(); if (text[i] !== ':') fail(); i++; value(); ws(); if (text[i] === ',') { i++; continue; } if (text[i] === '}') { i++; return; } fail(); }
    }
    if (c === '[') {
      i++; ws();
      if (text[i] === ']') { i++; return; }
      for (;;) { value(); ws(); if (text[i] === ',') { i++; continue; } if (text[i] === ']') { i++; return; } fail(); }
    }
    if (c === '"') return str();
    if (c === 't') return lit('true');
    if (c === 'f') return lit('false');
    if (c === 'n') return lit('null');
    const m = /^-?(0|[1-9]\d*)(\.\d+)?([eE][-+]?\d+)?/.exec(text.slice(i));
    if (!m) fail();
    i += m[0].length;
  };
  try { value(); ws(); return i < text.length ? i : null; } catch (pos) { if (typeof pos === 'number') return pos; throw pos; }
}

export function parseJson(text) {
  if (!String(text).trim()) throw new Error('请输入 JSON 文本');
  try {
    return JSON.parse(text);
  } catch (e) {
    const off = errorOffset(text);
    const at = off != null ? locate(text, `position ${off}`) : locate(text, e.message);
    const near = off == null ? '' : off >= text.length ? '：内容意外结束' : `，此处附近：${JSON.stringify(text.slice(off, off + 16))}`;
    throw new Error(`JSON 语法错误${at ? `（第 ${at.line} 行，第 ${at.column} 列）` : ''}${near || `：${String(e.message).split('\n')[0]}`}`);
  }
}

export function sortKeys(v) {
  if (Array.isArray(v)) return v.map(sortKeys);
  if (v && typeof v === 'object') return Object.fromEntries(Object.keys(v).sort().map((k) => [k, sortKeys(v[k])]));
  return v;
}

export function formatJson(text, { indent = 2, sort = false } = {}) {
  let v = parseJson(text);
  if (sort) v = sortKeys(v);
  return JSON.stringify(v, null, indent === 'tab' ? '\t' : Number(indent));
}

/** Splits formatted JSON into [kind, text] tokens for highlighting (kind: key, str, num, lit, or ''). */
export function tokens(json) {
  const out = [];
  const re = /("(?:\\.|[^"\\])*")(\s*:)?|(-?\d+(?:\.\d+)?(?:[eE][-+]?\d+)?)|\b(true|false|null)\b/g;
  let last = 0;
  for (let m; (m = re.exec(json));) {
    if (m.index > last) out.push(['', json.slice(last, m.index)]);
    if (m[1]) { out.push([m[2] ? 'key' : 'str', m[1]]); if (m[2]) out.push(['', m[2]]); }
    else if (m[3]) out.push(['num', m[3]]);
    else out.push(['lit', m[4]]);
    last = re.lastIndex;
  }
  if (last < json.length) out.push(['', json.slice(last)]);
  return out;
}
