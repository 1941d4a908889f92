// Logic of the data tools: the cases where a plausible implementation goes wrong.
import test from 'node:test';
import { execFileSync } from 'node:child_process';
import assert from 'node:assert/strict';
import { buildInClause } from '../tools/sql-in-builder/logic.js';
import { formatJson, tokens } from '../tools/json-formatter/logic.js';
import { parseTimestamp, parseDate } from '../tools/timestamp-converter/logic.js';
import { parseColor, formats, contrast } from '../tools/color-converter-calc/logic.js';
import { buildCurl, parseCurl, shellWords } from '../tools/curl-builder/logic.js';
import { convert } from '../tools/json-yaml-xml-converter/logic.js';
import { parseCsv, csvToJson, jsonToCsv } from '../tools/csv-json-converter/logic.js';
import { parseDdl, generate } from '../tools/sql-ddl-to-entity/logic.js';
import { nextRuns } from '../tools/cron-generator/logic.js';
import { parseInBase, toBase, bitOp } from '../tools/radix-converter/logic.js';
import { minify, escape, unescape } from '../tools/json-min-escape/logic.js';
import { cleanUrl, extractUrls } from '../tools/url-cleaner-builder/logic.js';

test('SQL IN: quoting, chunking and refusal of non-numbers when unquoted', () => {
  const cases = [
    ["a\nb'c\na", { column: 'name' }, "name IN ('a', 'b''c')"],
    ['1,2,3', { column: 'id', chunk: 2, quote: 'auto' }, '(id IN (1, 2) OR id IN (3))'],
    ['1,2,3', { column: 'id', chunk: 2, quote: 'auto', not: true }, '(id NOT IN (1, 2) AND id NOT IN (3))'],
    ['-1.5\n2e3\n0x10', { quote: 'auto' }, "IN (-1.5, 2e3, '0x10')"],
    ['x, x ,X', { dedupe: false }, "IN ('x', 'x', 'X')"],
  ];
  for (const [text, opts, want] of cases) assert.equal(buildInClause(text, opts).clause, want);
  assert.throws(() => buildInClause('1\n2); DROP TABLE t;--', { quote: 'none' }), /只能是数字/);
  assert.throws(() => buildInClause('1', { column: 'id; drop' }), /列名/);
  assert.throws(() => buildInClause(' \n '), /至少一个值/);
});

test('JSON formatter: error position, sorted keys, token kinds', () => {
  assert.throws(() => formatJson('{"a": 1,\n "b": tru}'), /第 2 行/);
  assert.throws(() => formatJson('[1, 2'), /JSON 语法错误/);
  assert.equal(formatJson('{"b":1,"a":{"d":1,"c":2}}', { sort: true, indent: 0 }), '{"a":{"c":2,"d":1},"b":1}');
  assert.deepEqual(tokens('{"k": "v:\\"x", "n": -1.5e3, "t": null}').filter(([k]) => k).map(([k, t]) => `${k}=${t}`),
    ['key="k"', 'str="v:\\"x"', 'key="n"', 'num=-1.5e3', 'key="t"', 'lit=null']);
});

test('timestamps: unit detection and strict dates', () => {
  assert.deepEqual(parseTimestamp('0'), { ms: 0, unit: '秒' });
  assert.deepEqual(parseTimestamp('-86400'), { ms: -86400000, unit: '秒' });
  assert.equal(parseTimestamp('1700000000123').unit, '毫秒');
  assert.equal(parseDate('2024-02-29T00:00:00Z'), Date.UTC(2024, 1, 29));
  assert.throws(() => parseDate('2023-02-29'), /日期不存在/);
  assert.throws(() => parseTimestamp('17e8'), /只能是数字/);
});

test('colours: short hex, percentages, hue wrap and contrast extremes', () => {
  const table = [
    ['#abc', '#aabbcc'], ['rgb(100%, 0%, 50%)', '#ff0080'], ['hsl(-120, 100%, 50%)', '#0000ff'], ['hsl(360 100% 50%)', '#ff0000'],
    ['rgba(0, 0, 0, 0.5)', '#00000080'],
  ];
  for (const [input, hex] of table) assert.equal(formats(parseColor(input)).hex, hex, input);
  assert.equal(contrast({ r: 0, g: 0, b: 0 }, { r: 255, g: 255, b: 255 }), 21);
  assert.equal(contrast({ r: 9, g: 9, b: 9 }, { r: 9, g: 9, b: 9 }), 1);
  assert.throws(() => parseColor('#abcde'), /无法识别/);
});

test('cURL: a built command reads back to the same request; quoting can never break out', () => {
  const req = { method: 'PUT', url: "https://h.test/p?q=a'b", headers: 'X-A: 1\nX-B: $(echo PWNED)', body: "it's `echo PWNED` $HOME\nline2" };
  const cmd = buildCurl(req);
  const back = parseCurl(cmd);
  assert.deepEqual([back.method, back.url, back.headers, back.data], ['PUT', req.url, ['X-A: 1', 'X-B: $(echo PWNED)'], [req.body]]);
  // A real shell reads the same words: nothing is substituted or split.
  const words = execFileSync('sh', ['-c', cmd.replace(/^curl/, "printf '%s\\0'")], { encoding: 'utf8' }).split('\0').slice(0, -1);
  assert.deepEqual(words, ['-X', 'PUT', req.url, '-H', 'X-A: 1', '-H', 'X-B: $(echo PWNED)', '--data-raw', req.body]);
  assert.deepEqual(shellWords(`a "b \\"c\\" d" 'e f'g $'h\\ni'`), ['a', 'b "c" d', 'e fg', 'h\ni']);
  assert.deepEqual(parseCurl('curl -u user:pw --url=https://x.test -d a=1 -d b=2').data, ['a=1', 'b=2']);
  assert.throws(() => buildCurl({ url: 'file:///etc/passwd' }), /http/);
  assert.throws(() => parseCurl('wget https://x'), /curl 开头/);
});

