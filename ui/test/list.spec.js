import { test, expect } from '../../tests/support/page-test.js';
import { openWorkspace, makeItem, listedTitles, lastToast } from './list-helpers.js';

const PIPELINE_ITEMS = [
  makeItem({ id: 'a', title: 'Item 10', vault: 'ops', updatedAt: '2026-01-03 10:00' }),
  makeItem({ id: 'b', title: 'Item 2', vault: 'personal', updatedAt: '2026-01-02 10:00', tags: ['生产'] }),
  makeItem({ id: 'c', title: 'item 1', vault: 'work', isFavorite: true, updatedAt: '2026-01-01 10:00' }),
  makeItem({ id: 'd', title: '数据库 主库', type: 'database', vault: 'space', fields: { host: 'db.internal', password: 'Zz9!hidden' } }),
  makeItem({ id: 'e', title: 'Card', type: 'credit-card', vault: 'personal', customFields: [{ label: '恢复问题', value: 'blue whale', isSecret: false }] }),
  makeItem({ id: 'f', title: 'Old legacy', vault: '', space: 'ops', notes: 'legacy note' }),
  makeItem({ id: 'g', title: 'Trashed ops', vault: 'ops', isDeleted: true, deletedAt: '2026-01-01T00:00:00.000Z' }),
];

test.describe('filter, search, tag and sort pipeline', () => {
  const cases = [
    { name: 'tag 生产 matches own tag and every live item of space ops (legacy space too)', state: { activeTagFilter: '生产' }, expect: ['Item 2', 'Item 10', 'Old legacy'], sort: 'title_asc' },
    { name: 'automatic tag 数据库 matches the type', state: { activeTagFilter: '数据库' }, expect: ['数据库 主库'] },
    { name: 'automatic tag 金融 matches card types', state: { activeTagFilter: '金融' }, expect: ['Card'] },
    { name: 'search reaches a secret field value', state: { vaultSearchKeyword: 'zz9!' }, expect: ['数据库 主库'] },
    { name: 'search reaches custom field label and value joined', state: { vaultSearchKeyword: '恢复问题 blue' }, expect: ['Card'] },
    { name: 'search reaches notes case-insensitively', state: { vaultSearchKeyword: 'LEGACY NOTE' }, expect: ['Old legacy'] },
    { name: 'space filter uses the normalised space', state: { currentVaultFilter: 'ops' }, expect: ['Item 10', 'Old legacy'], sort: 'title_asc' },
    { name: 'trash shows trashed items only', state: { currentViewCategory: 'trash' }, expect: ['Trashed ops'] },
    { name: 'type view', state: { currentViewCategory: 'credit-card' }, expect: ['Card'] },
    { name: 'favorites', state: { currentViewCategory: 'favorites' }, expect: ['item 1'] },
    { name: 'title_asc compares numbers by value and ignores case', state: {}, sort: 'title_asc', expect: ['数据库 主库', 'Card', 'item 1', 'Item 2', 'Item 10', 'Old legacy'] },
    { name: 'fav_recent puts starred first, then newest', state: { vaultSearchKeyword: 'item' }, sort: 'fav_recent', expect: ['item 1', 'Item 10', 'Item 2'] },
  ];
  test('table of filter states', async ({ page }) => {
    await openWorkspace(page, PIPELINE_ITEMS);
    for (const c of cases) {
      const titles = await page.evaluate(({ st, sort }) => {
        Object.assign(globalThis, {
          vaultSortMode: sort || 'fav_recent', currentVaultFilter: 'all', currentViewCategory: 'all',
          activeTagFilter: '', vaultSearchKeyword: '', ...st,
        });
        return getFilteredVaultItems().map((i) => i.title);
      }, { st: c.state, sort: c.sort });
      expect.soft(titles, c.name).toEqual(c.expect);
    }
  });

  test('type_group sorts by catalogue position, unknown types last', async ({ page }) => {
    await openWorkspace(page, [
      makeItem({ title: 'zeta', type: 'mystery' }),
      makeItem({ title: 'b-db', type: 'database' }),
      makeItem({ title: 'a-login', type: 'login' }),
      makeItem({ title: 'c-login', type: 'login', isFavorite: true }),
    ]);
    const titles = await page.evaluate(() => { vaultSortMode = 'type_group'; return getFilteredVaultItems().map((i) => i.title); });
    expect(titles).toEqual(['c-login', 'a-login', 'b-db', 'zeta']);
  });
});

