import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import {
  parseCsv, detectCsvSource, importForeign, planImport, cleanTotpSecret, titleFromUrl,
} from '../src/index.js';

const fixtures = path.join(path.dirname(fileURLToPath(import.meta.url)), 'fixtures/import');
const read = (name) => fs.readFileSync(path.join(fixtures, name), 'utf8');
const pick = (item) => ({
  title: item.title, username: item.username, password: item.password, url: item.url,
  totpKey: item.totpKey, notes: item.notes, category: item.category,
});

test('parseCsv reads RFC 4180 shapes', () => {
  const cases = [
    ['BOM and CR LF', '\ufeffa,b\r\n1,2\r\n', [['a', 'b'], ['1', '2']]],
    ['LF reads like CR LF, last row without break', 'a,b\n1,2', [['a', 'b'], ['1', '2']]],
    ['lone CR ends a row', 'a\rb', [['a'], ['b']]],
    ['blank lines dropped', 'a\n\n\r\n1\n', [['a'], ['1']]],
    ['doubled quote inside quotes', '"say ""hi""",x', [['say "hi"', 'x']]],
    ['quote mid-cell is ordinary', 'ab"c,d', [['ab"c', 'd']]],
    ['line breaks inside quotes belong to the cell', '"l1\r\nl2",z', [['l1\r\nl2', 'z']]],
    ['cells not trimmed, empty cells kept', ' a ,,', [[' a ', '', '']]],
    ['comma inside quotes', '"a,b",c', [['a,b', 'c']]],
  ];
  for (const [name, input, want] of cases) assert.deepEqual(parseCsv(input), want, name);
});

test('detectCsvSource recognises each exporter from its header', () => {
  const cases = [
    ['folder,favorite,type,name,notes,fields,reprompt,login_uri,login_username,login_password,login_totp', 'bitwarden'],
    ['url,username,password,totp,extra,name,grouping,fav', 'lastpass'],
    ['url,username,password,httpRealm,formActionOrigin,guid', 'firefox'],
    ['Title,Url,Username,Password,OTPAuth,Favorite,Archived,Tags,Notes', '1password'],
    ['"Group","Title","Username","Password","URL","Notes"', 'keepass'],
    ['Title,Group,Username', 'keepass'],
    ['name,url,username,password', 'chrome'],
    ['name,url,username,password,note', 'chrome'],
    ['网址,用户名,密码', 'csv'],
  ];
  for (const [header, want] of cases) {
    assert.equal(detectCsvSource(parseCsv(header)[0]), want, header);
  }
});

test('exports of each manager import with every field intact', () => {
  // What each export holds, field by field: fixtures/import/expected.json beside the files.
  const expected = JSON.parse(read('expected.json'));
  const cases = Object.entries(expected).map(([file, e]) => [file, e.source, e.skipped, e.items]);
  for (const [file, source, skipped, want] of cases) {
    const r = importForeign(read(file), file);
    assert.equal(r.error, undefined, file);
    assert.equal(r.source, source, file);
    assert.equal(r.skipped, skipped, file);
    assert.deepEqual(r.items.map(pick), want, file);
    for (const item of r.items) assert.match(item.id, /^imp_[0-9a-z]+_[0-9a-f]{12}$/);
  }
});

test('folders and favourites are carried; a LastPass sn address is emptied', () => {
  const lp = importForeign(read('lastpass.csv')).items;
  assert.equal(lp[0].importedFolder, 'Shopping');
  assert.equal(lp[0].isFav, true);
  assert.equal('isFav' in lp[2], false);
  const bw = importForeign(read('bitwarden.json')).items;
  assert.equal(bw[0].importedFolder, 'Banking');
  assert.equal(bw[0].isFav, true);
  assert.equal('importedFolder' in bw[1], false);
});

test('column aliases: trimmed and case-insensitive, first preferred name wins', () => {
  const r = importForeign(' Login Name ,account,Website,密码\nuser1,Title A,site.example.com,pw\n');
  assert.deepEqual(r.items.map((i) => [i.username, i.title, i.url, i.password]), [['user1', 'Title A', 'site.example.com', 'pw']]);
  const both = importForeign('user,username,password\nsecond,first,pw\n');
  assert.equal(both.items[0].username, 'first');
});

test('rows without secrets are skipped and counted; missing cells read empty', () => {
  const r = importForeign('title,url,username,password,notes\nOnly title,https://a.example,,,\nShort,https://b.example,bob\n');
  assert.equal(r.skipped, 1);
  assert.deepEqual(r.items.map((i) => [i.title, i.username, i.password]), [['Short', 'bob', '']]);
});

