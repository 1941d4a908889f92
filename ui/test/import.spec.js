import { test, expect } from '../../tests/support/page-test.js';
import { recordToasts, lastRecordedToast } from '../../tests/support/toasts.js';
import { encryptEnvelope } from '../../tests/support/envelope.js';

const EXISTING = [
  { id: 'ex1', type: 'login', title: 'Mail', vault: 'personal', updatedAt: '2024-01-01 00:00',
    fields: { username: 'me@mail.example', password: 'old-pass', url: 'https://www.mail.example' }, notes: '' },
  { id: 'ex2', type: 'login', title: 'Shop', vault: 'personal', updatedAt: '2024-01-01 00:00',
    fields: { username: 'buyer', password: 'same-pass', url: 'https://shop.example' }, notes: '' },
];

// Chrome's header, CR LF, a BOM, quoted cells with a comma, a doubled quote and a line
// break, and no line break after the last row.
const CSV = '\ufeffname,url,username,password,note\r\n'
  + 'Mail,https://mail.example/login,me@mail.example,new-pass,\r\n'
  + 'Shop,https://shop.example,buyer,same-pass,\r\n'
  + '"Bank, Ltd",https://bank.example,"saver","pa""ss","line a\r\nline b"';

async function openUnlocked(page, items = EXISTING) {
  await recordToasts(page);
  await page.goto('/index.html');
  await page.waitForFunction(() => document.documentElement.dataset.bootDone === '1');
  await page.evaluate((items) => {
    window.__toasts = [];
    vaultItems = structuredClone(items);
    desktopVaultUnlocked = true;
    desktopMasterPass = 'Master-pass-2024';
    hideDesktopGate?.();
    openImportModal();
  }, items);
}

const rowsOf = (page) => page.$$eval('#importReviewBody tr', (trs) => trs.map((tr) => {
  const box = tr.querySelector('input');
  return { text: tr.innerText.replace(/\s+/g, ' ').trim(), checked: box.checked, disabled: box.disabled };
}));

test('CSV import: review with duplicates and conflicts, confirm, and a second import adds nothing', async ({ page }) => {
  await openUnlocked(page);
  const file = { name: 'Chrome 密码.csv', mimeType: 'text/csv', buffer: Buffer.from(CSV, 'utf8') };
  await page.setInputFiles('#importFileInput', file);
  await expect(page.locator('#importReviewBadge')).toHaveText('共解析 3 条 (有效待导入 2 条)');
  expect(await lastRecordedToast(page)).toBe('识别为：Chrome / Edge 浏览器');
  let rows = await rowsOf(page);
  expect(rows.map((r) => [r.checked, r.disabled])).toEqual([[true, false], [false, true], [true, false]]);
  expect(rows[0].text).toContain('⚠ 导入时发现已有同一账号但密码不同，请确认哪个是最新的。');
  expect(rows[1].text).toContain('库内已存在');
  expect(rows[2].text).toContain('Bank, Ltd');
  expect(rows[2].text).toContain('••••••••');
  await expect(page.locator('#importConfirmBtn')).toHaveText('确认导入 (2 项)');

  // Skipping off makes the duplicate selectable; on again deselects it and reselects the rest.
  await page.uncheck('#importSkipDup');
  await page.check('#importReviewBody tr:nth-child(2) input');
  await page.uncheck('#importReviewBody tr:nth-child(1) input');
  await expect(page.locator('#importConfirmBtn')).toHaveText('确认导入 (2 项)');
  await page.check('#importSkipDup');
  rows = await rowsOf(page);
  expect(rows.map((r) => [r.checked, r.disabled])).toEqual([[true, false], [false, true], [true, false]]);
  await page.uncheck('#importSelectAll');
  await expect(page.locator('#importConfirmBtn')).toBeDisabled();
  await page.check('#importSelectAll');
  await page.check('#importRevealPw');
  await expect(page.locator('#importReviewBody tr:nth-child(3)')).toContainText('pa"ss');

  await page.click('#importConfirmBtn');
  await expect(page.locator('#appNoticeBody')).toContainText('成功导入 2 个密码凭据条目');
  const added = await page.evaluate(() => vaultItems.slice(0, 2).map((i) => ({ id: i.id, type: i.type, title: i.title, vault: i.vault, fields: i.fields, notes: i.notes })));
  expect(added[1].notes).toBe('⚠ 导入时发现已有同一账号但密码不同，请确认哪个是最新的。');
  expect(added[1].fields).toEqual({ url: 'https://mail.example/login', username: 'me@mail.example', password: 'new-pass', totp: '' });
  expect(added[0]).toMatchObject({ type: 'login', title: 'Bank, Ltd', vault: 'personal', notes: 'line a\r\nline b' });
  expect(added[0].fields.password).toBe('pa"ss');
  for (const a of added) expect(a.id).toMatch(/^item-imp-\d+-\d$/);
  expect(await page.evaluate(() => !!localStorage.getItem('tarnwick_vault_envelope'))).toBe(true);

  await page.evaluate(() => { closeAppNoticeModal?.(); openImportModal(); });
  await page.setInputFiles('#importFileInput', file);
  await expect(page.locator('#importReviewBadge')).toHaveText('共解析 3 条 (有效待导入 0 条)');
  await expect(page.locator('#importConfirmBtn')).toBeDisabled();
  await expect(page.locator('#importConfirmBtn')).toHaveText('确认导入 (0 项)');
});

