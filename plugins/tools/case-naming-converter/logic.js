// Splits an identifier or phrase into words and joins them in the usual naming styles.
export function splitWords(input) {
  return String(input ?? '')
    .replace(/([a-z\d])([A-Z])/g, '$1 $2')
    .replace(/([A-Z]+)([A-Z][a-z])/g, '$1 $2')
    .replace(/([A-Za-z])(\d)/g, '$1 $2')
    .split(/[^A-Za-z\d\u4e00-\u9fff]+/)
    .filter(Boolean);
}

const lower = (w) => w.toLowerCase();
const cap = (w) => w.charAt(0).toUpperCase() + w.slice(1).toLowerCase();

export const CASE_STYLES = [
  { id: 'camel', label: 'camelCase 小驼峰', fn: (w) => w.map((x, i) => (i ? cap(x) : lower(x))).join('') },
  { id: 'pascal', label: 'PascalCase 大驼峰', fn: (w) => w.map(cap).join('') },
  { id: 'snake', label: 'snake_case 蛇形', fn: (w) => w.map(lower).join('_') },
  { id: 'constant', label: 'CONSTANT_CASE 常量', fn: (w) => w.map((x) => x.toUpperCase()).join('_') },
  { id: 'kebab', label: 'kebab-case 短横线', fn: (w) => w.map(lower).join('-') },
  { id: 'train', label: 'Train-Case 首字母大写短横线', fn: (w) => w.map(cap).join('-') },
  { id: 'dot', label: 'dot.case 点分', fn: (w) => w.map(lower).join('.') },
  { id: 'path', label: 'path/case 路径', fn: (w) => w.map(lower).join('/') },
  { id: 'title', label: 'Title Case 标题', fn: (w) => w.map(cap).join(' ') },
  { id: 'sentence', label: 'Sentence case 句子', fn: (w) => w.map((x, i) => (i ? lower(x) : cap(x))).join(' ') },
  { id: 'lower', label: 'lower case 全小写', fn: (w) => w.map(lower).join(' ') },
  { id: 'upper', label: 'UPPER CASE 全大写', fn: (w) => w.map((x) => x.toUpperCase()).join(' ') },
];

export function convertCase(input, styleId) {
  const style = CASE_STYLES.find((s) => s.id === styleId);
  if (!style) throw new Error(`未知命名风格: ${styleId}`);
  return style.fn(splitWords(input));
}

// Converts each non-empty line on its own (batch renaming of a column list).
export function convertLines(text, styleId) {
  return String(text ?? '').split(/\r?\n/).map((l) => (l.trim() ? convertCase(l, styleId) : '')).join('\n');
}

export function allCases(input) {
  const words = splitWords(input);
  return CASE_STYLES.map((s) => ({ id: s.id, label: s.label, value: s.fn(words) }));
}
