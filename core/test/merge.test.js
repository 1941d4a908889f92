import { test } from 'node:test';
import assert from 'node:assert/strict';
import fc from 'fast-check';
import { mergeVaultDocuments, mergeRecords, mergeSpacesExtra, mergeExtras, fingerprint, restrictExtras, surelySameContent, sameContent } from '../src/merge.js';
import { stableStringify, EPOCH_ISO } from '../src/document.js';

const DAY = 24 * 60 * 60 * 1000;
const NOW = Date.parse('2026-06-01T12:00:00.000Z');
const ago = (days) => new Date(NOW - days * DAY).toISOString();
const T1 = ago(10);
const T2 = ago(5);

test('record merge: later wins, tombstone wins a tie, greater canonical text wins a tie', () => {
  const cases = [
    ['newer local', { id: 'a', v: 'L', updatedAt: T2 }, { id: 'a', v: 'R', updatedAt: T1 }, 'L'],
    ['tie, tombstone', { id: 'a', v: 'L', updatedAt: T1 }, { id: 'a', tombstone: true, updatedAt: T1 }, 'tomb'],
    ['tie, greater text', { id: 'a', v: 'A', updatedAt: T1 }, { id: 'a', v: 'B', updatedAt: T1 }, 'B'],
    ['re-created after its tombstone', { id: 'a', tombstone: true, updatedAt: T1 }, { id: 'a', v: 'back', updatedAt: T2 }, 'back'],
  ];
  for (const [name, x, y, want] of cases) {
    for (const [l, r] of [[[x], [y]], [[y], [x]]]) {
      const [rec] = mergeRecords(l, r, NOW);
      assert.equal(rec.tombstone ? 'tomb' : rec.v, want, name);
    }
  }
  // Order: local first, then remote-only ids; records without an id are skipped.
  const out = mergeRecords([{ id: 'b', updatedAt: T1 }, { title: 'no id' }, { id: null }], [{ id: 'c', updatedAt: T1 }, { id: 'b', updatedAt: T1 }, 5], NOW);
  assert.deepEqual(out.map((r) => r.id), ['b', 'c']);
  // A number id and its text meet under one key.
  assert.equal(mergeRecords([{ id: 7, v: 1, updatedAt: T1 }], [{ id: '7', v: 2, updatedAt: T2 }], NOW).length, 1);
});

test('tombstones expire after 90 days; live records never do', () => {
  const list = [
    { id: 'd89', tombstone: true, updatedAt: ago(89) },
    { id: 'd90', tombstone: true, updatedAt: ago(90) },
    { id: 'd91', tombstone: true, updatedAt: ago(91) },
    { id: 'bad', tombstone: true, updatedAt: 'not a time' },
    { id: 'none', tombstone: true },
    { id: 'old', title: 'live', updatedAt: ago(4000) },
  ];
  assert.deepEqual(mergeRecords(list, [], NOW).map((r) => r.id), ['d89', 'd90', 'old']);
});

test('exact duplicates collapse to the smallest id, trashed items included', () => {
  const flat = { category: 'web', title: 'Mail', username: 'u', password: 'p', url: 'm.io', totpKey: '', notes: '' };
  const local = { items: [{ id: 'z9', ...flat, vault: 'work', updatedAt: T1 }, { id: 'keep-other', ...flat, password: 'q', updatedAt: T1 }] };
  const remote = { items: [{ id: 'a1', ...flat, isDeleted: true, fields: { x: 1 }, updatedAt: T2 }] };
  const before = Date.now();
  const m = mergeVaultDocuments(local, remote, NOW);
  assert.deepEqual(m.items.map((r) => [r.id, !!r.tombstone]), [['z9', true], ['keep-other', false], ['a1', false]]);
  assert.deepEqual(Object.keys(m.items[0]), ['id', 'tombstone', 'updatedAt']);
  assert.ok(Date.parse(m.items[0].updatedAt) >= before);
  // Presets are never collapsed.
  const p = mergeVaultDocuments({ identityPresets: [{ id: 'p1', value: 'v' }, { id: 'p2', value: 'v' }] }, null, NOW);
  assert.equal(p.identityPresets.length, 2);
  assert.deepEqual([p.format, p.version, p.items, p.extras], ['quillet-vault', 1, [], {}]);
});

