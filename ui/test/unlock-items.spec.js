import { test, expect } from '../../tests/support/page-test.js';
import { setupVault, unlockVault } from './page-helpers.js';

// Items built from the records an unlock reads: flat fields move into the field map, every
// other key stays in its place, nested values are the item's own, and display times are the
// local minute of each record's time. A zone with a 45-minute offset catches any rounding of
// the offset to hours.
test.use({ timezoneId: 'Asia/Kathmandu' });

test('records read into items keep their keys and nested data and show each local minute', async ({ page }) => {
  await setupVault(page);
  const seen = await page.evaluate(() => {
    const times = [
      '2026-03-01T10:30:05.000Z', '2026-03-01T10:30:59.999Z', '2026-03-01T10:31:00.000Z',
      '2026-03-01T18:14:59.000Z', '2026-03-01T18:15:00.000Z', '2026-10-25T01:30:00.000Z',
      '1975-06-01T12:34:56.000Z', '1901-01-01T00:00:30.000Z',
    ];
    const record = (i, extra = {}) => ({
      id: `r${i}`, zeta: { deep: [i] }, type: 'login', category: 'web', title: `T${i}`, username: 'alice',
      password: 'pw', url: 'https://a.example', totpKey: '', fields: { email: '' }, notes: 'n', updatedAt: times[i],
      vault: 'company', ...extra,
    });
    const records = times.map((_, i) => record(i));
    records.push({ id: 'note', type: 'secure-note', category: 'secure-note', title: 'N', username: '', password: '',
      url: '', totpKey: '', fields: {}, notes: '', updatedAt: times[0] });
    const doc = QuilletCore.createVaultDocument(records, [], {});
    applyDesktopVaultDocument(doc);
    const pad = (n) => String(n).padStart(2, '0');
    const local = (iso) => {
      const d = new Date(iso);
      return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())} ${pad(d.getHours())}:${pad(d.getMinutes())}`;
    };
    const first = vaultItems.find((i) => i.id === 'r0');
    // The item's nested data is its own: editing it leaves the record it came from untouched.
    first.zeta.deep.push(99);
    first.fields.email = 'changed';
    const src = doc.items.find((r) => r.id === 'r0');
    return {
      times: vaultItems.filter((i) => i.id !== 'note').map((i) => i.updatedAt),
      expected: times.map(local),
      keys: Object.keys(vaultItems.find((i) => i.id === 'r1')),
      fields: vaultItems.find((i) => i.id === 'r1').fields,
      vault: vaultItems.find((i) => i.id === 'r1').vault,
      note: vaultItems.find((i) => i.id === 'note'),
      srcDeep: src.zeta.deep, srcFields: src.fields,
    };
  });
  expect(seen.times).toEqual(seen.expected);
  expect(seen.times.slice(0, 6)).toEqual(['2026-03-01 16:15', '2026-03-01 16:15', '2026-03-01 16:16', '2026-03-01 23:59', '2026-03-02 00:00', '2026-10-25 07:15']);
  expect(seen.keys).toEqual(['id', 'zeta', 'type', 'category', 'title', 'totpKey', 'fields', 'notes', 'updatedAt', 'vault']);
  expect(seen.fields).toEqual({ email: 'alice', password: 'pw', url: 'https://a.example' });
  expect(seen.vault).toBe('work');
  expect(seen.note).toMatchObject({ type: 'secure-note', fields: {}, username: '', password: '', url: '', totpKey: '' });
  expect(seen.srcDeep).toEqual([0]);
  expect(seen.srcFields).toEqual({ email: '' });
});

test('a "__proto__" key of a record stays an ordinary key of its item', async ({ page }) => {
  await setupVault(page);
  const seen = await page.evaluate(() => {
    const rec = JSON.parse('{"id":"p1","type":"login","category":"web","title":"P","username":"","password":"","url":"","totpKey":"","fields":{},"notes":"","updatedAt":"2026-01-01T00:00:00.000Z","__proto__":{"polluted":true}}');
    applyDesktopVaultDocument(QuilletCore.createVaultDocument([rec], [], {}));
    const item = vaultItems[0];
    return { own: Object.keys(item).includes('__proto__'), polluted: item.polluted === true, plain: Object.getPrototypeOf(item) === Object.prototype };
  });
  expect(seen).toEqual({ own: true, polluted: false, plain: true });
});

// A real unlock takes the decrypted records as the document's own; the items built from them
// must still be edited in place without touching a record a save would reuse as unchanged,
// whether the edit comes before or after the background snapshots of the read.
test('nested values edited in place after a real unlock reach the saved plaintext', async ({ page }) => {
  const T = '2025-05-05T05:05:05.000Z';
  const base = { category: 'web', type: 'login', title: 'A', username: 'u', password: 'p', url: '', totpKey: '', notes: '', vault: 'personal', updatedAt: T };
  const records = [
    { ...base, id: 'a', tags: ['x'], customFields: [{ label: 'k', value: 'v1' }], passwordHistory: [{ password: 'old', changedAt: T }] },
    { ...base, id: 'b', fields: { username: 'u', password: 'p' } },
    { ...base, id: 'c', tags: ['keep'] },
  ];
  const phrase = await setupVault(page);
  await page.evaluate(async (recs) => {
    applyDesktopVaultDocument(QuilletCore.createVaultDocument(recs, [], {}));
    await persistDesktopVaultStrict();
  }, records);
  const edits = [
    ["vaultItems[0].tags.push('新'); vaultItems[0].customFields[0].value = 'v2'; vaultItems[0].passwordHistory[0].notes = 'n';", 'a'],
    ["vaultItems[1].fields.password = 'changed';", 'b'],
  ];
  for (const settle of [false, true]) {
    for (const [code, id] of edits) {
      await unlockVault(page, phrase);
      const saved = await page.evaluate(async ({ code, settle, pass }) => {
        // Settled: the snapshots and record texts of the read have all been taken.
        if (settle) await new Promise((r) => setTimeout(r, 300));
        const before = structuredClone(vaultItems);
        // eslint-disable-next-line no-new-func
        new Function(code)();
        const edited = structuredClone(vaultItems);
        await persistDesktopVaultStrict();
        const doc = await QuilletCore.decryptJson(JSON.parse(localStorage.getItem('tarnwick_vault_envelope')), pass);
        const items = doc.items.filter((r) => !r.tombstone);
        return { before, edited, records: items, stamps: Object.fromEntries(items.map((r) => [r.id, r.updatedAt])) };
      }, { code, settle, pass: phrase });
      const label = `${settle ? 'settled' : 'at once'}: ${code}`;
      const rec = saved.records.find((r) => r.id === id);
      const item = saved.edited.find((i) => i.id === id);
      for (const k of ['tags', 'customFields', 'fields']) if (k in item) expect(rec[k], label).toEqual(item[k]);
      if (id === 'a') expect(rec.passwordHistory, label).toEqual([{ password: 'old', changedAt: T, notes: 'n' }]);
      if (id === 'b') expect(rec.password, label).toBe('changed');
      expect(Object.keys(saved.stamps).filter((k) => saved.stamps[k] !== T), label).toEqual([id]);
      // Put the vault back as it was for the next case.
      await page.evaluate(async (recs) => {
        applyDesktopVaultDocument(QuilletCore.createVaultDocument(recs, [], {}));
        await persistDesktopVaultStrict();
      }, records);
    }
  }
});
