import { test, expect } from '../../tests/support/page-test.js';
import { setupVault } from './page-helpers.js';

// Records every envelope written to the preview store, in order, with the state it holds.
async function trackWrites(page) {
  await page.addInitScript(() => {
    window.__envWrites = [];
    const orig = Storage.prototype.setItem;
    Storage.prototype.setItem = function setItem(key, value) {
      if (key === 'tarnwick_vault_envelope') window.__envWrites.push(value);
      return orig.call(this, key, value);
    };
  });
}

const titlesOfWrites = (page, phrase) => page.evaluate(async (pass) => {
  const out = [];
  for (const text of window.__envWrites) {
    const doc = await QuilletCore.decryptJson(JSON.parse(text), pass);
    out.push(doc.items.filter((r) => !r.tombstone).map((r) => r.title).join(','));
  }
  return out;
}, phrase);

const item = (id, title, extra = {}) => ({ id, type: 'login', title, vault: '', isFavorite: false, updatedAt: '2026-01-01 10:00', fields: { url: 'https://a.example', username: 'u', password: 'p', totp: '' }, customFields: [], tags: [], notes: '', ...extra });

test('an edit while a save is being written gives a second write, in call order', async ({ page }) => {
  await trackWrites(page);
  const phrase = await setupVault(page, { items: [item('item-1', 'v0')] });
  await page.evaluate(async () => {
    window.__envWrites.length = 0;
    vaultItems[0].title = 'v1';
    const first = persistDesktopVaultStrict();
    // Let the first job start (it is now deriving its key), then edit again.
    await new Promise((r) => setTimeout(r, 30));
    vaultItems[0].title = 'v2';
    const second = persistDesktopVaultStrict();
    await Promise.all([first, second]);
  });
  expect(await titlesOfWrites(page, phrase)).toEqual(['v1', 'v2']);
});

test('a burst of ten edits ends with the last state on disk and folds waiting saves', async ({ page }) => {
  await trackWrites(page);
  const phrase = await setupVault(page, { items: [item('item-1', 'v0')] });
  const resolved = await page.evaluate(async () => {
    window.__envWrites.length = 0;
    const calls = [];
    for (let i = 1; i <= 10; i += 1) {
      vaultItems[0].title = `v${i}`;
      calls.push(persistDesktopVaultStrict());
      if (i === 1) await new Promise((r) => setTimeout(r, 30));
    }
    return (await Promise.all(calls)).length;
  });
  expect(resolved).toBe(10);
  const writes = await titlesOfWrites(page, phrase);
  expect(writes).toEqual(['v1', 'v10']);
});