test('extras: one-sided namespaces carried, both-sided taken whole by time, ties by text', () => {
  const local = { onlyL: { v: 1 }, desktop: { updatedAt: T2, a: 1, b: 1 }, same: { updatedAt: T1, v: 'a' } };
  const remote = { onlyR: { v: 2 }, desktop: { updatedAt: T1, a: 2, c: 2 }, same: { updatedAt: T1, v: 'b' } };
  for (const [l, r] of [[local, remote], [remote, local]]) {
    const m = mergeExtras(l, r);
    assert.deepEqual(m.desktop, local.desktop);
    assert.deepEqual(m.same, remote.same);
    assert.deepEqual([m.onlyL, m.onlyR], [{ v: 1 }, { v: 2 }]);
  }
  assert.deepEqual(Object.keys(mergeExtras(local, remote)), ['onlyR', 'desktop', 'same', 'onlyL']);
  const evil = mergeExtras(JSON.parse('{"__proto__": {"polluted": 1}}'), {});
  assert.equal(Object.getPrototypeOf(evil), Object.prototype);
  assert.deepEqual(evil.__proto__, { polluted: 1 });
});

test('space merge: per space, deletions against edits, placeholders lose', () => {
  const x = {
    updatedAt: T1,
    list: [{ id: 'personal', name: '未命名分类 onal', recovered: true, updatedAt: EPOCH_ISO }, { id: 'edited', name: 'E2', updatedAt: T2 }, { id: 'stale', name: 'S' }],
    deleted: { gone: ago(8), 'bad id': T1, stale: 'garbage' },
  };
  const y = {
    updatedAt: ago(9),
    list: [{ id: 'personal', name: '私人' }, { id: 'new-y', name: 'N' }, { id: 'stale', name: 'S', updatedAt: ago(20) }, 'junk', { id: 3 }],
    deleted: { edited: ago(7), stale: ago(12), gone: ago(6) },
  };
  for (const [a, b] of [[x, y], [y, x]]) {
    const m = mergeSpacesExtra(a, b);
    const byId = Object.fromEntries(m.list.map((s) => [s.id, s]));
    assert.deepEqual(Object.keys(byId).sort(), ['edited', 'new-y', 'personal', 'stale']);
    assert.equal(byId.personal.name, '私人'); // named version beats the time-0 placeholder
    assert.equal(byId.personal.updatedAt, ago(9)); // its time, written in
    assert.equal(byId.stale.updatedAt, T1); // side time T1 is later than the deletion at 12 days
    assert.deepEqual(m.deleted, { gone: ago(6) }); // survivors leave the map; absent spaces stay
    assert.equal(m.updatedAt, ago(9));
  }
  const del = mergeSpacesExtra({ updatedAt: T1, list: [{ id: 's', name: 'n', updatedAt: ago(30) }] }, { updatedAt: T1, list: [], deleted: { s: ago(20) } });
  assert.deepEqual([del.list, del.deleted], [[], { s: ago(20) }]);
  assert.equal('deleted' in mergeSpacesExtra({ list: [] }, {}), false);
  // A space without any time is pinned at the epoch, not left to take a later namespace time.
  assert.equal(mergeSpacesExtra({ list: [{ id: 's', name: 'n' }] }, { updatedAt: T1, list: [] }).list[0].updatedAt, EPOCH_ISO);
});

