// Runs a user's regular expression over a text with a cap on matches, so that a pattern that
// matches the empty string everywhere cannot hang the page.
export const MAX_MATCHES = 5000;

export function compileRegex(pattern, flags) {
  const f = String(flags ?? '');
  if (!/^[dgimsuyv]*$/.test(f)) return { error: `无效的修饰符: ${f.replace(/[dgimsuyv]/g, '')}` };
  if (new Set(f).size !== f.length) return { error: '修饰符重复' };
  if (pattern === '') return { error: '请输入正则表达式' };
  try {
    return { re: new RegExp(pattern, f) };
  } catch (e) {
    return { error: `正则表达式语法错误: ${e.message}` };
  }
}

export function findMatches(pattern, flags, text) {
  const c = compileRegex(pattern, flags);
  if (c.error) return { error: c.error, matches: [] };
  const global = c.re.global || c.re.sticky;
  const re = new RegExp(c.re.source, c.re.flags.includes('g') ? c.re.flags : c.re.flags + 'g');
  const matches = [];
  let truncated = false;
  const input = String(text ?? '');
  let m;
  while ((m = re.exec(input)) !== null) {
    matches.push({ index: m.index, end: m.index + m[0].length, text: m[0], groups: m.slice(1), named: m.groups ? { ...m.groups } : null });
    if (m[0] === '') re.lastIndex += 1;
    if (!global) break;
    if (matches.length >= MAX_MATCHES) { truncated = true; break; }
  }
  return { matches, truncated };
}

export function replaceAll(pattern, flags, text, replacement) {
  const c = compileRegex(pattern, flags);
  if (c.error) return { error: c.error };
  return { result: String(text ?? '').replace(c.re, String(replacement ?? '')) };
}

// Splits the text into plain and matched pieces for highlighting.
export function highlightPieces(text, matches) {
  const pieces = [];
  let pos = 0;
  for (const m of matches) {
    if (m.end === m.index) continue;
    if (m.index > pos) pieces.push({ match: false, text: text.slice(pos, m.index) });
    pieces.push({ match: true, text: text.slice(m.index, m.end) });
    pos = m.end;
  }
  if (pos < text.length) pieces.push({ match: false, text: text.slice(pos) });
  return pieces;
}