test('CSV problems end in the reminder notice and change nothing', async ({ page }) => {
  await openUnlocked(page);
  const cases = [
    ['colour,size\r\nred,1', '认不出这个表格：第一行需要有「网址 / 用户名 / 密码」等列名'],
    ['url,username,password', '表格里没有数据'],
    ['title,url,username,password\nOnly,https://a.example,,', '未在 CSV 文件中解析到有效的账号或密码数据！'],
  ];
  for (const [text, message] of cases) {
    await page.evaluate(() => openImportModal());
    await page.setInputFiles('#importFileInput', { name: 'x.csv', mimeType: 'text/csv', buffer: Buffer.from(text) });
    await expect(page.locator('#appNoticeBody')).toHaveText(message);
    await page.click('#appNoticeCloseBtn');
  }
  expect(await page.evaluate(() => vaultItems.length)).toBe(2);
});

test('backup without iterations written at 200 000 decrypts on the second try; what the import carries', async ({ page }) => {
  await openUnlocked(page);
  const backup = {
    format: 'quillet-vault', version: 1, updatedAt: '2024-06-01T00:00:00.000Z', identityPresets: [], extras: {},
    items: [
      { id: 'ex1', category: 'web', title: 'Same id', username: 'other', password: 'x', url: '', notes: '', updatedAt: '2024-06-01T00:00:00.000Z' },
      { id: 'gone', tombstone: true, updatedAt: '2024-06-01T00:00:00.000Z' },
      { id: 'bw1', type: 1, name: 'Bitwarden entry', notes: 'n', fields: [{ name: 'PIN', value: '1' }],
        login: { uris: [{ uri: 'https://bw.example' }], username: 'bwuser', password: 'bwpass', totp: 'JBSWY3DP' } },
      { id: 'web1', category: 'web', title: '', username: 'u1', password: 'p1', url: 'https://www.flat.example/x', totpKey: '', notes: '', updatedAt: '2024-06-01T00:00:00.000Z', isDeleted: true },
    ],
  };
  const env = encryptEnvelope(backup, 'old-backup-pass', { iterations: 200000, stateIterations: false });
  await page.setInputFiles('#importFileInput', { name: 'old.qlvault', mimeType: 'application/octet-stream', buffer: Buffer.from(JSON.stringify(env)) });
  await expect(page.locator('#appPromptModal')).toBeVisible();
  await page.fill('#appPromptInput', 'old-backup-pass');
  await page.click('#appPromptOkBtn');
  // Two key derivations (600 000, then 200 000): seconds on a loaded machine, more than the
  // default wait.
  await expect(page.locator('#importReviewBadge')).toHaveText('共解析 3 条 (有效待导入 2 条)', { timeout: 20000 });
  const rows = await rowsOf(page);
  expect(rows[0].text).toContain('库内已存在');
  expect(rows[2].text).toContain('flat.example');
  await page.uncheck('#importSkipDup');
  await page.check('#importReviewBody tr:nth-child(1) input');
  await page.click('#importConfirmBtn');
  await expect(page.locator('#appNoticeBody')).toContainText('成功导入 3 个密码凭据条目');
  const got = await page.evaluate(() => Object.fromEntries(vaultItems.map((i) => [i.title, { id: i.id, type: i.type, isDeleted: !!i.isDeleted, fields: i.fields }])));
  expect(got['Same id'].id).toMatch(/^item-imp-\d+-0$/);
  expect(got['Bitwarden entry']).toMatchObject({ id: 'bw1', type: 'login', fields: { url: 'https://bw.example', username: 'bwuser', password: 'bwpass', totp: 'JBSWY3DP' } });
  expect(got['flat.example']).toMatchObject({ id: 'web1', type: 'login', isDeleted: true });
  expect(Object.keys(got)).not.toContain('gone');
});

