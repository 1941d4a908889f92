import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  normalizeItem, normalizeList, normalizePresets, normalizePasswordHistory, recordPasswordHistory,
  createVaultDocument, readVaultDocument, stableStringify, makeTombstone, visible, newId, timestampOf,
  identityPresetId, SAFE_ID_RE, EPOCH_ISO,
} from '../src/document.js';
import { normalizeSpaces, recoverOrphanSpaces, SUGGESTED_SPACES, DEFAULT_SPACES } from '../src/spaces.js';

const NEW_ITEM_ID = /^item_[0-9a-z]+_[0-9a-f]{12}$/;

test('normalizeItem: flat fields, fields fallback, category, id and time', () => {
  const it = normalizeItem({ id: 42, type: 'credit-card', password: '', fields: { password: 'f', email: 'e@x.io', website: 'w.io', otp: 'K' }, extra: { keep: 1 }, updatedAt: '2024-05-01T10:00:00+02:00', tombstone: false });
  assert.equal(it.id, '42');
  assert.equal(it.password, ''); // flat text wins even when empty
  assert.equal(it.username, 'e@x.io');
  assert.equal(it.url, 'w.io');
  assert.equal(it.totpKey, 'K');
  assert.equal(it.notes, '');
  assert.equal(it.title, '');
  assert.equal(it.category, 'credit-card');
  assert.deepEqual(it.extra, { keep: 1 });
  assert.equal(it.updatedAt, '2024-05-01T08:00:00.000Z');
  assert.equal('tombstone' in it, false);
  assert.equal('passwordHistory' in it, false);

  const table = [
    [{ type: 'login' }, 'category', 'web'],
    [{ category: 'note', type: 'card' }, 'category', 'note'],
    [{ category: 'bad id', type: 'card' }, 'category', 'card'],
    [{ fields: { password: 'fromFields' } }, 'password', 'fromFields'],
    [{ fields: { username: '', email: 'second' } }, 'username', 'second'],
    [{ username: null }, 'username', ''],
    [{ url: 5 }, 'url', '5'],
    [{ updatedAt: 'garbage' }, 'updatedAt', EPOCH_ISO],
  ];
  for (const [raw, key, want] of table) assert.equal(normalizeItem(raw)[key], want, JSON.stringify(raw));
  for (const id of ['x'.repeat(97), 'has space', '', null]) assert.match(normalizeItem({ id }).id, NEW_ITEM_ID);
  assert.equal(normalizeItem({ id: 'a'.repeat(96) }).id, 'a'.repeat(96));
  assert.equal(normalizeItem([1]), undefined);
  assert.equal(normalizeItem('x'), undefined);
  assert.deepEqual(normalizeItem({ id: 't1', tombstone: true, title: 'gone', updatedAt: 'nope' }), { id: 't1', tombstone: true, updatedAt: EPOCH_ISO });
  assert.deepEqual(normalizeItem({ passwordHistory: ['a', 'b', 'c', 'd'] }).passwordHistory.map((h) => h.password), ['a', 'b', 'c']);
});

test('normalizeList keeps both records of a repeated id and drops non-objects', () => {
  const list = normalizeList([{ id: 'same', title: '1' }, 7, null, { id: 'same', title: '2' }]);
  assert.equal(list.length, 2);
  assert.equal(list[0].id, 'same');
  assert.match(list[1].id, NEW_ITEM_ID);
  assert.equal(list[1].title, '2');
});

test('password history: newest first, distinct, capped', () => {
  const h = normalizePasswordHistory(['p1', { password: 'p2', changedAt: 'c2', notes: 'n' }, { password: '' }, 'p1', { password: 'p3', changedAt: 5 }, 'p4'], 3);
  assert.deepEqual(h, [{ password: 'p1', changedAt: '' }, { password: 'p2', changedAt: 'c2', notes: 'n' }, { password: 'p3', changedAt: '' }]);
  assert.equal(normalizePasswordHistory(['a', 'b', 'c', 'd', 'e'], 0).length, 3);
  assert.equal(normalizePasswordHistory(['a', 'b', 'c', 'd', 'e'], 4.9).length, 4);

  const before = [{ password: 'old1', changedAt: 't1' }];
  assert.deepEqual(recordPasswordHistory(before, 'same', 'same', 't2'), before);
  assert.deepEqual(recordPasswordHistory(before, '', 'new', 't2'), before);
  const after = recordPasswordHistory([{ password: 'a' }, { password: 'b' }, { password: 'c' }], 'cur', 'next', 't9');
  assert.deepEqual(after.map((e) => e.password), ['cur', 'a', 'b']);
  assert.equal(after[0].changedAt, 't9');
  assert.ok(!Number.isNaN(Date.parse(recordPasswordHistory([], 'x', 'y')[0].changedAt)));
});

