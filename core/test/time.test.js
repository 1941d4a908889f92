import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { parseTimestamp, isCanonicalTimestamp } from '../src/time.js';
import { parseLooseTime } from '../src/health.js';
import { normalizeItem, normalizePresets, visible, timestampOf, readVaultDocument } from '../src/document.js';
import { mergeRecords } from '../src/merge.js';
import { recoverOrphanSpaces } from '../src/spaces.js';
import { backupMeta } from '../src/sync.js';

const H = 3600000;
// Local forms are checked in two zones with the instants written out by hand (Shanghai +8, no
// daylight saving; New York −4 in May, −5 in January). The table is shared with the web-view check.
const ZONES = { 'Asia/Shanghai': { 0: 8 * H, 4: 8 * H }, 'America/New_York': { 0: -5 * H, 4: -4 * H } };
const U = Date.UTC;
const TEXTS = JSON.parse(fs.readFileSync(new URL('./fixtures/time-texts.json', import.meta.url), 'utf8')).cases;

function table(zone) {
  const rows = TEXTS.map((c) => [c.text, c.nan ? NaN : c.ms ?? (c.utc ? U(...c.utc) : U(...c.local) - zone[c.local[1]])]);
  // Numbers are milliseconds; anything else is not a time.
  return rows.concat([[1714559400000, 1714559400000], [0, 0], [null, NaN], [undefined, NaN], [true, NaN], [{}, NaN], [Infinity, NaN], [9e15, NaN]]);
}

// The engine's own date parser must play no part: a Date that refuses texts stands in for it.
function withoutEngineParser(fn) {
  const Real = Date;
  class StrictDate extends Real {
    constructor(...args) {
      if (args.some((a) => typeof a === 'string')) throw new Error('engine date parser used');
      super(...args);
    }
    static parse() {
      throw new Error('engine date parser used');
    }
  }
  globalThis.Date = StrictDate;
  try {
    return fn();
  } finally {
    globalThis.Date = Real;
  }
}

test('time texts read the same in every zone and without the engine\'s date parser', () => {
  const savedTz = process.env.TZ;
  try {
    for (const [tz, z] of Object.entries(ZONES)) {
      process.env.TZ = tz;
      for (const [input, want] of table(z)) {
        const got = withoutEngineParser(() => parseTimestamp(input));
        assert.ok(Object.is(got, want), `${tz}: ${JSON.stringify(input)} → ${got}, want ${want}`);
      }
      // Password ages read a bare year-month-day as local time.
      assert.equal(withoutEngineParser(() => parseLooseTime('2024-05-01')), U(2024, 4, 1) - z[4]);
      assert.equal(withoutEngineParser(() => parseLooseTime('2024-05-01T10:30:00Z')), U(2024, 4, 1, 10, 30));
      assert.ok(Number.isNaN(parseLooseTime('May 1, 2024')));
    }
  } finally {
    if (savedTz === undefined) delete process.env.TZ;
    else process.env.TZ = savedTz;
  }
});

test('record times in documents and merges use the same reading', () => {
  const item = normalizeItem({ id: 'a', title: 'A', updatedAt: '2024.05.01 10:30' });
  assert.equal(item.updatedAt, new Date(parseTimestamp('2024.05.01 10:30')).toISOString());
  assert.equal(normalizeItem({ id: 'a', updatedAt: 'May 1, 2024' }).updatedAt, '1970-01-01T00:00:00.000Z');
  assert.equal(timestampOf({ updatedAt: 'Wed, 01 May 2024 10:30:00 GMT' }), U(2024, 4, 1, 10, 30));
  // A dotted date is a real time, so it beats the epoch on every client.
  const merged = mergeRecords([{ id: 'a', v: 'dotted', updatedAt: '2024.05.01' }], [{ id: 'a', v: 'epoch', updatedAt: '1970-01-01T00:00:00.000Z' }]);
  assert.equal(merged[0].v, 'dotted');
  // An unreadable document time is replaced by the reading time, a readable one kept as written.
  assert.equal(readVaultDocument({ items: [], updatedAt: '2024.05.01' }).updatedAt, '2024.05.01');
  assert.notEqual(readVaultDocument({ items: [], updatedAt: 'May 1, 2024' }).updatedAt, 'May 1, 2024');
});

// Normalising takes a record time in the writers' form as it stands instead of writing it again
// through a Date: only a text the round trip leaves unchanged may be taken so.
test('a record time is kept as written only when writing it again would give the same text', () => {
  const texts = [...TEXTS.map((c) => c.text), '2024-05-01T10:30:00.000Z', '0100-01-01T00:00:00.000Z', '0099-12-31T23:59:59.999Z',
    '9999-12-31T23:59:59.999Z', '2024-02-29T00:00:00.000Z', '2023-02-29T00:00:00.000Z', '2024-05-01T24:00:00.000Z',
    '2024-05-01T10:30:60.000Z', '2024-13-01T10:30:00.000Z', '2024-05-01T10:30:00.000z', '2024-05-01 10:30:00.000Z',
    '2024-05-01T10:30:00.00Z', '+02024-05-01T10:30:00.000Z', '2024-05-01T10:30:00.000Z ', '2024-05-01T1a:30:00.000Z'];
  for (const text of texts) {
    const t = parseTimestamp(text);
    const roundTrip = Number.isFinite(t) && new Date(t).toISOString() === text;
    if (isCanonicalTimestamp(text)) assert.ok(roundTrip, text);
    const rec = normalizeItem({ id: 'a', title: 'A', username: '', password: '', url: '', totpKey: '', notes: '', category: 'web', updatedAt: text }, true);
    assert.equal(rec.updatedAt, Number.isFinite(t) ? new Date(t).toISOString() : '1970-01-01T00:00:00.000Z', text);
  }
});

test('only tombstone: true deletes; other values are live everywhere and the key is dropped', () => {
  const T = new Date(Date.now() - 86400000).toISOString(); // recent: tombstones expire after 90 days
  const odd = [1, 'true', 'yes', {}, false, 0, null];
  for (const value of odd) {
    const rec = { id: 'x', title: 'X', vault: 'c123', tombstone: value, updatedAt: T };
    const item = normalizeItem(rec);
    assert.equal('tombstone' in item, false, JSON.stringify(value));
    assert.equal(item.title, 'X');
    assert.equal(visible([rec]).length, 1, `visible with ${JSON.stringify(value)}`);
    assert.equal(recoverOrphanSpaces([], [rec], {}).added.length, 1, `space recovery with ${JSON.stringify(value)}`);
    assert.equal(backupMeta({ items: [rec] }).itemCount, 1);
    // At equal times a real tombstone wins against it; the odd one is never taken as a deletion.
    const [won] = mergeRecords([rec], [{ id: 'x', tombstone: true, updatedAt: T }]);
    assert.equal(won.tombstone, true);
    const [kept] = mergeRecords([rec], [{ id: 'x', title: 'A', updatedAt: T }]);
    assert.equal(kept.title, 'X');
    const [preset] = normalizePresets([{ id: 'p', value: 'v', tombstone: value, updatedAt: T }]);
    assert.deepEqual([preset.value, 'tombstone' in preset], ['v', false]);
  }
  assert.deepEqual(normalizeItem({ id: 'x', title: 'X', tombstone: true, updatedAt: T }), { id: 'x', tombstone: true, updatedAt: T });
  assert.equal(visible([{ id: 'x', tombstone: true }]).length, 0);
});