test('space merge settles in one round when the same time is spelt another way', () => {
  const at = Date.parse(T1);
  const plus8 = new Date(at + 8 * 3600e3).toISOString().replace('Z', '+08:00'); // T1 east of UTC
  const plus8NoMs = plus8.replace('.000+', '+');
  const spaceList = (m) => m.list.map((sp) => stableStringify(sp)).sort();
  for (const spelt of [plus8, plus8NoMs, T1.replace('.000Z', 'Z')]) {
    for (const extra of [{}, { icon: 'zz' }, { color: '#000' }]) {
      // One side has the space without a time of its own (it takes the side's, T1), the other
      // the same space with T1 spelt another way.
      const bare = { updatedAt: T1, list: [{ id: 's', name: 'n', ...extra }] };
      const timed = { updatedAt: T2, list: [{ id: 's', name: 'n', ...extra, updatedAt: spelt }] };
      const m = mergeSpacesExtra(bare, timed);
      assert.deepEqual(spaceList(mergeSpacesExtra(timed, bare)), spaceList(m), spelt);
      for (const again of [mergeSpacesExtra(m, bare), mergeSpacesExtra(m, timed), mergeSpacesExtra(bare, m), mergeSpacesExtra(timed, m), mergeSpacesExtra(m, m)]) {
        assert.deepEqual(spaceList(again), spaceList(m), `${spelt} ${JSON.stringify(extra)}`);
      }
    }
  }
});

test('fingerprint ignores record order, updatedAt, format and version; restrictExtras keeps shared namespaces', async () => {
  const doc = {
    format: 'quillet-vault', version: 1, updatedAt: T1,
    items: [{ id: 'b', t: 1 }, { id: 'a', t: 2 }, { id: 'a', t: 3 }],
    identityPresets: [{ id: 'p2' }, { id: 'p1' }],
    extras: { x: { v: 1 }, y: { v: 2 } },
  };
  const other = { ...doc, format: 'x', version: 9, updatedAt: T2, items: [doc.items[2], doc.items[0], doc.items[1]], identityPresets: [...doc.identityPresets].reverse(), extras: { y: { v: 2 }, x: { v: 1 } } };
  const fp = await fingerprint(doc);
  assert.match(fp, /^[0-9a-f]{64}$/);
  assert.equal(await fingerprint(other), fp);
  assert.notEqual(await fingerprint({ ...doc, items: [{ id: 'b', t: 9 }] }), fp);
  // Known value: the hash of the canonical text.
  const { createHash } = await import('node:crypto');
  const canonical = '{"extras":{},"identityPresets":[],"items":[{"id":"a"},{"id":"b"}]}';
  assert.equal(await fingerprint({ items: [{ id: 'b' }, { id: 'a' }] }), createHash('sha256').update(canonical).digest('hex'));

  const view = restrictExtras(doc, { extras: { y: { v: 'other' }, z: {} } });
  assert.deepEqual(view, { items: doc.items, identityPresets: doc.identityPresets, extras: { y: { v: 2 } } });
  assert.deepEqual(restrictExtras(doc, null).extras, {});
  // A change only in a namespace the owner does not hold leaves the restricted fingerprint alone.
  const changed = { ...doc, extras: { ...doc.extras, x: { v: 'changed' } } };
  const owner = { extras: { y: {} } };
  assert.equal(await fingerprint(restrictExtras(changed, owner)), await fingerprint(restrictExtras(doc, owner)));
});