test('importForeign reports every failure as an error with no items', () => {
  const cases = [
    ['title,password\n', '', '表格里没有数据'],
    ['foo,bar\n1,2\n', '', '认不出这个表格：第一行需要有「网址 / 用户名 / 密码」等列名'],
    ['{"encrypted":true,"items":[]}', '', '这是加密的 Bitwarden 导出，请在 Bitwarden 里选择「.json」格式（不加密）后重新导出'],
    ['[{"title":"x"}]', '', '这是 JSON 文件，请用「导入Tessik备份」打开'],
    ['{not json', '', '这是 JSON 文件，请用「导入Tessik备份」打开'],
    ['binary', 'vault.KDBX', '这个格式还不能直接读取，请在原软件里导出为 CSV 再导入'],
    ['binary', 'export.1pux', '这个格式还不能直接读取，请在原软件里导出为 CSV 再导入'],
  ];
  for (const [text, name, error] of cases) {
    const r = importForeign(text, name);
    assert.equal(r.error, error, text);
    assert.deepEqual(r.items, []);
    assert.equal(typeof r.sourceLabel, 'string');
  }
  assert.equal(importForeign('[]').source, 'quillet');
  assert.equal(importForeign('[]').sourceLabel, 'Tessik备份');
});

test('importForeign never throws on objects or lists where texts belong', () => {
  const hostile = '{"toString":1,"valueOf":1}';
  const cases = [
    ['{"items":[{"login":{},"name":{"toString":1}}]}', 0, 1],
    [`{"items":[{"login":{"username":${hostile},"password":"p","uris":[{"uri":${hostile}}],"totp":[1]},`
      + `"name":["a"],"notes":${hostile},"fields":[{"name":${hostile},"value":{}}],"type":3,`
      + `"card":{"number":${hostile},"brand":"Visa"}}],"folders":[{"id":${hostile},"name":${hostile}}]}`, 1, 0],
    [`{"items":[{"login":{"password":{"toString":null}},"name":"x"}],"folders":[]}`, 0, 1],
  ];
  for (const [text, count, skipped] of cases) {
    let r;
    assert.doesNotThrow(() => { r = importForeign(text, 'export.json'); }, text);
    assert.equal(r.source, 'bitwarden-json');
    assert.equal(r.items.length, count, text);
    assert.equal(r.skipped, skipped, text);
    for (const item of r.items) {
      for (const v of Object.values(item)) assert.ok(typeof v !== 'object' || v === null || Array.isArray(v), text);
      assert.equal(item.password, 'p');
      assert.equal(item.notes, ': \nbrand: Visa'); // the field without a name or value, then the card
      assert.equal(JSON.stringify(item).includes('[object Object]'), false);
    }
  }
});

test('TOTP secrets and titles from addresses', () => {
  const totp = [
    ['  jbsw y3dp  ', 'JBSWY3DP'],
    ['otpauth://totp/Acme:me?secret=ab%20cd&issuer=Acme', 'ABCD'],
    ['OTPAUTH://totp/x?issuer=NoSecret', ''],
    ['', ''],
  ];
  for (const [input, want] of totp) assert.equal(cleanTotpSecret(input), want, input);
  const titles = [
    ['https://www.shop.co.uk/path', 'Shop'],
    ['accounts.google.com', 'Google'],
    ['https://Example.COM', 'Example'],
    ['http://localhost:8080', 'Localhost'],
    ['', ''],
  ];
  for (const [url, want] of titles) assert.equal(titleFromUrl(url), want, url);
});

test('planImport: a second import of the same file adds nothing', () => {
  const first = importForeign(read('bitwarden.csv')).items;
  const plan1 = planImport([], first);
  assert.equal(plan1.add.length, 3);
  const again = importForeign(read('bitwarden.csv')).items;
  const plan2 = planImport(plan1.add, again);
  assert.deepEqual([plan2.add.length, plan2.duplicates, plan2.conflicts], [0, 3, 0]);
});

test('planImport marks same site and user with another password as a conflict', () => {
  const existing = [
    { id: 'a', title: 'Mail', url: 'https://www.mail.example', username: 'Me', password: 'old' },
    { id: 'b', tombstone: true, updatedAt: '2024-01-01T00:00:00.000Z' },
    { id: 'c', title: 'Trash', url: 'https://trash.example', username: 'x', password: 'p', isDeleted: true },
  ];
  const incoming = [
    { title: 'Mail', url: 'mail.example', username: ' me ', password: 'new' },
    { title: 'Mail', url: 'mail.example', username: 'me', password: '' },
    { title: 'Mail', url: 'mail.example', username: 'me', password: 'new' },
    { title: 'Trash', url: 'trash.example', username: 'x', password: 'p' },
    { title: 'Notes Only', url: '', username: '', password: 'n1' },
    { title: 'notes only ', url: '', username: '', password: 'n2' },
  ];
  const plan = planImport(existing, incoming);
  assert.deepEqual(plan.add.map((i) => [i.password, !!i.importConflict]), [
    ['new', true], ['', false], ['n1', false], ['n2', true],
  ]);
  assert.deepEqual([plan.duplicates, plan.conflicts], [2, 2]);
});