test('stableStringify sorts keys, drops absent values and has no spaces', () => {
  assert.equal(stableStringify({ b: [1, { d: undefined, c: 'x' }], a: null, 'é': true, Z: 1 }), '{"Z":1,"a":null,"b":[1,{"c":"x"}],"é":true}');
  assert.equal(stableStringify(undefined), 'null');
  assert.equal(stableStringify([undefined]), '[null]');
  assert.equal(stableStringify({ x: 1, y: 2 }), stableStringify({ y: 2, x: 1 }));
});

test('vault documents: create and read, older shapes, refusals', () => {
  const doc = createVaultDocument([{ id: 'a', title: 'A' }], [{ id: 'bad id', type: 'email', value: 'x' }], []);
  assert.deepEqual(Object.keys(doc), ['format', 'version', 'updatedAt', 'items', 'identityPresets', 'extras']);
  assert.equal(doc.format, 'quillet-vault');
  assert.equal(doc.version, 1);
  assert.match(doc.updatedAt, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
  assert.deepEqual(doc.extras, {});
  assert.match(doc.identityPresets[0].id, /^idp_/);

  const bare = readVaultDocument([{ id: 'a' }]);
  assert.deepEqual([bare.items.length, bare.identityPresets, bare.extras], [1, [], {}]);
  const old = readVaultDocument({ items: [], updatedAt: '2024-01-02', extras: { desktop: { a: 1 } } });
  assert.equal(old.updatedAt, '2024-01-02');
  assert.deepEqual(old.extras, { desktop: { a: 1 } });
  assert.notEqual(readVaultDocument({ items: [], updatedAt: 'nope' }).updatedAt, 'nope');
  for (const bad of ['text', 5, null]) assert.throws(() => readVaultDocument(bad), { message: '保险箱内容格式无法识别' });
  assert.throws(() => readVaultDocument({ items: {} }), { message: '保险箱内容缺少 items' });
});

test('identity presets: ids, repeated ids, times, tombstones', () => {
  const p = normalizePresets([{ id: 'p1', value: 'a', updatedAt: '2024-01-01' }, { id: 'p1', value: 'b' }, 'x', { id: 7, tombstone: true, value: 'gone', updatedAt: 'bad' }]);
  assert.equal(p.length, 3);
  assert.equal(p[0].updatedAt, '2024-01-01'); // kept as written
  assert.match(p[1].id, /^idp_[0-9a-z]+_[0-9a-f]{12}$/);
  assert.equal(p[1].updatedAt, EPOCH_ISO);
  assert.deepEqual(p[2], { id: '7', tombstone: true, updatedAt: EPOCH_ISO });
  assert.equal(identityPresetId('email', 'AB@x'), 'idp_email_' + Buffer.from('ab@x').toString('hex'));
  const long = identityPresetId('username', 'z'.repeat(100));
  assert.equal(long.length, 'idp_username_'.length + 80);
  assert.match(long, SAFE_ID_RE);
});

test('tombstones, visible, ids and times', () => {
  const t = makeTombstone('x');
  assert.deepEqual(Object.keys(t), ['id', 'tombstone', 'updatedAt']);
  assert.deepEqual(visible([t, { id: 'y', isDeleted: true }, null]).map((r) => r.id), ['y']);
  assert.match(newId('att'), /^att_[0-9a-z]+_[0-9a-f]{12}$/);
  assert.match(newId(), NEW_ITEM_ID);
  assert.equal(timestampOf({ updatedAt: '1970-01-01T00:00:01.000Z' }), 1000);
  assert.equal(timestampOf({ updatedAt: 'x' }), 0);
  assert.equal(timestampOf({}), 0);
});

test('spaces: normalisation and orphan recovery', () => {
  assert.deepEqual(DEFAULT_SPACES, []);
  assert.deepEqual(SUGGESTED_SPACES.map((s) => s.id), ['personal', 'work', 'family', 'ops']);
  const list = normalizeSpaces([
    { id: 'work', name: ' 我的公司 ', updatedAt: '2024-01-01T00:00:00.000Z', isDefault: true },
    { id: 'all', name: 'x' }, { id: 'c1', name: '全部' }, { id: 'c2', name: '  ' }, { id: 'work', name: 'dup' },
    { id: 'bad id', name: '自定', sub: '', recovered: true, updatedAt: '1960-01-01T00:00:00.000Z' },
  ]);
  assert.equal(list.length, 2);
  assert.deepEqual(list[0], { id: 'work', name: '我的公司', icon: 'briefcase', emoji: '🏢', color: 'blue', hex: '#2563eb', sub: '企业办公、工作邮箱与团队业务账号', isDefault: false, updatedAt: '2024-01-01T00:00:00.000Z' });
  assert.match(list[1].id, /^space_[0-9a-z]+_5$/);
  assert.deepEqual([list[1].icon, list[1].sub, list[1].recovered, 'updatedAt' in list[1]], ['folder-lock', '', true, false]);
  assert.equal(normalizeSpaces([{ id: 'x', name: 'n' }])[0].sub, '自定义归属分类');
  assert.deepEqual(normalizeSpaces(null), []);

  const items = [
    { id: '1', vault: 'team-c123' }, { id: '2', vault: 'family' }, { id: '3', vault: 'known' },
    { id: '4', vault: 'trashed', isDeleted: true }, { id: '5', tombstone: true, vault: 'tomb' },
    { id: '6', vault: 'gone' }, { id: '7', vault: 'all' }, { id: '8', vault: 'bad id' }, { id: '9', vault: ' team-c123 ' },
  ];
  const { list: full, added } = recoverOrphanSpaces([{ id: 'known', name: 'K' }], items, { gone: '2024-01-01T00:00:00.000Z' });
  assert.deepEqual(added.map((s) => s.id), ['team-c123', 'family']);
  assert.equal(full.length, 3);
  assert.equal(added[0].name, '未命名分类 c123');
  assert.equal(added[0].recovered, true);
  assert.equal(added[0].sub, '从其他设备同步而来，名称缺失，可重新命名');
  assert.equal(added[0].updatedAt, EPOCH_ISO);
  assert.equal(added[1].name, '家人');
  assert.equal(added[1].updatedAt, EPOCH_ISO);
  assert.equal(added[1].recovered, undefined);
  assert.deepEqual(recoverOrphanSpaces([], items, ['gone', 'family', 'team-c123']).added.map((s) => s.id), ['known']);
});

// The canonical text written the plain way: sorted keys, JSON.stringify for every scalar.
function plainCanon(v) {
  if (typeof v === 'bigint') return String(v);
  if (v === undefined || typeof v === 'function' || typeof v === 'symbol') return undefined;
  if (v === null || typeof v !== 'object') return JSON.stringify(v);
  if (typeof v.toJSON === 'function') return plainCanon(v.toJSON());
  if (Array.isArray(v)) return '[' + v.map((x) => plainCanon(x) ?? 'null').join(',') + ']';
  return '{' + Object.keys(v).sort().flatMap((k) => (plainCanon(v[k]) === undefined ? [] : [JSON.stringify(k) + ':' + plainCanon(v[k])])).join(',') + '}';
}

test('canonical text: the fast writer equals the plain definition, index-like and odd keys included', async () => {
  const { default: fc } = await import('fast-check');
  const key = fc.oneof(fc.string({ maxLength: 4 }), fc.constantFrom('0', '9', '10', '42', '007', '-1', '1e3', '4294967295', '__proto__', 'constructor', 'é', '\u2028', 'a"b'));
  const scalar = fc.oneof(fc.string({ maxLength: 6 }), fc.double(), fc.integer(), fc.boolean(), fc.constant(null), fc.constant(undefined), fc.bigInt({ min: -5n, max: 5n }), fc.constant('\ud800'));
  const { value } = fc.letrec((tie) => ({
    value: fc.oneof({ depthSize: 'small' }, scalar, fc.array(tie('value'), { maxLength: 4 }), fc.dictionary(key, tie('value'), { maxKeys: 5 })),
  }));
  fc.assert(fc.property(value, (v) => assert.equal(stableStringify(v), plainCanon(v) ?? 'null')), { numRuns: 2000 });
  const withProto = JSON.parse('{"__proto__":{"x":1},"b":2}');
  const cases = [
    [withProto, '{"__proto__":{"x":1},"b":2}'],
    [{ 10: 'a', 9: 'b', x: [1n, { 2: 'c', 1: 'd' }] }, '{"10":"a","9":"b","x":[1,{"1":"d","2":"c"}]}'],
    [{ d: new Date(0), s: new String('ab'), n: new Number(3) }, '{"d":"1970-01-01T00:00:00.000Z","n":{},"s":{"0":"a","1":"b"}}'],
    [[undefined, () => 1, Symbol('s'), NaN], '[null,null,null,null]'],
  ];
  for (const [v, want] of cases) assert.equal(stableStringify(v), want);
});

test('an owned read takes records already in normal form as they are and equals a copying read', () => {
  const base = { id: 'a1', zeta: { deep: [1] }, title: 'T', username: 'u', password: 'p', url: '', totpKey: '', notes: '', category: 'web', updatedAt: '2024-05-01T08:00:00.000Z' };
  const hist = (...entries) => ({ ...base, passwordHistory: entries });
  // [case, taken as it is]
  const table = [
    [base, true],
    [{ ...base, fields: { email: 'x' }, passwordHistory: [] }, true],
    [hist({ password: 'a', changedAt: '' }, { password: 'b', changedAt: 'x', notes: 'n' }), true],
    [hist({ password: 'a', changedAt: '' }, { password: 'a', changedAt: '' }), false],
    [hist({ changedAt: '', password: 'a' }), false],
    [hist({ password: 'a', changedAt: '', notes: '' }), false],
    [hist('a'), false],
    [hist({ password: 'a', changedAt: '' }, { password: 'b', changedAt: '' }, { password: 'c', changedAt: '' }, { password: 'd', changedAt: '' }), false],
    [{ ...base, id: 7 }, false],
    [{ ...base, tombstone: false }, false],
    [{ ...base, title: 3 }, false],
    [{ ...base, url: undefined }, false],
    [{ ...base, category: 'bad id' }, false],
    [{ ...base, updatedAt: '2024-05-01T10:00:00+02:00' }, false],
    [{ ...base, updatedAt: '2024-05-01T08:00:00Z' }, false],
    [{ ...base, updatedAt: 'nope' }, false],
    [{ id: 'a1', tombstone: true, updatedAt: '2024-05-01T08:00:00.000Z' }, false],
  ];
  for (const [rec, taken] of table) {
    const text = JSON.stringify({ items: [rec, rec] });
    const plain = JSON.parse(text);
    const owned = readVaultDocument(plain, { owned: true });
    const copied = readVaultDocument(JSON.parse(text));
    // The repeated record gets a fresh id either way; the rest must match key for key, in order.
    const masked = (d) => JSON.stringify(d.items.map((r, i) => (i ? { ...r, id: NEW_ITEM_ID.test(r.id) ? 'new' : r.id } : r)));
    assert.equal(masked(owned), masked(copied), JSON.stringify(rec));
    assert.equal(owned.items[0] === plain.items[0], taken, JSON.stringify(rec));
    // Without the hand-over nothing of the caller's becomes a record.
    const fresh = JSON.parse(text);
    assert.notEqual(readVaultDocument(fresh).items[0], fresh.items[0]);
  }
  // A record of another kind of object is copied even when handed over.
  const odd = Object.assign(Object.create(null), base);
  assert.notEqual(readVaultDocument({ items: [odd] }, { owned: true }).items[0], odd);
});