// Generated documents: small pools of ids, times and values so that collisions, equal times and
// exact duplicates are common.
const times = [ago(0), T1, T2, ago(89), ago(91), 'garbage', EPOCH_ISO];
const arbTime = fc.constantFrom(...times);
const arbItem = fc.oneof(
  fc.record({
    id: fc.constantFrom('a', 'b', 'c', 'd', 'e'), title: fc.constantFrom('x', 'y'), password: fc.constantFrom('p', 'q', 'r', ''), vault: fc.constantFrom('s1', 'personal', undefined), isDeleted: fc.boolean(), updatedAt: arbTime,
    passwordHistory: fc.array(fc.oneof(fc.record({ password: fc.constantFrom('p', 'q', 'r', 's', 't'), changedAt: arbTime }), fc.constantFrom('s', 'p')), { maxLength: 4 }),
  }, { requiredKeys: ['id', 'title', 'password', 'updatedAt'] }),
  fc.record({ id: fc.constantFrom('a', 'b', 'c', 'd', 'e'), tombstone: fc.constant(true), updatedAt: arbTime }),
);
const arbPreset = fc.oneof(
  fc.record({ id: fc.constantFrom('p1', 'p2', 'p3'), value: fc.constantFrom('u', 'v'), updatedAt: arbTime }),
  fc.record({ id: fc.constantFrom('p1', 'p2', 'p3'), tombstone: fc.constant(true), updatedAt: arbTime }),
);
const arbSpace = fc.oneof(
  fc.record({ id: fc.constantFrom('personal', 's1', 's2', 's3'), name: fc.constantFrom('一', '二'), updatedAt: fc.constantFrom(...times, undefined) }, { requiredKeys: ['id', 'name'] }),
  // Placeholders made by orphan recovery: time 0, so that any named version wins.
  fc.record({ id: fc.constantFrom('personal', 's1', 's2'), name: fc.constant('未命名分类 s1'), recovered: fc.constant(true), updatedAt: fc.constant(EPOCH_ISO) }),
);
const arbSpaces = fc.record({
  updatedAt: arbTime,
  list: fc.array(arbSpace, { maxLength: 4 }),
  deleted: fc.dictionary(fc.constantFrom('s1', 's2', 's3', 'bad id'), arbTime, { maxKeys: 3 }),
}, { requiredKeys: ['list'] });
const arbNs = fc.record({ updatedAt: arbTime, v: fc.constantFrom(1, 2) }, { requiredKeys: ['v'] });
const arbExtras = fc.record({ spaces: arbSpaces, desktop: arbNs, userProfile: arbNs, other: arbNs }, { requiredKeys: [] });
const arbDoc = fc.record({ items: fc.array(arbItem, { maxLength: 8 }), identityPresets: fc.array(arbPreset, { maxLength: 4 }), extras: arbExtras });

// What must agree between the two directions: tombstones made by the collapse carry the clock.
const winners = (list) => Object.fromEntries(list.map((r) => [r.id, r.tombstone ? 'tombstone' : stableStringify(r)]));
function content(doc) {
  const { spaces, ...rest } = doc.extras;
  const ns = Object.fromEntries(Object.entries(rest).map(([k, v]) => [k, stableStringify(v)]));
  if (spaces) ns.spaces = stableStringify({ ...spaces, list: [...spaces.list].sort((p, q) => (p.id < q.id ? -1 : 1)) });
  return { items: winners(doc.items), presets: winners(doc.identityPresets), extras: ns };
}

test('merge is symmetric: both directions pick the same winners, extras and spaces', () => {
  fc.assert(
    fc.property(arbDoc, arbDoc, (a, b) => {
      assert.deepEqual(content(mergeVaultDocuments(a, b, NOW)), content(mergeVaultDocuments(b, a, NOW)));
    }),
    { numRuns: 400 },
  );
});

test('merging a merge result with itself, or with either copy it came from, changes nothing', async () => {
  await fc.assert(
    fc.asyncProperty(arbDoc, arbDoc, async (a, b) => {
      const m = mergeVaultDocuments(a, b, NOW);
      const fp = await fingerprint(m);
      assert.equal(await fingerprint(mergeVaultDocuments(m, m, NOW)), fp);
      // Every live item of the result comes back unchanged when the result meets either copy it
      // came from again, so both devices settle on it (a kept password does not turn a tie).
      // (Expired tombstones leave the result and let an old copy back in: not this property.)
      const ids = new Set(m.items.map((r) => String(r.id)));
      if (![...a.items, ...b.items].every((r) => ids.has(String(r.id)))) return;
      const live = winners(m.items.filter((r) => !r.tombstone));
      for (const side of [a, b]) {
        for (const again of [mergeVaultDocuments(side, m, NOW), mergeVaultDocuments(m, side, NOW)]) {
          const got = winners(again.items);
          for (const [id, text] of Object.entries(live)) assert.equal(got[id], text, id);
        }
      }
    }),
    { numRuns: 300 },
  );
});

