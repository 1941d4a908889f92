// Line-oriented clean-up steps, applied in the order of the list below.
export const CLEAN_STEPS = [
  { id: 'fullwidth', label: '全角字母数字与标点转半角' },
  { id: 'stripHtml', label: '去除 HTML 标签' },
  { id: 'trimLines', label: '去除每行首尾空白' },
  { id: 'collapseSpaces', label: '连续空格合并为一个' },
  { id: 'removeAllSpaces', label: '删除所有空白字符' },
  { id: 'stripLineNumbers', label: '去除行首编号 (1. / 1、/ 1) )' },
  { id: 'removeEmptyLines', label: '删除空行' },
  { id: 'dedupeLines', label: '删除重复行（保留首次出现）' },
  { id: 'joinLines', label: '合并为一行' },
];

function toHalfWidth(s) {
  return s.replace(/[\uFF01-\uFF5E]/g, (c) => String.fromCharCode(c.charCodeAt(0) - 0xfee0)).replace(/\u3000/g, ' ');
}

function stripHtml(s) {
  return s.replace(/<(script|style)\b[\s\S]*?<\/\1\s*>/gi, '').replace(/<[^>]*>/g, '')
    .replace(/&nbsp;/g, ' ').replace(/&lt;/g, '<').replace(/&gt;/g, '>').replace(/&quot;/g, '"').replace(/&#39;/g, "'").replace(/&amp;/g, '&');
}

export function cleanText(text, steps, { joinWith = '' } = {}) {
  const on = new Set(steps);
  let s = String(text ?? '').replace(/\r\n?/g, '\n');
  if (on.has('fullwidth')) s = toHalfWidth(s);
  if (on.has('stripHtml')) s = stripHtml(s);
  let lines = s.split('\n');
  if (on.has('trimLines')) lines = lines.map((l) => l.trim());
  if (on.has('collapseSpaces')) lines = lines.map((l) => l.replace(/[ \t\u00A0\u3000]+/g, ' '));
  if (on.has('removeAllSpaces')) lines = lines.map((l) => l.replace(/\s+/g, ''));
  if (on.has('stripLineNumbers')) lines = lines.map((l) => l.replace(/^\s*\d+\s*(?:[.、)）:：]|\s)\s*/, ''));
  if (on.has('removeEmptyLines')) lines = lines.filter((l) => l.trim() !== '');
  if (on.has('dedupeLines')) {
    const seen = new Set();
    lines = lines.filter((l) => (seen.has(l) ? false : (seen.add(l), true)));
  }
  return on.has('joinLines') ? lines.join(joinWith) : lines.join('\n');
}
