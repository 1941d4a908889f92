import { test, expect } from '../../tests/support/page-test.js';
import { openWorkspace, makeItem, lastToast } from './list-helpers.js';

const pane = (page) => page.locator('#vaultDetailPane');
const card = (page, key) => page.locator(`#vaultDetailPane [data-field-card="${key}"]`);

test('sections appear in order and fields are classified', async ({ page }) => {
  await openWorkspace(page, [makeItem({
    id: 'L', title: 'Login <b>', vault: 'ops', tags: ['core'], notes: 'line1\nline2',
    fields: { url: 'example.com', username: 'bob', password: 'Abcdefgh1234!x', totp: 'JBSWY3DPEHPK3PXP', recovery_email: 'r@x.io', empty: '' },
    customFields: [{ label: '恢复码', value: 'RC-1', isSecret: true }, { label: '问题', value: 'Q', isSecret: false }, { label: 'blank', value: '', isSecret: false }],
    passwordHistory: [{ password: 'old1', changedAt: '2026-01-03 10:00' }, 'old2', 'old3', 'old4'],
  })]);
  await page.evaluate(() => selectVaultItem('L'));
  const order = await page.locator('#vaultDetailPane [data-detail-section]').evaluateAll((els) => els.map((e) => e.dataset.detailSection));
  expect(order).toEqual(['header', 'quick-copy', 'fields', 'custom-fields', 'notes', 'history']);
  expect(await pane(page).locator('[data-detail-title]').innerHTML()).toBe('Login &lt;b&gt;');
  await expect(pane(page)).toContainText('归属：研发运维 ▾');
  await expect(pane(page)).toContainText('最近修改：2026-01-01 10:00 · AES-256-GCM 零知识加密');

  // Cards in stored order, empty values skipped, unknown keys labelled by the key.
  const keys = await page.locator('#vaultDetailPane [data-field-card]').evaluateAll((els) => els.map((e) => e.dataset.fieldCard));
  expect(keys).toEqual(['url', 'username', 'password', 'totp', 'recovery_email']);
  await expect(card(page, 'recovery_email').locator('[data-field-label]')).toHaveText('recovery_email');
  await expect(card(page, 'password')).toContainText('••••••••••••');
  await expect(card(page, 'password')).toContainText('14 位 · 极高熵');
  await expect(card(page, 'totp')).toContainText('JBSWY3DPEHPK3PXP');
  await expect(card(page, 'url').getByRole('button', { name: '打开并填充' })).toBeVisible();
  await expect(card(page, 'username').getByRole('button', { name: '📋 复制账号' })).toBeVisible();

  await expect(page.locator('[data-custom-card]')).toHaveCount(2);
  await expect(page.locator('[data-custom-card="0"]')).toContainText('密文扩展');
  await expect(page.locator('[data-custom-card="0"]')).not.toContainText('RC-1');
  await expect(page.locator('[data-custom-card="1"]')).toContainText('扩展');
  expect(await pane(page).locator('[data-detail-section="notes"] .whitespace-pre-wrap').innerText()).toBe('line1\nline2');

  const hist = page.locator('[data-detail-section="history"]');
  await expect(hist).toContainText('最近 3 次历史密码 (3/3)');
  await expect(hist.locator('[data-history-row]')).toHaveCount(3);
  await expect(hist.locator('[data-history-row] span:first-child')).toHaveText(['上次密码', '前 2 次', '前 3 次']);
  await expect(hist.locator('[data-hist-value]').first()).toHaveText('••••••••');
});

test('api credential: key masked without secret, shown as account with one', async ({ page }) => {
  await openWorkspace(page, [
    makeItem({ id: 'k', type: 'api-credential', fields: { api_key: 'AKonly', api_secret: '' } }),
    makeItem({ id: 'ks', type: 'api-credential', fields: { api_key: 'AKpair', api_secret: 'SECRETxyz' } }),
  ]);
  await page.evaluate(() => selectVaultItem('k'));
  await expect(card(page, 'api_key')).not.toContainText('AKonly');
  await expect(card(page, 'api_key')).toContainText('6 位 · 偏弱');
  await page.evaluate(() => selectVaultItem('ks'));
  await expect(card(page, 'api_key')).toContainText('AKpair');
  await expect(card(page, 'api_key').getByRole('button', { name: '📋 复制账号' })).toBeVisible();
  await expect(card(page, 'api_secret')).not.toContainText('SECRETxyz');
});

test('strength badge table', async ({ page }) => {
  await openWorkspace(page, []);
  const got = await page.evaluate(() => ['', 'abc', 'abcdefghij', 'abcdefghi1', 'Abcdefghijk1!x', 'abcdefghijkl12'].map((s) => {
    const m = evaluatePasswordStrengthMeta(s);
    return [m.label, m.score];
  }));
  expect(got).toEqual([['未设置', 0], ['3 位 · 偏弱', 1], ['10 位 · 偏弱', 1], ['10 位 · 良好', 2], ['14 位 · 极高熵', 3], ['14 位 · 良好', 2]]);
});

test('revealing shows markup characters as text and toggles back', async ({ page }) => {
  await openWorkspace(page, [makeItem({ id: 'r', fields: { password: 'a<b>1&"' } })]);
  await page.evaluate(() => selectVaultItem('r'));
  const value = card(page, 'password').locator('[data-field-value]');
  await card(page, 'password').getByTitle('显示 / 隐藏').click();
  await expect(value).toHaveText('a<b>1&"');
  expect(await value.locator('b').count()).toBe(5);
  expect(await value.locator('b.text-blue-600').innerText()).toBe('1');
  await card(page, 'password').getByTitle('显示 / 隐藏').click();
  await expect(value).toHaveText('••••••••••••');
});