test('a password a merge drops for the other copy\'s goes into the winner\'s history', () => {
  const item = (updatedAt, password, passwordHistory) => ({ id: 'i', category: 'web', title: 't', username: 'u', password, updatedAt, ...(passwordHistory ? { passwordHistory } : {}) });
  const h = (password, changedAt) => ({ password, changedAt });
  const cases = [
    // name, one copy, the other, the winner's password, its history afterwards
    ['later edit wins, earlier password kept', item(T1, 'old-A'), item(T2, 'new-B'), 'new-B', [h('old-A', T1)]],
    ['the same password on both sides adds nothing', item(T1, 'same'), item(T2, 'same'), 'same', undefined],
    ['the loser\'s own history joins, newest first, three at most',
      item(T1, 'a2', [h('a1', ago(20))]), item(T2, 'b3', [h('b2', ago(7)), h('b1', ago(30))]), 'b3', [h('b2', ago(7)), h('a2', T1), h('a1', ago(20))]],
    ['the winner\'s current password never enters its own history', item(T1, 'x', [h('y', ago(20))]), item(T2, 'y', [h('x', ago(7))]), 'y', [h('x', ago(7))]],
    ['a tie at equal times keeps the loser\'s password too', item(T1, 'aaa'), item(T1, 'zzz'), 'zzz', [h('aaa', T1)]],
    ['an empty losing password is nothing to keep', item(T1, ''), item(T2, 'set'), 'set', undefined],
  ];
  for (const [name, x, y, password, history] of cases) {
    const results = [mergeVaultDocuments({ items: [x] }, { items: [y] }, NOW), mergeVaultDocuments({ items: [y] }, { items: [x] }, NOW)];
    for (const m of results) {
      const [rec] = m.items;
      assert.equal(rec.password, password, name);
      assert.deepEqual(rec.passwordHistory, history, name);
      assert.equal(rec.updatedAt, (timeOf(x) > timeOf(y) ? x : y).updatedAt, `${name}: the winner keeps its own time`);
    }
    assert.equal(stableStringify(results[0].items), stableStringify(results[1].items), `${name}: both directions agree`);
    // The result meeting either copy again is the result itself.
    for (const side of [x, y]) {
      for (const [l, r] of [[results[0].items, [side]], [[side], results[0].items]]) {
        assert.equal(stableStringify(mergeVaultDocuments({ items: l }, { items: r }, NOW).items), stableStringify(results[0].items), `${name}: settles`);
      }
    }
  }
  // A tombstone takes nothing with it; identity presets are not items and keep no history.
  const [tomb] = mergeVaultDocuments({ items: [item(T1, 'gone')] }, { items: [{ id: 'i', tombstone: true, updatedAt: T2 }] }, NOW).items;
  assert.deepEqual(tomb, { id: 'i', tombstone: true, updatedAt: T2 });
  const [preset] = mergeVaultDocuments({ identityPresets: [{ id: 'p', password: 'a', updatedAt: T1 }] }, { identityPresets: [{ id: 'p', password: 'b', updatedAt: T2 }] }, NOW).identityPresets;
  assert.equal(preset.passwordHistory, undefined);
});
const timeOf = (r) => Date.parse(r.updatedAt);

test('fingerprint does not depend on the order of records', async () => {
  await fc.assert(
    fc.asyncProperty(arbDoc, fc.integer(), async (doc, seed) => {
      const shuffle = (list) => list.map((r, i) => [((i + 1) * (seed | 1)) % 97, r]).sort((p, q) => p[0] - q[0]).map((p) => p[1]);
      const twin = { ...doc, items: shuffle(doc.items), identityPresets: shuffle(doc.identityPresets) };
      assert.equal(await fingerprint(twin), await fingerprint(doc));
    }),
    { numRuns: 200 },
  );
});

