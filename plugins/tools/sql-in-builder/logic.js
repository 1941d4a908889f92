// Turns a list of values into an SQL IN condition. Quotes inside values are doubled, so a value
// can never end the literal early.
export function splitValues(text, { separator = 'auto', trim = true, dedupe = true } = {}) {
  const re = separator === 'line' ? /\r?\n/ : separator === 'comma' ? /[,，]/ : /[\r\n,，;；\t]+/;
  let values = String(text).split(re);
  if (trim) values = values.map((v) => v.trim());
  values = values.filter((v) => v !== '');
  if (dedupe) values = [...new Set(values)];
  return values;
}

const NUMBER = /^-?(?:\d+|\d*\.\d+)(?:[eE][-+]?\d+)?$/;

export function quoteValue(v, quote) {
  if (quote === 'none') {
    if (!NUMBER.test(v)) throw new Error(`不加引号时只能是数字："${v}"`);
    return v;
  }
  if (quote === 'auto' && NUMBER.test(v)) return v;
  return `'${v.replace(/'/g, "''")}'`;
}

export function buildInClause(text, { column = '', quote = 'single', chunk = 0, separator, dedupe = true, not = false } = {}) {
  const values = splitValues(text, { separator, dedupe });
  if (!values.length) throw new Error('请先输入至少一个值');
  const col = column.trim();
  if (col && !/^[A-Za-z_][\w.]*$|^`[^`]+`$|^"[^"]+"$/.test(col)) throw new Error('列名只能包含字母、数字、下划线和点，或用反引号/双引号括起');
  const quoted = values.map((v) => quoteValue(v, quote));
  const size = chunk > 0 ? chunk : quoted.length;
  const groups = [];
  for (let i = 0; i < quoted.length; i += size) groups.push(quoted.slice(i, i + size));
  const op = not ? 'NOT IN' : 'IN';
  const parts = groups.map((g) => `${col ? `${col} ` : ''}${op} (${g.join(', ')})`);
  const clause = parts.length > 1 ? `(${parts.join(not ? ' AND ' : ' OR ')})` : parts[0];
  return { clause, count: values.length };
}