test('a save writes the document\'s compact JSON text, every record as the state holds it after edits, deletes, reorders and a fresh document', async ({ page }) => {
  // The plaintext of each vault encryption, as the page hands it to WebCrypto.
  await page.addInitScript(() => {
    window.__plainDocs = [];
    const orig = SubtleCrypto.prototype.encrypt;
    SubtleCrypto.prototype.encrypt = function encrypt(alg, key, data) {
      const text = new TextDecoder().decode(data);
      if (text.startsWith('{"format":"quillet-vault"')) window.__plainDocs.push(text);
      return orig.call(this, alg, key, data);
    };
  });
  await setupVault(page, { items: [item('item-1', 'A'), item('item-2', 'B 🏦 "q" \\ \u2028'), item('item-3', 'C')] });
  const T = '2025-05-05T05:05:05.000Z';
  const cases = [
    ['unchanged', ''],
    ['title edited in place', "vaultItems[0].title = 'A2';"],
    ['nested field edited in place', "vaultItems[1].fields.password = 'p2'; vaultItems[2].tags.push('新');"],
    ['deleted', 'const [gone] = vaultItems.splice(1, 1); addDesktopTombstone(gone.id);'],
    ['reordered', 'vaultItems.push(vaultItems.shift());'],
    ['added, with a lone surrogate', "vaultItems.unshift({ id: 'item-9', type: 'login', title: 'x\\ud800y', vault: '', fields: { password: 'q' }, updatedAt: '2026-01-02 10:00' });"],
    ['a fresh document, edited at once', `applyDesktopVaultDocument(QuilletCore.createVaultDocument([
      { id: 'd1', category: 'web', title: 'D1', username: 'u', password: 'p', url: '', totpKey: '', notes: '', updatedAt: '${T}' },
      { id: 'd2', category: 'web', title: 'D2', username: 'u', password: 'p', url: '', totpKey: '', notes: '', updatedAt: '${T}' },
    ], [], { other: { kept: true } }), { deferAbsorb: true }); vaultItems[1].title = 'D2 edited';`],
    ['the fresh document once its background work ran', 'vaultItems[0].notes = "n";', true],
  ];
  for (const [name, code, settle] of cases) {
    const out = await page.evaluate(async ([code, settle]) => {
      if (settle) await new Promise((r) => setTimeout(r, 300));
      // eslint-disable-next-line no-new-func
      new Function(code)();
      window.__plainDocs.length = 0;
      await persistDesktopVaultStrict();
      const text = window.__plainDocs.at(-1);
      const saved = JSON.parse(text);
      // Built again right after: the same records, since nothing changed in between.
      const built = buildDesktopVaultDocument();
      return {
        compact: JSON.stringify(saved) === text,
        keys: Object.keys(saved),
        items: JSON.stringify(saved.items) === JSON.stringify(built.items),
        rest: JSON.stringify([saved.identityPresets, saved.extras]) === JSON.stringify([built.identityPresets, built.extras]),
        titles: saved.items.map((r) => (r.tombstone ? `-${r.id}` : r.title)),
        state: vaultItems.map((it) => it.title),
      };
    }, [code, !!settle]);
    expect(out.compact, name).toBe(true);
    expect(out.keys, name).toEqual(['format', 'version', 'updatedAt', 'items', 'identityPresets', 'extras']);
    expect(out.items, name).toBe(true);
    expect(out.rest, name).toBe(true);
    expect(out.titles.filter((t) => !t.startsWith('-')), name).toEqual(out.state);
  }
});

test('document stamps change only for the item whose content changed', async ({ page }) => {
  const phrase = await setupVault(page, { items: [item('item-1', 'A'), item('item-2', 'B'), item('item-3', 'C')] });
  const stampsAfter = async (mutate) => page.evaluate(async ({ code, pass }) => {
    // eslint-disable-next-line no-new-func
    new Function(code)();
    await persistDesktopVaultStrict();
    const doc = await QuilletCore.decryptJson(JSON.parse(localStorage.getItem('tarnwick_vault_envelope')), pass);
    return Object.fromEntries(doc.items.map((r) => [r.id, r.updatedAt]));
  }, { code: mutate, pass: phrase });
  const before = await stampsAfter('');
  await page.waitForTimeout(5);
  const unchanged = await stampsAfter('');
  expect(unchanged).toEqual(before);
  await page.waitForTimeout(5);
  const starred = await stampsAfter('vaultItems[1].isFavorite = true;');
  expect(starred['item-1']).toBe(before['item-1']);
  expect(starred['item-3']).toBe(before['item-3']);
  expect(Date.parse(starred['item-2'])).toBeGreaterThan(Date.parse(before['item-2']));
});