test('ties at equal times go to the greater canonical text whatever the key order or look-alike values', () => {
  const value = fc.letrec((tie) => ({
    v: fc.oneof({ depthSize: 'small' }, fc.constantFrom(null, undefined, 0, -0, NaN, Infinity, '', 'a', 'b', true, false, 1), fc.array(tie('v'), { maxLength: 3 }), fc.dictionary(fc.constantFrom('x', 'y', '1', '__proto__'), tie('v'), { maxKeys: 3 })),
  })).v;
  const shuffled = (obj) => Object.fromEntries(Object.entries(obj).reverse());
  fc.assert(
    fc.property(fc.dictionary(fc.constantFrom('title', 'password', 'fields', 'x'), value, { maxKeys: 4 }), fc.dictionary(fc.constantFrom('title', 'password', 'fields', 'x'), value, { maxKeys: 4 }), fc.boolean(), (p, q, same) => {
        const a = { id: 'r', updatedAt: T1, ...p };
        const b = same ? shuffled({ ...a }) : { id: 'r', updatedAt: T1, ...q };
        const [won] = mergeRecords([a], [b], NOW);
        const want = stableStringify(b) > stableStringify(a) ? b : a;
        assert.equal(won, want);
      }),
    { numRuns: 3000 },
  );
});

test('fingerprint: SHA-256 of the canonical text of items and presets by id, and extras', async () => {
  const nodeCrypto = await import('node:crypto');
  const doc = {
    format: 'x', updatedAt: T2,
    items: [{ id: 'b', title: 'B', updatedAt: T1 }, { id: 'a', title: '甲', n: [1, { z: 1, y: null }] }, { id: 'a', title: 'A' }, 7],
    identityPresets: [{ id: 'p2', value: 'x' }, { id: 'p1', value: 'y', extra: undefined }],
    extras: { spaces: { list: [], updatedAt: T1 }, desktop: { a: 1 } },
  };
  const sorted = (l) => [...l].sort((p, q) => { const [x, y] = [String(p?.id ?? ''), String(q?.id ?? '')]; return x < y ? -1 : x > y ? 1 : stableStringify(p) < stableStringify(q) ? -1 : 1; });
  const text = stableStringify({ items: sorted(doc.items), identityPresets: sorted(doc.identityPresets), extras: doc.extras });
  const want = nodeCrypto.createHash('sha256').update(text, 'utf8').digest('hex');
  assert.equal(await fingerprint(doc), want);
  assert.equal(await fingerprint({ ...doc, items: [...doc.items].reverse() }), want);
  assert.equal(await fingerprint({ items: [], identityPresets: [] }), nodeCrypto.createHash('sha256').update('{"extras":{},"identityPresets":[],"items":[]}').digest('hex'));
});

test('documents found equal record by record always have equal fingerprints', async () => {
  const val = fc.oneof(fc.constantFrom(null, undefined, 0, -0, NaN, '', 'a', 'b', true), fc.array(fc.constantFrom(1, 'x', null, undefined), { maxLength: 2 }));
  const rec = fc.record({ id: fc.constantFrom('a', 'b', 'c', 1, undefined), t: val, u: val }, { requiredKeys: [] });
  const doc = fc.record({ items: fc.array(fc.oneof(rec, fc.constantFrom(7, null)), { maxLength: 4 }), identityPresets: fc.array(rec, { maxLength: 2 }), extras: fc.dictionary(fc.constantFrom('desktop', 'x'), fc.record({ v: val }), { maxKeys: 2 }) });
  const reorder = (d) => ({ ...d, items: [...d.items].reverse().map((r) => (r && typeof r === 'object' ? Object.fromEntries(Object.entries(r).reverse()) : r)) });
  await fc.assert(
    fc.asyncProperty(doc, doc, fc.boolean(), async (a, other, related) => {
      const b = related ? reorder(a) : other;
      if (surelySameContent(a, b)) assert.equal(await fingerprint(a), await fingerprint(b));
    }),
    { numRuns: 1500 },
  );
  const x = { items: [{ id: 'a', v: 1 }, { id: 'b', v: 2 }], extras: {} };
  const cases = [
    [{ items: [{ v: 2, id: 'b' }, { id: 'a', v: 1, gone: undefined }], extras: {} }, true],
    [{ items: [{ id: 'a', v: 1 }, { id: 'a', v: 1 }], extras: {} }, false],
    [{ items: [{ id: 'a', v: 1 }], extras: {} }, false],
    [{ items: x.items, extras: { desktop: {} } }, false],
  ];
  for (const [y, want] of cases) assert.equal(surelySameContent(x, y), want, JSON.stringify(y));
});