test('restoring an old password archives the current one; clearing asks first', async ({ page }) => {
  await openWorkspace(page, [makeItem({
    id: 'h', type: 'wireless-router', updatedAt: '2026-02-02 08:00',
    fields: { ssid: 'home', wifi_password: 'current' },
    passwordHistory: [{ password: 'p1', changedAt: 'a' }, { password: 'p2', changedAt: 'b' }, { password: 'p3', changedAt: 'c' }],
  })]);
  await page.evaluate(() => selectVaultItem('h'));
  await page.locator('[data-history-row="1"]').getByRole('button', { name: '恢复使用' }).click();
  const item = await page.evaluate(() => vaultItems[0]);
  expect(item.fields.wifi_password).toBe('p2');
  expect(item.passwordHistory.map((e) => e.password)).toEqual(['current', 'p1', 'p3']);
  expect(item.passwordHistory[0].changedAt).toBe('2026-02-02 08:00');
  expect(item.updatedAt).not.toBe('2026-02-02 08:00');
  await expect.poll(() => lastToast(page)).toBe('♻️ 已恢复为当前密码，原密码已归档至最近 3 次记录！');

  await page.locator('[data-history-row="0"]').getByRole('button', { name: '显示', exact: true }).click();
  await expect(page.locator('[data-hist-value]').first()).toHaveText('current');

  await page.locator('[data-detail-section="history"]').getByRole('button', { name: '清空' }).click();
  await expect(page.locator('#appConfirmSubtitle')).toHaveText('清空最近密码记录');
  await page.locator('#appConfirmCancelBtn').click();
  expect(await page.evaluate(() => vaultItems[0].passwordHistory.length)).toBe(3);
  await page.locator('[data-detail-section="history"]').getByRole('button', { name: '清空' }).click();
  await page.locator('#appConfirmOkBtn').click();
  await expect(page.locator('[data-detail-section="history"]')).toHaveCount(0);
  await expect.poll(() => lastToast(page)).toBe('🗑️ 已清空最近密码记录');
});

test('trashed items offer restore and destroy; a vanished selection falls back to the type grid', async ({ page }) => {
  await openWorkspace(page, [makeItem({ id: 't', isDeleted: true, fields: { url: 'https://x.io' } }), makeItem({ id: 'u', type: 'gone-type', fields: { a: '1' } })]);
  await page.evaluate(() => selectVaultItem('t'));
  await expect(pane(page)).toContainText('已移入废纸篓');
  await expect(pane(page).getByRole('button', { name: '还原' })).toBeVisible();
  await expect(pane(page).getByRole('button', { name: '彻底销毁' })).toBeVisible();
  await expect(pane(page).getByRole('button', { name: '跳转登录' })).toHaveCount(0);
  await page.evaluate(() => selectVaultItem('u'));
  await expect(pane(page).locator('[data-detail-section="header"]')).toContainText('自定义条目');
  await page.evaluate(() => { selectedItemId = 'missing'; renderDetailPane(); });
  expect(await page.evaluate(() => selectedItemId)).toBe(null);
  await expect(pane(page)).toContainText('常用密码与凭据类型');
});

// Selections reuse the audit behind the detail bar and the vault's attachment total until an
// item changes: a change made through any path shows in the selected item's pane at once.
const SHARED = 'Shared-Secret-9x!Q';
const CHANGE_PATHS = [
  ['restore from the trash', () => restoreVaultItem('gone'), 'reused'],
  ['duplicate', () => duplicateVaultItem('shown'), 'reused'],
  ['another item edited in place, then saved', async () => {
    vaultItems.find((i) => i.id === 'other').fields.password = 'Shared-Secret-9x!Q';
    await persistVaultItemsToExeDir();
  }, 'reused'],
  ['import', async () => {
    await processImportText('in.csv', 'name,url,username,password\nNew,https://new.example,n,Shared-Secret-9x!Q\n');
    await executeCsvImport();
  }, 'reused'],
  ['the shown item edited in place, nothing told', () => { vaultItems.find((i) => i.id === 'shown').fields.url = 'http://plain.example'; }, 'http'],
];

test('the detail bar follows an item change through each path at once', async ({ page }) => {
  const items = [
    makeItem({ id: 'shown', title: 'Shown', totpDisabled: true, fields: { url: 'https://shown.example', username: 's', password: SHARED } }),
    makeItem({ id: 'other', title: 'Other', totpDisabled: true, fields: { url: 'https://other.example', username: 'o', password: 'Other-Secret-7y!Z' } }),
    makeItem({ id: 'gone', title: 'Gone', isDeleted: true, totpDisabled: true, fields: { username: 'g', password: SHARED } }),
  ];
  const findings = () => page.evaluate(() => {
    selectVaultItem('other');
    selectVaultItem('shown');
    return [...document.querySelectorAll('#watchtower-detail-bar [data-finding-type]')].map((e) => e.dataset.findingType);
  });
  for (const [name, run, finding] of CHANGE_PATHS) {
    await openWorkspace(page, items);
    expect(await findings(), name).toEqual([]);
    await page.evaluate(run);
    expect(await findings(), name).toContain(finding);
  }
});

test('the vault attachment total in the pane follows an attachment added to another item', async ({ page }) => {
  await openWorkspace(page, [makeItem({ id: 'a', title: 'A' }), makeItem({ id: 'b', title: 'B' })]);
  const used = () => page.evaluate(() => {
    selectVaultItem('a');
    return document.querySelector('#vaultDetailPane .ql-attachments-card').textContent.match(/全库已用 (\S+ \S+)/)[1];
  });
  expect(await used()).toBe('0 B');
  await page.evaluate(() => addDesktopAttachments('b', [new File(['hello'], 'note.txt', { type: 'text/plain' })]));
  expect(await used()).toBe('5 B');
});