test('an edit right after a document is applied moves only that item\'s stamp, nested changes included', async ({ page }) => {
  const phrase = await setupVault(page);
  // Each case applies a fresh document, edits at once and saves: the items read keep no copy,
  // each is compared with its record.
  const cases = [
    ['', []],
    ["vaultItems[1].fields.password = 'changed';", ['b']],
    ["vaultItems[2].customFields[0].value = 'RC-2';", ['c']],
    ["vaultItems[0].tags.push('新');", ['a']],
    ['vaultItems[0].extraKey = 1;', ['a']],
    ["vaultItems[2].title = 'C2'; vaultItems[1].isFavorite = true;", ['b', 'c']],
    // Flat values of the record live in the item's fields: a change there, a flat key of the
    // item's own beside them, a field removed, another space; the display time does not count.
    ["vaultItems[0].fields.username = 'v';", ['a']],
    ["vaultItems[1].username = 'top';", ['b']],
    ['delete vaultItems[2].fields.password;', ['c']],
    ["vaultItems[0].vault = 'work';", ['a']],
    ["vaultItems[1].updatedAt = '2020-01-01 00:00';", []],
  ];
  for (const [code, moved] of cases) {
    const stamps = await page.evaluate(async ({ code, pass }) => {
      const T = '2025-05-05T05:05:05.000Z';
      applyDesktopVaultDocument(QuilletCore.createVaultDocument([
        { id: 'a', category: 'web', title: 'A', username: 'u', password: 'p', url: '', totpKey: '', notes: '', tags: ['x'], updatedAt: T },
        { id: 'b', category: 'web', title: 'B', username: 'u', password: 'p', url: '', totpKey: '', notes: '', updatedAt: T },
        { id: 'c', category: 'web', title: 'C', username: 'u', password: 'p', url: '', totpKey: '', notes: '', customFields: [{ label: 'k', value: 'RC-1' }], updatedAt: T },
      ], [], {}), { deferAbsorb: true });
      // eslint-disable-next-line no-new-func
      new Function(code)();
      await persistDesktopVaultStrict();
      const doc = await QuilletCore.decryptJson(JSON.parse(localStorage.getItem('tarnwick_vault_envelope')), pass);
      return Object.fromEntries(doc.items.map((r) => [r.id, r.updatedAt]));
    }, { code, pass: phrase });
    const changedIds = Object.keys(stamps).filter((id) => stamps[id] !== '2025-05-05T05:05:05.000Z').sort();
    expect(changedIds, code).toEqual(moved);
  }
});

test('a merged document that keeps records keeps their items; the record that changed is converted', async ({ page }) => {
  await setupVault(page, { items: [item('item-1', 'A'), item('item-2', 'B'), item('item-3', 'C')] });
  const out = await page.evaluate(async () => {
    const local = buildDesktopVaultDocument();
    const marks = new Map(vaultItems.map((it) => [it.id, it]));
    const remote = QuilletCore.readVaultDocument(JSON.parse(JSON.stringify(local)));
    remote.items = remote.items.map((r) => (r.id === 'item-2' ? { ...r, title: 'B elsewhere', updatedAt: new Date(Date.now() + 60000).toISOString() } : r));
    applyDesktopVaultDocument(QuilletCore.mergeVaultDocuments(local, remote), { deferAbsorb: true });
    const again = buildDesktopVaultDocument();
    return {
      same: vaultItems.map((it) => marks.get(it.id) === it),
      titles: vaultItems.map((it) => it.title),
      written: again.items.map((r) => r.title),
    };
  });
  expect(out.titles).toEqual(['A', 'B elsewhere', 'C']);
  expect(out.same).toEqual([true, false, true]);
  expect(out.written).toEqual(['A', 'B elsewhere', 'C']);
});