test('the quick content comparison answers exactly as the fingerprints do, one changed field included', async () => {
  class Boxed { constructor(v) { this.v = v; } }
  const val = fc.oneof(
    fc.constantFrom(null, undefined, 0, -0, NaN, Infinity, '', 'a', 'b', true, 1, 2),
    fc.array(fc.constantFrom(1, 'x', null, undefined), { maxLength: 2 }),
    fc.constantFrom({ toJSON: () => 'a' }, new Boxed(1), Object.create(null)),
  );
  const rec = fc.record({ id: fc.constantFrom('a', 'b', 'c', 1, '1', undefined), t: val, u: val }, { requiredKeys: [] });
  const doc = fc.record({ items: fc.array(fc.oneof(rec, fc.constantFrom(7, null)), { maxLength: 4 }), identityPresets: fc.array(rec, { maxLength: 2 }), extras: fc.dictionary(fc.constantFrom('desktop', 'x'), fc.record({ v: val }), { maxKeys: 2 }) });
  // Related pairs: the same document reordered, or with one field of one record changed.
  const edit = (d, i, v) => ({ ...d, items: d.items.map((r, k) => (k === i % Math.max(1, d.items.length) && r && typeof r === 'object' ? { ...r, t: v } : r)).reverse() });
  await fc.assert(
    fc.asyncProperty(doc, doc, fc.constantFrom('other', 'reordered', 'edited'), fc.nat(), val, async (a, other, kind, i, v) => {
      const b = kind === 'other' ? other : edit(a, i, kind === 'edited' ? v : a.items[i % Math.max(1, a.items.length)]?.t);
      const want = (await fingerprint(a)) === (await fingerprint(b));
      assert.equal(await sameContent(a, b), want);
      assert.equal(await sameContent(b, a, await fingerprint(b)), want);
    }),
    { numRuns: 3000 },
  );
  // Lists that do not pair up by id: a repeated id, an id only one side has, ids 1 and "1".
  const pairs = [
    [[{ id: 'a' }, { id: 'a' }], [{ id: 'a' }, { id: 'b' }]],
    [[{ id: 'a' }, { id: 'b' }], [{ id: 'a' }, { id: 'c' }]],
    [[{ id: 1, v: 1 }], [{ id: '1', v: 1 }]],
    [[{ id: 'a', v: [1, undefined] }], [{ id: 'a', v: [1, null] }]],
  ];
  for (const [x, y] of pairs) {
    const want = (await fingerprint({ items: x })) === (await fingerprint({ items: y }));
    assert.equal(await sameContent({ items: x }, { items: y }), want, JSON.stringify([x, y]));
    assert.equal(await sameContent({ items: y }, { items: x }), want, JSON.stringify([y, x]));
  }
  // A vault-sized pair that differs in one field of one record is told apart without hashing.
  const items = Array.from({ length: 2000 }, (_, n) => ({ id: `i${n}`, title: `t${n}`, fields: { url: `u${n}` }, updatedAt: T1 }));
  const changed = items.map((r, n) => (n === 1234 ? { ...r, fields: { url: 'other' } } : { ...r }));
  const never = () => { throw new Error('hashed'); };
  assert.equal(await sameContent({ items }, { items: changed }, never, never), false);
  assert.equal(await sameContent({ items }, { items: items.map((r) => ({ ...r })) }, never, never), true);
});