test('typing in the search box filters rows, highlights hits safely and Escape clears', async ({ page }) => {
  await openWorkspace(page, [
    makeItem({ title: 'a<b> (x)', fields: { username: 'A<B> user' } }),
    makeItem({ title: 'other' }),
  ]);
  const box = page.locator('#vaultSearchInput');
  await box.fill('<b>');
  await expect(page.locator('#vaultList .vault-row')).toHaveCount(1);
  const html = await page.locator('#vaultList .vault-row').first().innerHTML();
  expect(html).toContain('<mark');
  expect(html).toContain('&lt;b&gt;</mark> (x)');
  expect(await page.locator('#vaultList mark').count()).toBe(2);
  await expect(page.locator('#vaultSearchShortcutBadge')).toBeHidden();
  await box.press('Escape');
  await expect(box).toHaveValue('');
  await expect(box).toBeFocused();
  await expect(page.locator('#vaultList .vault-row')).toHaveCount(2);
});

test('typing on and erasing key by key lists what each keyword matches, also after an item changes', async ({ page }) => {
  await openWorkspace(page, [
    makeItem({ id: 'a', title: 'Alpha One', updatedAt: '2026-01-03 10:00' }),
    makeItem({ id: 'b', title: 'Alps', notes: 'one', updatedAt: '2026-01-02 10:00' }),
    makeItem({ id: 'c', title: 'Beta', fields: { username: 'alp@x.test' }, updatedAt: '2026-01-01 10:00' }),
  ]);
  const box = page.locator('#vaultSearchInput');
  const rows = () => page.locator('#vaultList .vault-row').evaluateAll((els) => els.map((e) => e.dataset.itemId));
  const steps = [['a', 'abc'], ['al', 'abc'], ['alp', 'abc'], ['alph', 'a'], ['alp', 'abc'], ['alps', 'b'], ['al', 'abc'], ['one', 'ab'], ['', 'abc']];
  for (const [kw, ids] of steps) {
    await box.fill(kw);
    expect(await rows(), kw).toEqual([...ids]);
  }
  await box.fill('al');
  // An edit in place, then the redraw every item change brings: the same keyword lists anew.
  await page.evaluate(() => {
    vaultItems[0].title = 'Gamma';
    vaultItems[2].isDeleted = true;
    renderVaultList();
  });
  expect(await rows()).toEqual(['b']);
  await box.fill('alp');
  expect(await rows()).toEqual(['b']);
  await box.fill('a');
  expect(await rows()).toEqual(['a', 'b']);
});

test('empty states name the keyword, trash and space', async ({ page }) => {
  await openWorkspace(page, [makeItem({ title: 'only', vault: 'work' })]);
  await page.evaluate(() => onVaultSearchInput('nothing"here'));
  await expect(page.locator('#vaultList')).toContainText('未找到匹配“nothing"here”的条目');
  await page.evaluate(() => { clearVaultSearchInput(); filterVaultView('trash'); });
  await expect(page.locator('#vaultList')).toContainText('废纸篓为空');
  await page.evaluate(() => { filterVaultView('all'); currentVaultFilter = 'family'; renderVaultList(); });
  await expect(page.locator('#vaultList')).toContainText('「家人」分类下暂无凭据');
  await expect(page.getByRole('button', { name: '查看全部凭据' })).toBeVisible();
});

test('sidebar counts and summary line follow the space filter', async ({ page }) => {
  await openWorkspace(page, [
    makeItem({ vault: 'ops', isFavorite: true }),
    makeItem({ vault: 'ops', isDeleted: true }),
    makeItem({ vault: 'work' }),
  ]);
  await page.evaluate(() => { currentVaultFilter = 'ops'; activeTagFilter = 'x'; renderVaultList(); });
  await expect(page.locator('#countAll')).toHaveText('1');
  await expect(page.locator('#countFavorites')).toHaveText('1');
  await expect(page.locator('#countTrash')).toHaveText('1');
  await expect(page.locator('#vaultListSummary')).toContainText('研发运维 · 所有项目');
  await expect(page.locator('#vaultListSummary')).toContainText('#x ✕');
  await page.locator('#vaultListSummary button', { hasText: '#x' }).click();
  expect(await page.evaluate(() => activeTagFilter)).toBe('');
});