test('a wrong backup pass phrase fails cleanly; a presets-only backup opens the identities view', async ({ page }) => {
  await openUnlocked(page);
  const env = encryptEnvelope({ items: [{ id: 'a', title: 'A', password: 'p' }] }, 'right-pass', { iterations: 100000, stateIterations: false });
  await page.setInputFiles('#importFileInput', { name: 'b.qlvault', mimeType: 'application/octet-stream', buffer: Buffer.from(JSON.stringify(env)) });
  await page.fill('#appPromptInput', 'wrong-pass');
  await page.click('#appPromptOkBtn');
  await expect(page.locator('#appNoticeBody')).toHaveText('解析或解密备份文件失败，请确认文件格式或传输主口令是否正确！');
  await page.click('#appNoticeCloseBtn');

  const presets = { identityPresets: [
    { id: 'idp_email_1', type: 'email', value: 'new@mail.example', label: '', isDefault: false, updatedAt: '2024-01-01T00:00:00.000Z' },
    { id: 'idp_phone_1', tombstone: true, updatedAt: '2024-01-01T00:00:00.000Z' },
  ], items: [] };
  await page.setInputFiles('#importFileInput', { name: 'presets.json', mimeType: 'application/json', buffer: Buffer.from(JSON.stringify(presets)) });
  await expect.poll(() => lastRecordedToast(page)).toBe('✅ 已成功同步导入常用注册身份预设库！');
  expect(await page.evaluate(() => [currentAppMode, identityPresets.emails.map((e) => e.value), vaultItems.length]))
    .toEqual(['identities', ['new@mail.example'], 2]);
  await expect(page.locator('#importModal')).toBeHidden();
});

test('after a wrong backup pass phrase the same file can be chosen again and asks again', async ({ page }) => {
  await openUnlocked(page);
  const env = encryptEnvelope({ items: [{ id: 'a', title: 'Again', password: 'p' }] }, 'right-pass', { iterations: 100000, stateIterations: false });
  const file = { name: 'b.qlvault', mimeType: 'application/octet-stream', buffer: Buffer.from(JSON.stringify(env)) };
  await page.setInputFiles('#importFileInput', file);
  await page.fill('#appPromptInput', 'wrong-pass');
  await page.click('#appPromptOkBtn');
  await expect(page.locator('#appNoticeBody')).toHaveText('解析或解密备份文件失败，请确认文件格式或传输主口令是否正确！');
  await page.click('#appNoticeCloseBtn');
  // A file picker reports a choice only when it changes the input's value: it must be empty again.
  expect(await page.inputValue('#importFileInput')).toBe('');
  await page.setInputFiles('#importFileInput', file);
  await expect(page.locator('#appPromptModal')).toBeVisible();
  await page.fill('#appPromptInput', 'right-pass');
  await page.click('#appPromptOkBtn');
  await expect(page.locator('#importReviewBadge')).toHaveText('共解析 1 条 (有效待导入 1 条)');
  expect(await page.inputValue('#importFileInput')).toBe('');
});

test('a large file shows its first rows at once and draws the rest while scrolling; counts cover every row', async ({ page }) => {
  await openUnlocked(page, []);
  const lines = ['url,username,password'];
  for (let i = 0; i < 450; i++) lines.push(`https://s${i}.example.com,user${i},pw${i}`);
  await page.setInputFiles('#importFileInput', { name: 'big.csv', mimeType: 'text/csv', buffer: Buffer.from(lines.join('\n')) });
  await expect(page.locator('#importReviewBadge')).toHaveText('共解析 450 条 (有效待导入 450 条)');
  await expect(page.locator('#importConfirmBtn')).toHaveText('确认导入 (450 项)');
  const drawn = () => page.locator('#importReviewBody tr[data-import-row]').count();
  expect(await drawn()).toBe(200);
  for (let i = 0; i < 10 && (await drawn()) < 450; i++) {
    // The row goes once the last rows are drawn, possibly between the count and the scroll.
    await page.locator('#importReviewBody tr[data-import-more]').scrollIntoViewIfNeeded({ timeout: 2000 }).catch(() => {});
    await page.waitForTimeout(100);
  }
  expect(await drawn()).toBe(450);
  await expect(page.locator('#importReviewBody tr[data-import-more]')).toHaveCount(0);
  await page.uncheck('#importSelectAll');
  await expect(page.locator('#importConfirmBtn')).toHaveText('确认导入 (0 项)');
  expect(await drawn()).toBe(450);
});
