// One-line JSON and JSON string literals, both ways.
export function minify(text) {
  try { return JSON.stringify(JSON.parse(text)); } catch (e) { throw new Error(`JSON 解析失败：${e.message}`); }
}

/** The text as a JSON string literal (quotes included unless `bare`). */
export function escape(text, { bare = false } = {}) {
  const s = JSON.stringify(String(text));
  return bare ? s.slice(1, -1) : s;
}

/** A JSON string literal (with or without its surrounding quotes) back to text. */
export function unescape(text) {
  let s = String(text).trim();
  if (!(s.length >= 2 && s.startsWith('"') && s.endsWith('"'))) s = `"${s.replace(/(^|[^\\])"/g, '$1\\"')}"`;
  try {
    const v = JSON.parse(s);
    if (typeof v !== 'string') throw new Error();
    return v;
  } catch {
    throw new Error('不是有效的 JSON 字符串字面量（检查反斜杠转义）');
  }
}

/** Unescapes and, when the result is JSON, pretty-prints it. */
export function unescapeJson(text) {
  const s = unescape(text);
  try { return JSON.stringify(JSON.parse(s), null, 2); } catch { return s; }
}