test('the audit count and the rows\' warning marks follow the audit, the space filter and an edit', async ({ page }) => {
  const strong = 'Str0ng!Shared-Pass-9';
  await openWorkspace(page, [
    makeItem({ id: 'weak', title: 'Weak', vault: 'ops', fields: { url: 'https://a.example', password: 'abc' } }),
    makeItem({ id: 'r1', title: 'Reused 1', vault: 'work', fields: { url: 'https://b.example', password: strong } }),
    makeItem({ id: 'r2', title: 'Reused 2', vault: 'work', fields: { url: 'https://c.example', password: strong } }),
    makeItem({ id: 'ok', title: 'Clean', vault: 'work', fields: { url: 'https://d.example', password: 'An0ther!Unique-Pass' } }),
  ]);
  const marked = () => page.locator('#vaultList .vault-row:has([aria-label="存在安全隐患"])');
  await expect(page.locator('#countAudit')).toHaveText('3');
  await expect(marked()).toHaveCount(3);
  await expect(page.locator('#vaultList .vault-row[data-item-id="ok"] [aria-label="存在安全隐患"]')).toHaveCount(0);
  await page.evaluate(() => { currentVaultFilter = 'ops'; renderVaultList(); });
  await expect(page.locator('#countAudit')).toHaveText('1');
  // An edit in place, as the editor makes it, then the redraw every item change brings.
  await page.evaluate(() => {
    currentVaultFilter = 'all';
    vaultItems.find((i) => i.id === 'weak').fields.password = 'N0w!Strong-Enough-1';
    renderVaultList();
  });
  await expect(page.locator('#countAudit')).toHaveText('2');
  await expect(marked()).toHaveCount(2);
  await expect(page.locator('#vaultList .vault-row[data-item-id="weak"] [aria-label="存在安全隐患"]')).toHaveCount(0);
});

test('sort button cycles modes, stores the choice and toasts', async ({ page }) => {
  await openWorkspace(page, []);
  await page.locator('#vaultSortButton').click();
  expect(await page.evaluate(() => [vaultSortMode, localStorage.getItem('tarnwick_vault_sort_mode')])).toEqual(['title_asc', 'title_asc']);
  await expect.poll(() => lastToast(page)).toBe('↕️ 排序已切换为：名称 A → Z');
  await page.locator('#vaultSortButton').click();
  await page.locator('#vaultSortButton').click();
  expect(await page.evaluate(() => vaultSortMode)).toBe('fav_recent');
});

test.describe('quick-copy extraction', () => {
  const cases = [
    { name: 'api credential with key and secret: key is the account', item: { type: 'api-credential', fields: { api_key: 'AK1', api_secret: 'SK1', endpoint: 'api.example.com/v1' } }, expect: { account: 'AK1', secret: 'SK1', url: 'https://api.example.com/v1' } },
    { name: 'api credential with key only: key is the secret, no account', item: { type: 'api-credential', fields: { api_key: 'AK1', api_secret: '' } }, expect: { account: '', secret: 'AK1', url: '' } },
    { name: 'login with only a password offers no account', item: { fields: { password: 'pw' } }, expect: { account: '', secret: 'pw' } },
    { name: 'bare host with path gets https', item: { fields: { url: 'example.com/login?x=1' } }, expect: { url: 'https://example.com/login?x=1' } },
    { name: 'bare word without a dot gives no address', item: { fields: { url: 'intranet' } }, expect: { url: '' } },
    { name: 'scheme kept as written', item: { fields: { admin_url: 'HTTP://192.168.1.1' } }, expect: { url: 'HTTP://192.168.1.1' } },
    { name: 'address found under a key containing 网址', item: { type: 'x', fields: { '官网网址': 'shop.example.cn' } }, expect: { url: 'https://shop.example.cn' } },
    { name: 'address found in a custom field', item: { fields: {}, customFields: [{ label: 'portal', value: 'https://p.example.org', isSecret: false }] }, expect: { url: 'https://p.example.org' } },
    { name: 'router: admin user outranks ssid as account, wifi password is the secret', item: { type: 'wireless-router', fields: { ssid: 'Home', wifi_password: 'wifipw', admin_user: 'root' } }, expect: { account: 'root', secret: 'wifipw' } },
    { name: 'otpauth link yields its secret', item: { fields: { totp: 'otpauth://totp/x?secret=jbsw y3dp&issuer=a' } }, expect: { totp: 'JBSWY3DP' } },
  ];
  test('table of items', async ({ page }) => {
    await openWorkspace(page, []);
    for (const c of cases) {
      const meta = await page.evaluate((it) => getItemQuickCopyMeta({ id: 'x', type: 'login', customFields: [], ...it }), c.item);
      for (const [k, v] of Object.entries(c.expect)) expect.soft(meta[k], `${c.name}: ${k}`).toBe(v);
    }
  });

  test('secret field key prefers existing keys even when empty', async ({ page }) => {
    await openWorkspace(page, []);
    const keys = await page.evaluate(() => [
      extractPrimarySecretFieldKey({ fields: { api_key: 'a', api_secret: '' } }),
      extractPrimarySecretFieldKey({ fields: { ssid: 'x' } }),
      // A router's admin user is its user name (for autofill and the CSV too), before a cardholder.
      extractPrimaryUsername({ fields: { admin_user: 'root', cardholder: 'Z' } }),
      extractPrimaryUsername({ fields: { admin_user: '', cardholder: 'Z' } }),
    ]);
    expect(keys).toEqual(['api_secret', 'password', 'root', 'Z']);
  });
});