test('records written by another client go back unchanged while untouched', async ({ page }) => {
  const phrase = await setupVault(page);
  // Another client's document: a flat login with a field this client does not know.
  await page.evaluate(async (pass) => {
    const doc = QuilletCore.createVaultDocument([
      { id: 'ext-1', category: 'web', title: 'Other', username: 'bob', password: 'pw1', url: 'https://x.example', totpKey: '', notes: '', updatedAt: '2025-05-05T05:05:05.000Z', fromExtension: { k: 1 } },
      { id: 'gone', tombstone: true, updatedAt: '2025-01-01T00:00:00.000Z' },
    ], [{ id: 'idp_email_x', type: 'email', value: 'bob@x.example', label: '', isDefault: true, updatedAt: '2025-01-01T00:00:00.000Z' }], {});
    applyDesktopVaultDocument(doc);
    vaultItems.push({ id: 'item-new', type: 'login', title: 'Mine', fields: { username: 'me' } });
    await persistDesktopVaultStrict();
    return pass;
  }, phrase);
  const doc = await page.evaluate(async (pass) => QuilletCore.decryptJson(JSON.parse(localStorage.getItem('tarnwick_vault_envelope')), pass), phrase);
  const ext = doc.items.find((r) => r.id === 'ext-1');
  expect(ext).toMatchObject({ updatedAt: '2025-05-05T05:05:05.000Z', username: 'bob', password: 'pw1', fromExtension: { k: 1 } });
  expect(doc.items.find((r) => r.id === 'gone')).toMatchObject({ tombstone: true });
  expect(doc.identityPresets.map((p) => p.value)).toContain('bob@x.example');
  const desk = await page.evaluate(() => vaultItems.find((i) => i.id === 'ext-1'));
  expect(desk.fields).toMatchObject({ username: 'bob', password: 'pw1', url: 'https://x.example' });
  expect(desk.type).toBe('login');
});

test('one tombstone rule and engine-independent times for records from other clients', async ({ page }) => {
  await setupVault(page);
  const seen = await page.evaluate(() => {
    const doc = QuilletCore.createVaultDocument([
      // Only `tombstone: true` deletes; a truthy other value is a live record, everywhere.
      { id: 'odd', category: 'web', title: 'Odd', username: 'u', password: 'p', url: '', notes: '', tombstone: 'yes', updatedAt: '2024.05.01 10:30' },
      { id: 'gone', tombstone: true, updatedAt: '2025-01-01T00:00:00.000Z' },
    ], [
      { id: 'idp_email_odd', type: 'email', value: 'odd@x.example', label: '', isDefault: true, tombstone: 1, updatedAt: '2024.05.01' },
    ], {});
    applyDesktopVaultDocument(doc);
    const odd = vaultItems.find((i) => i.id === 'odd');
    return {
      live: vaultItems.map((i) => i.id), stamp: odd && odd.updatedAt,
      stones: desktopTombstones.map((r) => r.id), presetStones: desktopPresetTombstones.map((r) => r.id),
      emails: identityPresets.emails.map((e) => [e.value, e.updatedAt]),
    };
  });
  expect(seen.live).toEqual(['odd']);
  expect(seen.stamp).toBe('2024-05-01 10:30');
  expect(seen.stones).toEqual(['gone']);
  expect(seen.presetStones).toEqual([]);
  expect(seen.emails.map((e) => e[0])).toEqual(['odd@x.example']);
  expect(seen.emails[0][1]).toBe(await page.evaluate(() => new Date(2024, 4, 1).toISOString()));
});

test('the sample list left by a fresh data directory is not carried into a new vault; an edited one is, tagged ops', async ({ page }) => {
  const demo = await (async () => {
    await page.goto('/index.html');
    return page.evaluate(() => DEFAULT_VAULT_ITEMS);
  })();
  expect(demo).toHaveLength(9);
  const edited = demo.map((it) => ({ ...it, vault: '', fields: { ...it.fields } }));
  edited[2].title = `${edited[2].title} (mine)`;
  const cases = [
    { backup: demo, expected: 0 },
    { backup: edited, expected: 9 },
  ];
  for (const c of cases) {
    await page.evaluate(() => localStorage.clear());
    await setupVault(page, { storage: { tarnwick_vault_items_backup: JSON.stringify(c.backup) } });
    const got = await page.evaluate(() => vaultItems.map((i) => [i.type, i.vault]));
    expect(got).toHaveLength(c.expected);
    for (const [type, vault] of got) {
      expect(vault).toBe(['database', 'server', 'ssh-key', 'api-credential'].includes(type) ? 'ops' : '');
    }
    expect(await page.evaluate(() => localStorage.getItem('tarnwick_vault_items_backup'))).toBeNull();
  }
});
