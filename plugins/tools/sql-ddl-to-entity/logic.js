// Reads CREATE TABLE statements and writes entity classes. A small reader for the common
// MySQL / PostgreSQL / SQLite column syntax, not a full SQL parser.
const unquote = (s) => s.replace(/^[`"[]|[`"\]]$/g, '');

function splitTopLevel(s) {
  const out = []; let depth = 0; let cur = ''; let q = null;
  for (const c of s) {
    if (q) { cur += c; if (c === q) q = null; continue; }
    if (c === "'" || c === '"' || c === '`') { q = c; cur += c; continue; }
    if (c === '(') depth++;
    if (c === ')') depth--;
    if (c === ',' && depth === 0) { out.push(cur.trim()); cur = ''; continue; }
    cur += c;
  }
  if (cur.trim()) out.push(cur.trim());
  return out;
}

export function parseDdl(sql) {
  const tables = [];
  const re = /create\s+table\s+(?:if\s+not\s+exists\s+)?([`"[]?[\w.]+[`"\]]?(?:\.[`"[]?\w+[`"\]]?)?)\s*\(/gi;
  for (let m; (m = re.exec(sql));) {
    let depth = 1; let i = re.lastIndex;
    for (; i < sql.length && depth; i++) { if (sql[i] === '(') depth++; else if (sql[i] === ')') depth--; }
    if (depth) throw new Error(`表 ${m[1]} 的括号没有闭合`);
    const inner = sql.slice(re.lastIndex, i - 1);
    const name = unquote(m[1].split('.').pop());
    const pk = new Set();
    const columns = [];
    for (const def of splitTopLevel(inner)) {
      const pkm = /^(?:constraint\s+\S+\s+)?primary\s+key\s*\(([^)]*)\)/i.exec(def);
      if (pkm) { pkm[1].split(',').forEach((c) => pk.add(unquote(c.trim()))); continue; }
      if (/^(constraint|unique|key|index|foreign|check|fulltext)\b/i.test(def)) continue;
      const cm = /^([`"[]?[^\s`"\]]+[`"\]]?)\s+([a-z]+(?:\s+(?:varying|precision|unsigned))?)(?:\s*\([^)]*\))?(.*)$/is.exec(def);
      if (!cm) continue;
      const rest = cm[3] || '';
      const comment = /comment\s+'((?:[^']|'')*)'/i.exec(rest);
      const col = { name: unquote(cm[1]), type: cm[2].toLowerCase().replace(/\s+/g, ' '), nullable: !/not\s+null|primary\s+key/i.test(rest),
        comment: comment ? comment[1].replace(/''/g, "'") : '' };
      if (/primary\s+key/i.test(rest)) pk.add(col.name);
      columns.push(col);
    }
    for (const c of columns) c.primaryKey = pk.has(c.name);
    tables.push({ name, columns });
  }
  if (!tables.length) throw new Error('没有找到 CREATE TABLE 语句');
  return tables;
}

const words = (s) => s.split(/[_\W]+/).filter(Boolean);
export const pascal = (s) => words(s).map((w) => w[0].toUpperCase() + w.slice(1).toLowerCase()).join('');
export const camel = (s) => { const p = pascal(s); return p[0].toLowerCase() + p.slice(1); };

const KIND = [
  [/^(tinyint|bool|boolean|bit)$/, 'bool'], [/^(bigint|bigserial|int8)/, 'long'], [/^(int|integer|smallint|mediumint|serial|int4|int2)/, 'int'],
  [/^(decimal|numeric|money)/, 'decimal'], [/^(float|double|real)/, 'double'], [/^(datetime|timestamp|timestamptz)/, 'datetime'],
  [/^date$/, 'date'], [/^(json|jsonb)$/, 'json'], [/^(blob|bytea|binary|varbinary|longblob)/, 'bytes'],
];
const kindOf = (t) => (KIND.find(([re]) => re.test(t)) || [null, 'string'])[1];

const TYPES = {
  java: { bool: 'Boolean', long: 'Long', int: 'Integer', decimal: 'BigDecimal', double: 'Double', datetime: 'LocalDateTime', date: 'LocalDate', json: 'String', bytes: 'byte[]', string: 'String' },
  ts: { bool: 'boolean', long: 'number', int: 'number', decimal: 'string', double: 'number', datetime: 'string', date: 'string', json: 'unknown', bytes: 'Uint8Array', string: 'string' },
  go: { bool: 'bool', long: 'int64', int: 'int', decimal: 'string', double: 'float64', datetime: 'time.Time', date: 'time.Time', json: 'json.RawMessage', bytes: '[]byte', string: 'string' },
  python: { bool: 'bool', long: 'int', int: 'int', decimal: 'Decimal', double: 'float', datetime: 'datetime', date: 'date', json: 'dict', bytes: 'bytes', string: 'str' },
};

export function generate(tables, lang) {
  const map = TYPES[lang];
  if (!map) throw new Error('未知的目标语言');
  return tables.map(({ name, columns }) => {
    const cls = pascal(name);
    if (lang === 'java') {
      return [`public class ${cls} {`, ...columns.flatMap((c) => [
        ...(c.comment ? [`    /** ${c.comment} */`] : []), `    private ${map[kindOf(c.type)]} ${camel(c.name)};`]), '}'].join('\n');
    }
    if (lang === 'ts') {
      return [`export interface ${cls} {`, ...columns.map((c) => `  ${camel(c.name)}${c.nullable ? '?' : ''}: ${map[kindOf(c.type)]};${c.comment ? ` // ${c.comment}` : ''}`), '}'].join('\n');
    }
    if (lang === 'go') {
      return [`type ${cls} struct {`, ...columns.map((c) => `\t${pascal(c.name)} ${c.nullable && !c.primaryKey ? '*' : ''}${map[kindOf(c.type)]} \`json:"${camel(c.name)}" db:"${c.name}"\`${c.comment ? ` // ${c.comment}` : ''}`), '}'].join('\n');
    }
    return ['@dataclass', `class ${cls}:`, ...columns.map((c) => `    ${c.name}: ${c.nullable ? `Optional[${map[kindOf(c.type)]}]` : map[kindOf(c.type)]}${c.nullable ? ' = None' : ''}${c.comment ? `  # ${c.comment}` : ''}`)].join('\n');
  }).join('\n\n');
}