test.describe('item actions', () => {
  test('star, duplicate, trash and restore', async ({ page }) => {
    await openWorkspace(page, [
      makeItem({ id: 'src', title: 'Src', vault: 'ops', totpDisabled: true, fields: { username: 'u', password: 'p' }, tags: ['t'], passwordHistory: [{ password: 'old', changedAt: '' }], updatedAt: '2020-01-01 00:00' }),
      makeItem({ id: 'next', title: 'Next' }),
    ]);
    const r = await page.evaluate(() => {
      toggleItemFavorite('src');
      const starredAt = vaultItems[0].updatedAt;
      const copy = duplicateVaultItem('src');
      copy.fields.username = 'changed';
      return { starredAt, order: vaultItems.map((i) => i.id), copy: { ...copy, fields: undefined }, srcUser: vaultItems[0].fields.username, selected: selectedItemId };
    });
    expect(r.starredAt).toBe('2020-01-01 00:00');
    expect(r.order[1]).toBe(r.copy.id);
    expect(r.copy.id).toMatch(/^item-\d+-\d{3}$/);
    expect(r.copy).toMatchObject({ title: 'Src (副本)', vault: 'ops', isFavorite: true, totpDisabled: true, tags: ['t'], passwordHistory: [] });
    expect(r.srcUser).toBe('u');
    expect(r.selected).toBe(r.copy.id);
    await expect.poll(() => lastToast(page)).toBe('📑 已克隆凭据副本「Src (副本)」');

    await page.evaluate(() => deleteVaultItem('next'));
    const trashed = await page.evaluate(() => vaultItems.find((i) => i.id === 'next'));
    expect(trashed.isDeleted).toBe(true);
    expect(Date.parse(trashed.deletedAt)).not.toBeNaN();
    await expect.poll(() => lastToast(page)).toBe('🗑️ 已移入废纸篓，可在左侧「废纸篓」中随时还原');
    await page.evaluate(() => restoreVaultItem('next'));
    const restored = await page.evaluate(() => vaultItems.find((i) => i.id === 'next'));
    expect(restored.isDeleted).toBe(false);
    expect(restored).not.toHaveProperty('deletedAt');
  });

  test('destroying and emptying the trash confirm, record tombstones and reach every space', async ({ page }) => {
    await openWorkspace(page, [
      makeItem({ id: 'p1', vault: 'personal', isDeleted: true, title: 'P <1>' }),
      makeItem({ id: 'w1', vault: 'work', isDeleted: true }),
      makeItem({ id: 'o1', vault: 'ops', isDeleted: true }),
      makeItem({ id: 'live', vault: 'personal' }),
    ]);
    await page.evaluate(() => { desktopTombstones = []; });
    await page.evaluate(() => { deleteVaultItem('o1'); });
    await expect(page.locator('#appConfirmModal')).toBeVisible();
    await expect(page.locator('#appConfirmBody')).toHaveText('确定要将「Item」从废纸篓中彻底物理销毁吗？');
    await page.locator('#appConfirmOkBtn').click();
    await expect.poll(() => page.evaluate(() => vaultItems.map((i) => i.id))).toEqual(['p1', 'w1', 'live']);
    await expect.poll(() => lastToast(page)).toBe('🔥 条目已彻底销毁');

    await page.evaluate(() => { currentVaultFilter = 'personal'; filterVaultView('trash'); });
    await page.locator('#vaultListSummary button', { hasText: '清空' }).click();
    await expect(page.locator('#appConfirmTitle')).toContainText('清空废纸篓确认');
    await page.locator('#appConfirmOkBtn').click();
    await expect.poll(() => page.evaluate(() => vaultItems.map((i) => i.id))).toEqual(['live']);
    expect(await page.evaluate(() => desktopTombstones.map((t) => t.id))).toEqual(['o1', 'p1', 'w1']);
    await expect.poll(() => lastToast(page)).toBe('🧹 废纸篓已清空');
  });
});