test('a restored backup merges with the original copy in either order: nothing saved is lost and newer edits win', async () => {
  const { encryptJson, decryptJson } = await import('../src/envelope.js');
  const { readVaultDocument } = await import('../src/document.js');
  const at = ago(30);
  const attachments = [{ id: 'att1', name: 'a.png', type: 'image/png', size: 3, data: 'AAAA', addedAt: at }, { id: 'att2', name: 'b.txt', type: 'text/plain', size: 1, data: 'Yg==', addedAt: at }];
  const gameType = { id: 'ctype_game', title: '游戏账号', fields: [{ key: 'username', label: '账号/ID' }, { key: 'email', label: '绑定手机/邮箱' }] };
  const original = {
    format: 'quillet-vault', version: 1, updatedAt: at, identityPresets: [],
    items: [
      { id: 'g', type: 'ctype_game', category: 'ctype_game', title: '原神', username: 'player', password: 'p1', url: '', totpKey: '', notes: '', vault: 'space_games', fields: { username: 'player', email: 'p@mail.example' }, attachments, updatedAt: at },
      { id: 'n', category: 'web', title: 'No space', username: 'u', password: 'x', url: '', totpKey: '', notes: '', vault: '', updatedAt: at },
    ],
    extras: {
      desktop: { updatedAt: at, customItemTypes: [gameType], customVaults: [], deletedSpaceIds: [] },
      spaces: { updatedAt: at, list: [{ id: 'space_games', name: '游戏', updatedAt: at }] },
    },
  };
  // Device B restores the backup: what it reads is what was saved, times included.
  const restored = readVaultDocument(await decryptJson(await encryptJson(original, 'backup'), 'backup'));
  assert.equal(stableStringify(restored.items), stableStringify(original.items));
  assert.equal(stableStringify(restored.extras), stableStringify(original.extras));
  // Device A edits one item and adds a custom type after the backup was made.
  const edited = structuredClone(original);
  edited.items[0] = { ...edited.items[0], password: 'p2', updatedAt: T2 };
  edited.extras.desktop = { ...edited.extras.desktop, updatedAt: T2, customItemTypes: [gameType, { id: 'ctype_more', title: '门禁卡', fields: [] }] };
  const cases = [
    ['restored meets the original', original, 'p1', 1],
    ['restored meets a later edit', edited, 'p2', 2],
  ];
  for (const [name, other, password, typeCount] of cases) {
    for (const [l, r] of [[restored, other], [other, restored]]) {
      const m = mergeVaultDocuments(l, r, NOW);
      const g = m.items.find((i) => i.id === 'g');
      assert.equal(g.password, password, name);
      assert.deepEqual(g.attachments, attachments, name);
      assert.deepEqual(g.fields, { username: 'player', email: 'p@mail.example' }, name);
      assert.equal(g.vault, 'space_games', name);
      assert.equal(m.items.find((i) => i.id === 'n').vault, '', name);
      assert.equal(m.items.find((i) => i.id === 'n').notes, '', name);
      assert.equal(m.extras.desktop.customItemTypes.length, typeCount, name);
      assert.deepEqual(m.extras.spaces.list.map((s) => s.id), ['space_games'], name);
      assert.equal(m.items.find((i) => i.id === 'n').updatedAt, at, `${name}: the restored time stays`);
    }
  }
});

test('surelySame: JSON data equal in any key order, one key left out on request, nothing unusual', async () => {
  const { surelySame } = await import('../src/merge.js');
  const cases = [
    [{ a: 1, b: [1, { c: 'x' }] }, { b: [1, { c: 'x' }], a: 1 }, undefined, true],
    [{ a: 1, gone: undefined }, { a: 1 }, undefined, true],
    [{ a: 1, updatedAt: '2025-01-01' }, { updatedAt: '2026-01-01', a: 1 }, 'updatedAt', true],
    [{ a: 1, updatedAt: '2025-01-01' }, { updatedAt: '2026-01-01', a: 1 }, undefined, false],
    // Only a top-level key is left out.
    [{ a: { updatedAt: 1 } }, { a: { updatedAt: 2 } }, 'updatedAt', false],
    [[1, 2], [2, 1], undefined, false],
    // Two different dates have no own keys; their texts differ, so they are not surely the same.
    [{ d: new Date(0) }, { d: new Date(1) }, undefined, false],
  ];
  for (const [a, b, skip, want] of cases) assert.equal(surelySame(a, b, skip), want, JSON.stringify([a, b, skip]));
});
