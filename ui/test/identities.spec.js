import { test, expect } from '../../tests/support/page-test.js';
import { recordToasts } from '../../tests/support/toasts.js';

async function openUnlocked(page, items = []) {
  await recordToasts(page);
  await page.goto('/index.html');
  await page.waitForFunction(() => document.documentElement.dataset.bootDone === '1');
  await page.evaluate((items) => {
    window.__toasts = [];
    vaultItems = structuredClone(items);
    identityPresets = { emails: [], phones: [], usernames: [] };
    desktopVaultUnlocked = true;
    desktopMasterPass = 'Master-pass-2024';
    hideDesktopGate?.();
  }, items);
}

const presetValues = (page) => page.evaluate(() => ({
  emails: identityPresets.emails.map((e) => e.value),
  phones: identityPresets.phones.map((e) => e.value),
  usernames: identityPresets.usernames.map((e) => e.value),
}));

// 3 000 rows of distinct accounts, among them a few that recur: the work address on 40 rows,
// a phone on 30, the shared name "ops" on 20 and six more addresses on fewer rows each.
function bigCsv() {
  const rows = ['name,url,username,password'];
  const recurring = [
    ...Array(40).fill('work@corp.example'), ...Array(30).fill('13800138000'), ...Array(20).fill('ops'),
    ...['a', 'b', 'c', 'd', 'e', 'f'].flatMap((c, i) => Array(10 - i).fill(`${c}@mail.example`)),
  ];
  for (let i = 0; i < 3000; i++) {
    const user = i < recurring.length ? recurring[i] : `user${i}@site${i}.example`;
    rows.push(`Site ${i},https://site${i}.example,${user},pw-${i}`);
  }
  return rows.join('\n');
}

test('a 3 000-row import collects only the most used identities, and only once confirmed', async ({ page }) => {
  await openUnlocked(page);
  await page.evaluate(() => openImportModal());
  await page.setInputFiles('#importFileInput', { name: 'big.csv', mimeType: 'text/csv', buffer: Buffer.from(bigCsv()) });
  await expect(page.locator('#importConfirmBtn')).toHaveText('确认导入 (3000 项)');
  // Under review nothing has been collected.
  expect(await presetValues(page)).toEqual({ emails: [], phones: [], usernames: [] });

  await page.click('#importConfirmBtn');
  await expect(page.locator('#appNoticeBody')).toContainText('成功导入 3000 个密码凭据条目');
  const got = await presetValues(page);
  // Per kind the five values found on the most rows, the most used first.
  expect(got.emails).toEqual(['work@corp.example', 'a@mail.example', 'b@mail.example', 'c@mail.example', 'd@mail.example']);
  expect(got.phones).toEqual(['13800138000']);
  expect(got.usernames).toEqual(['ops']);
  await expect(page.locator('#appNoticeBody')).toContainText('并自动提取归类了 7 项常用邮箱/手机号/账号');

  // The same items scanned again (a sync, the harvest) add nothing.
  await page.click('#appNoticeCloseBtn');
  await page.evaluate(() => manualHarvestDesktopIdentities());
  expect(await page.evaluate(() => window.__toasts.at(-1))).toBe('✅ 已扫描全部已存密码，所有邮箱/手机号/账号均已在常用身份库中');
  expect(await presetValues(page)).toEqual(got);
});

test('a first sync of 2 000 distinct logins adds a handful, and an item saved alone is collected whole', async ({ page }) => {
  const items = Array.from({ length: 2000 }, (_, i) => ({
    id: `it${i}`, type: 'login', title: `Login ${i}`, vault: 'personal', updatedAt: '2024-01-01 00:00',
    fields: { username: `person${i}@host${i}.example`, password: 'x', url: `https://h${i}.example` },
  }));
  await openUnlocked(page);
  // The sync's absorption step over the vault as a sync leaves it.
  const added = await page.evaluate((list) => { vaultItems = list; return absorbDesktopCloudAndItemIdentities(); }, items);
  expect(added).toBe(5);
  expect((await presetValues(page)).emails).toHaveLength(5);
  const one = await page.evaluate(() => autoAbsorbDesktopIdentities({ id: 'n', type: 'login', title: 'New', vault: 'personal',
    fields: { username: 'new@one.example', phone: '13900139000', password: 'p' } }, { silent: true }).added);
  expect(one).toBe(2);
});

test('clearing in bulk removes what the filters show, leaves tombstones, and asks first', async ({ page }) => {
  await openUnlocked(page);
  await page.evaluate(async () => {
    identityPresets = normalizeDesktopIdentityPresets({
      emails: [{ value: 'keep@mail.example', label: '工作办公' }, 'x1@mail.example', 'x2@mail.example'],
      phones: ['13800138000'], usernames: [{ value: 'admin', label: '服务器' }],
    });
    setAppMode('identities');
  });
  await page.click('[data-action="identity-filter-attr"][data-value="unlabeled"]');
  await expect(page.locator('#identity-clear-shown')).toHaveText('清空筛选结果');
  await page.click('#identity-clear-shown');
  await expect(page.locator('#appConfirmBody')).toHaveText('确定移除当前筛选出的 3 项常用身份吗？其余条目保持不变。');
  await page.click('#appConfirmCancelBtn');
  expect((await presetValues(page)).emails).toHaveLength(3);

  await page.click('#identity-clear-shown');
  await page.click('#appConfirmOkBtn');
  await expect.poll(() => presetValues(page)).toEqual({ emails: ['keep@mail.example'], phones: [], usernames: ['admin'] });
  await expect.poll(() => page.evaluate(() => window.__toasts.at(-1))).toBe('🗑️ 已移除 3 项常用身份');
  const stones = await page.evaluate(() => desktopPresetTombstones.map((t) => t.id));
  expect(stones).toHaveLength(3);
  // The remaining e-mail is the default of its list.
  expect(await page.evaluate(() => identityPresets.emails[0].isDefault)).toBe(true);

  await page.click('[data-action="identity-reset-filters"]');
  await expect(page.locator('#identity-clear-shown')).toHaveText('全部清空');
  await page.click('#identity-clear-shown');
  await page.click('#appConfirmOkBtn');
  await expect.poll(() => page.evaluate(() => getDesktopIdentityPresetsTotal())).toBe(0);
  await expect(page.locator('#identity-clear-shown')).toHaveCount(0);
});