test('a long list renders only the visible window and keeps rows reachable', async ({ page }) => {
  const items = Array.from({ length: 3000 }, (_, i) => makeItem({ id: `n${i}`, title: `Row ${i}` }));
  await openWorkspace(page, items);
  await page.evaluate(() => { vaultSortMode = 'title_asc'; renderVaultList(); });
  const rendered = await page.locator('#vaultList .vault-row').count();
  expect(rendered).toBeGreaterThan(5);
  expect(rendered).toBeLessThan(120);
  await page.evaluate(() => { selectVaultItem('n2500'); scrollVaultItemIntoView('n2500'); });
  await expect(page.locator('#vaultList .vault-row[data-item-id="n2500"]')).toBeVisible();
  await expect(page.locator('#vaultList .vault-row[data-item-id="n2500"]')).toHaveAttribute('aria-selected', 'true');
  await page.evaluate(() => selectVaultItem('n2501'));
  await expect(page.locator('#vaultList .vault-row[aria-selected="true"]')).toHaveCount(1);
  await expect(page.locator('#vaultList .vault-row[data-item-id="n2501"]')).toHaveAttribute('aria-selected', 'true');
  await expect(page.locator('#vaultDetailPane [data-detail-title]')).toHaveText('Row 2501');
});

// Keystrokes and scrolling keep the rows both windows show and redraw only what changed: after
// each step the rows on screen must be exactly those a fresh drawing of the list gives.
test('rows kept across keystrokes, scrolling and selection match a fresh drawing', async ({ page }) => {
  const items = Array.from({ length: 400 }, (_, i) => makeItem({
    id: `k${i}`, title: `Key ${i} ${i % 3 ? 'alpha' : 'beta'}`, isFavorite: i % 11 === 0,
    fields: { username: `user${i}@alp.test`, password: `pw${i}` }, updatedAt: `2026-01-01 10:${String(i % 60).padStart(2, '0')}`,
  }));
  await openWorkspace(page, items);
  // Chromium's scroll anchoring would move the list to hide a missing row; WebKit's does not.
  await page.evaluate(() => { document.getElementById('vaultList').style.overflowAnchor = 'none'; });
  const shown = () => page.evaluate(() => [...document.querySelectorAll('#vaultList > *')].map((e) => e.outerHTML));
  const fresh = () => page.evaluate(() => {
    const box = document.getElementById('vaultList');
    // Nothing on screen to keep, at the same scroll position.
    const top = box.scrollTop;
    box.innerHTML = '<div style="height:1000000px"></div>';
    box.scrollTop = top;
    renderVaultList();
    return [...box.children].map((e) => e.outerHTML);
  });
  const scrollTo = (y) => page.evaluate((to) => new Promise((resolve) => {
    const box = document.getElementById('vaultList');
    box.scrollTop = to;
    box.dispatchEvent(new Event('scroll'));
    requestAnimationFrame(() => requestAnimationFrame(resolve));
  }), y);
  const search = page.locator('#vaultSearchInput');
  const steps = [
    ['type a', () => search.fill('a')], ['type al', () => search.fill('al')], ['type alp', () => search.fill('alp')],
    ['type alph', () => search.fill('alph')], ['select', () => page.evaluate(() => selectVaultItem(getFilteredVaultItems()[2].id))],
    ['scroll a little', () => scrollTo(200)], ['scroll on', () => scrollTo(1500)], ['scroll back a little', () => scrollTo(1260)],
    ['scroll far', () => scrollTo(4000)],
    ['erase to al', () => search.fill('al')], ['scroll back', () => scrollTo(100)], ['type key 1', () => search.fill('key 1')],
    ['clear', () => search.fill('')],
  ];
  for (const [name, step] of steps) {
    await step();
    const now = await shown();
    expect(now.length, name).toBeGreaterThan(2);
    expect(now, name).toEqual(await fresh());
  }
});

test('row hover buttons copy without selecting the row', async ({ page }) => {
  await openWorkspace(page, [makeItem({ id: 'r1', title: 'R', fields: { username: 'alice', password: 'pw' } })]);
  const row = page.locator('.vault-row[data-item-id="r1"]');
  await row.hover();
  await row.getByRole('button', { name: '📋 账号' }).click();
  await expect.poll(() => lastToast(page)).toBe('📋 已复制「R」的账号');
  expect(await page.evaluate(() => selectedItemId)).toBe(null);
  await row.click();
  expect(await page.evaluate(() => selectedItemId)).toBe('r1');
});
