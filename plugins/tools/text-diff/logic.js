// Line and word comparison of two texts, on top of the `diff` package (Myers' algorithm).
import { diffLines, diffWordsWithSpace, diffChars } from 'diff';

function splitLines(value) {
  const lines = value.split('\n');
  if (lines.length && lines[lines.length - 1] === '') lines.pop();
  return lines;
}

// Rows for a unified view: each line with its kind and its numbers on the left and right side.
export function lineDiff(left, right, { ignoreWhitespace = false, ignoreCase = false } = {}) {
  // A missing newline at the end must not make the last line count as changed.
  const withEol = (t) => { const v = String(t ?? '').replace(/\r\n?/g, '\n'); return v && !v.endsWith('\n') ? `${v}\n` : v; };
  const a = withEol(left);
  const b = withEol(right);
  // Whitespace inside a line counts too when the user asks to ignore it, not only at its ends.
  const norm = (t) => {
    let v = ignoreWhitespace ? t.replace(/\s+/g, ' ').trim() : t;
    if (ignoreCase) v = v.toLowerCase();
    return v;
  };
  const parts = diffLines(a, b, { comparator: (l, r) => norm(l) === norm(r) });
  const rows = [];
  let oldNo = 0;
  let newNo = 0;
  let added = 0;
  let removed = 0;
  for (const part of parts) {
    for (const text of splitLines(part.value)) {
      if (part.added) { newNo += 1; added += 1; rows.push({ kind: 'add', text, oldNo: null, newNo }); }
      else if (part.removed) { oldNo += 1; removed += 1; rows.push({ kind: 'del', text, oldNo, newNo: null }); }
      else { oldNo += 1; newNo += 1; rows.push({ kind: 'same', text, oldNo, newNo }); }
    }
  }
  return { rows, added, removed, unchanged: rows.length - added - removed, identical: added === 0 && removed === 0 };
}

// Inline pieces for a word (or character) level view of a short text.
export function inlineDiff(left, right, mode = 'word') {
  const fn = mode === 'char' ? diffChars : diffWordsWithSpace;
  return fn(String(left ?? ''), String(right ?? '')).map((p) => ({
    kind: p.added ? 'add' : p.removed ? 'del' : 'same',
    text: p.value,
  }));
}

// Classic unified patch text of the rows, handy to copy into a review.
export function unifiedText(rows) {
  return rows.map((r) => (r.kind === 'add' ? '+ ' : r.kind === 'del' ? '- ' : '  ') + r.text).join('\n');
}