test('JSON, YAML and XML round trips', () => {
  const json = '{"name":"q","list":[1,"2",true,null],"nested":{"k":"中文: 值"}}';
  assert.deepEqual(JSON.parse(convert('yaml', 'json', convert('json', 'yaml', json))), JSON.parse(json));
  const xml = convert('json', 'xml', '{"a":{"@_id":"1","b":["x","y"]}}');
  assert.equal(xml, '<a id="1">\n  <b>x</b>\n  <b>y</b>\n</a>');
  assert.match(convert('json', 'xml', '[1,2]'), /^<root>\s*<item>1<\/item>\s*<item>2<\/item>\s*<\/root>$/);
  assert.throws(() => convert('xml', 'json', '<a><b></a>'), /XML 解析失败/);
  assert.throws(() => convert('json', 'xml', '"text"'), /只有对象或数组/);
});

test('CSV: delimiters, CRLF, BOM, quotes; JSON back to CSV escapes', () => {
  assert.deepEqual(parseCsv('\uFEFFa;b\r\n"1;2";"x""y"\r\n'), [['a', 'b'], ['1;2', 'x"y']]);
  assert.deepEqual(parseCsv('a\tb\n1\t'), [['a', 'b'], ['1', '']]);
  assert.deepEqual(csvToJson('a,b\n1', {}), [{ a: '1', b: '' }]);
  assert.throws(() => parseCsv('a,b\n1,"2\n3,4\n5'), /第 2 行开始的引号没有闭合/);
  assert.equal(jsonToCsv('[{"a":"x\\ny","b":" lead","c":{"d":1}}]'), 'a,b,c\n"x\ny"," lead","{""d"":1}"');
  const round = [{ 名称: '带,逗号', 备注: '带"引号"\n和换行' }];
  assert.deepEqual(csvToJson(jsonToCsv(JSON.stringify(round))), round);
});

test('DDL: quoted names, composite keys, Go and Python output', () => {
  const t = parseDdl('create table if not exists "public"."order_item" ("order_id" int not null, "sku" varchar(20) not null, qty numeric(10, 2), note text, primary key (order_id, sku));');
  assert.equal(t[0].name, 'order_item');
  assert.deepEqual(t[0].columns.map((c) => [c.name, c.primaryKey, c.nullable]), [['order_id', true, false], ['sku', true, false], ['qty', false, true], ['note', false, true]]);
  assert.equal(generate(t, 'go'), 'type OrderItem struct {\n\tOrderId int `json:"orderId" db:"order_id"`\n\tSku string `json:"sku" db:"sku"`\n\tQty *string `json:"qty" db:"qty"`\n\tNote *string `json:"note" db:"note"`\n}');
  assert.match(generate(t, 'python'), /qty: Optional\[Decimal\] = None/);
});

test('cron: month ends, leap days and six-field expressions', () => {
  const fmt = (d) => `${d.getFullYear()}-${d.getMonth() + 1}-${d.getDate()} ${d.getHours()}:${d.getMinutes()}:${d.getSeconds()}`;
  assert.deepEqual(nextRuns('0 0 29 2 *', new Date(2023, 0, 1), 2).map(fmt), ['2024-2-29 0:0:0', '2028-2-29 0:0:0']);
  assert.deepEqual(nextRuns('30 */20 * * * *', new Date(2024, 0, 1, 0, 0, 0), 3).map(fmt), ['2024-1-1 0:0:30', '2024-1-1 0:20:30', '2024-1-1 0:40:30']);
  assert.throws(() => nextRuns('* * *', new Date()), /5 段/);
});

test('radix and bit operations beyond 32 bits', () => {
  assert.equal(toBase(parseInBase('zz', 36), 10), '1295');
  assert.equal(toBase(parseInBase('1_0000_0000', 2), 16), '100');
  assert.equal(bitOp('shl', 1n, 40n, 64), 1n << 40n);
  assert.equal(bitOp('shl', 1n, 40n, 32), 0n);
  assert.equal(bitOp('shr', -1n, 28n, 32), 15n);
  assert.throws(() => parseInBase('2', 2), /不是 2 进制/);
  assert.throws(() => parseInBase('1', 37), /2 到 36/);
});

test('JSON escape and unescape are inverses, including quotes inside an unquoted literal', () => {
  for (const s of ['plain', 'line\nbreak "q" \\ back', '中文\u2028', '']) assert.equal(unescape(escape(s)), s);
  assert.equal(unescape('a \\"b\\"'), 'a "b"');
  assert.equal(unescape('say "hi"'), 'say "hi"');
  assert.equal(minify(' [ 1 , {"a" : null} ] '), '[1,{"a":null}]');
  assert.throws(() => unescape('bad \\q escape'), /字面量/);
});

test('URL cleaning keeps order and non-tracking parameters', () => {
  assert.equal(cleanUrl('https://x.test/p?b=2&utm_source=a&a=1&UTM_Medium=z#frag'), 'https://x.test/p?b=2&a=1#frag');
  assert.equal(cleanUrl('https://x.test/p?utm_source=a'), 'https://x.test/p');
  assert.equal(cleanUrl('https://x.test/p?a=1#h', { removeAll: true, dropHash: true }), 'https://x.test/p');
  assert.deepEqual(extractUrls('链接：https://a.test/x。另一个<https://b.test/y>, end http://c.test/z).'), ['https://a.test/x', 'https://b.test/y', 'http://c.test/z']);
});
