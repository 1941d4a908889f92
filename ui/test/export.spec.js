import { test, expect } from '../../tests/support/page-test.js';
import { recordToasts, lastRecordedToast } from '../../tests/support/toasts.js';
import fs from 'node:fs';
import { APP_VERSION } from '../../tests/support/version.js';

const MASTER = 'Master-pass-2024';
const ITEMS = [
  { id: 'it1', type: 'login', title: 'Git "Hub"', vault: 'personal', isFavorite: true, updatedAt: '2024-05-01 10:00',
    fields: { username: 'octo', password: 'p,1', url: 'https://github.com' }, notes: 'line1\nline2\r\n\r\nline3', tags: [], customFields: [] },
  { id: 'it2', type: 'server', title: 'Box', vault: 'ops', isFavorite: false, isDeleted: true, updatedAt: '2024-05-02 11:00',
    fields: { host: '10.0.0.1', user: 'root', password: '', private_key: 'KEY' }, notes: '', tags: [], customFields: [] },
  { id: 'it3', type: 'mystery', title: 'X', vault: '', updatedAt: '2024-05-03 12:00', fields: {}, notes: '', tags: [], customFields: [] },
];

async function openUnlocked(page, items = ITEMS) {
  await recordToasts(page);
  await page.goto('/index.html');
  await page.waitForFunction(() => document.documentElement.dataset.bootDone === '1');
  await page.evaluate(({ items, master }) => {
    window.__toasts = [];
    vaultItems = items;
    desktopVaultUnlocked = true;
    desktopMasterPass = master;
    hideDesktopGate?.();
  }, { items, master: MASTER });
}

async function download(page, trigger) {
  const [d] = await Promise.all([page.waitForEvent('download'), trigger()]);
  return { name: d.suggestedFilename(), bytes: fs.readFileSync(await d.path()) };
}

async function answerPrompt(page, text) {
  await expect(page.locator('#appPromptModal')).toBeVisible();
  await page.fill('#appPromptInput', text);
  await page.click('#appPromptOkBtn');
}

test('CSV export: exact bytes with BOM, CR LF, quoting, joined notes and no final line break', async ({ page }) => {
  await openUnlocked(page);
  await page.evaluate(() => openVaultExportModal());
  const { name, bytes } = await download(page, () => page.click('[data-action="exportVaultCsv"]'));
  expect(name).toMatch(/^Quillet_export_\d{8}_\d{4}\.csv$/);
  const want = '\ufeff' + [
    '"ID","标题","类型","归属分类","用户名/账号","密码/机密","网址/主机","星标","修改时间","备注"',
    '"it1","Git ""Hub""","登录信息","私人","octo","p,1","https://github.com","是","2024-05-01 10:00","line1 line2 line3"',
    '"it2","Box","服务器","研发运维","root","KEY","10.0.0.1","否","2024-05-02 11:00",""',
    '"it3","X","mystery","未归类","","","","否","2024-05-03 12:00",""',
  ].join('\r\n');
  expect(bytes.subarray(0, 3)).toEqual(Buffer.from([0xef, 0xbb, 0xbf]));
  expect(bytes.toString('utf8')).toBe(want);
  await expect(page.locator('#appNoticeBody')).toContainText('已触发浏览器下载保存');
  await expect(page.locator('#appNoticeDetails')).toContainText('CSV 备份文件');
});

test('JSON export: every item (trashed too), spaces twice, presets, indented by two spaces', async ({ page }) => {
  await openUnlocked(page);
  await page.evaluate(() => { identityPresets = { emails: [{ id: 'e1', value: 'a@b.example', label: '', isDefault: true, updatedAt: '' }], phones: [], usernames: [] }; });
  const { name, bytes } = await download(page, () => page.evaluate(() => exportVaultData('json')));
  expect(name).toMatch(/^Quillet_backup_\d{8}_\d{4}\.json$/);
  const text = bytes.toString('utf8');
  const data = JSON.parse(text);
  expect(text).toBe(JSON.stringify(data, null, 2));
  expect(Object.keys(data)).toEqual(['client', 'version', 'exportedAt', 'totalItems', 'vaults', 'spaces', 'customItemTypes', 'identityPresets', 'items']);
  expect([data.client, data.version, data.totalItems]).toEqual(['Quillet Tessik Vault', APP_VERSION, 3]);
  expect(data.items).toEqual(ITEMS);
  expect(data.spaces).toEqual(data.vaults);
  expect(data.identityPresets.emails[0].value).toBe('a@b.example');
});

test('encrypted backup: short pass phrases refused, backup imports into a fresh vault with what it carries', async ({ page }) => {
  await openUnlocked(page);
  for (const weak of ['abc', '      ']) {
    await page.evaluate(() => { exportEncryptedQlvault(); });
    await answerPrompt(page, weak);
    await expect.poll(() => lastRecordedToast(page)).toBe('⚠️ 加密口令长度至少需要 6 位字符');
  }
  await page.evaluate(() => {
    customVaults = [...customVaults, { id: 'sp_custom_ab12', name: '旅行', icon: 'plane', color: 'blue', isDefault: false }];
    vaultItems = [...vaultItems.map((i) => (i.id === 'it1' ? { ...i, vault: 'sp_custom_ab12' } : i)), { id: 'it4', type: 'login', title: 'Empty note', vault: 'personal', fields: { username: 'z' }, notes: '' }];
    identityPresets = { emails: [{ id: 'e1', value: 'kit@mail.example', label: '工作', isDefault: true, updatedAt: '2024-01-01 00:00' }], phones: [], usernames: [] };
  });
  const exportDone = download(page, () => page.evaluate(() => { exportEncryptedQlvault(); }));
  await answerPrompt(page, 'backup-pass-9');
  const { name, bytes } = await exportDone;
  expect(name).toMatch(/^Quillet_encrypted_\d{8}_\d{4}\.qlvault$/);
  const envelope = JSON.parse(bytes.toString('utf8'));
  expect(bytes.toString('utf8')).toBe(JSON.stringify(envelope, null, 2));
  expect(envelope.iterations).toBe(600000);
  await expect(page.locator('#appNoticeBody')).toContainText('您的全部 4 条敏感凭据');

  // A fresh vault in a new page: nothing stored, only the backup file.
  await page.evaluate(() => localStorage.clear());
  await openUnlocked(page, []);
  await page.evaluate(() => { customVaults = customVaults.filter((s) => s.id !== 'sp_custom_ab12'); identityPresets = { emails: [], phones: [], usernames: [] }; openImportModal(); });
  await page.setInputFiles('#importFileInput', { name, mimeType: 'application/octet-stream', buffer: bytes });
  await answerPrompt(page, 'backup-pass-9');
  await expect(page.locator('#importReviewBadge')).toHaveText('共解析 4 条 (有效待导入 4 条)');
  await page.click('#importConfirmBtn');
  await expect(page.locator('#appNoticeBody')).toContainText('成功导入 4 个密码凭据条目');
  const got = await page.evaluate(() => ({
    items: vaultItems.map((i) => ({ id: i.id, type: i.type, vault: i.vault, isDeleted: i.isDeleted, notes: i.notes, fields: i.fields })),
    spaces: customVaults.map((s) => [s.id, s.name]),
    emails: identityPresets.emails.map((e) => e.value),
    stored: !!localStorage.getItem('tarnwick_vault_envelope'),
  }));
  const byId = Object.fromEntries(got.items.map((i) => [i.id, i]));
  expect(Object.keys(byId).sort()).toEqual(['it1', 'it2', 'it3', 'it4']);
  expect(byId.it2.isDeleted).toBe(true);
  expect(byId.it3.type).toBe('login');
  // A restore keeps the records as they were saved: an empty note stays empty.
  expect(byId.it4.notes).toBe('');
  expect(byId.it1.notes).toBe('line1\nline2\r\n\r\nline3');
  expect(byId.it1.fields).toMatchObject({ username: 'octo', password: 'p,1', url: 'https://github.com' });
  // The backup's own spaces come with it, under their own names.
  expect(got.spaces).toContainEqual(['sp_custom_ab12', '旅行']);
  expect(got.emails).toContain('kit@mail.example');
  expect(got.stored).toBe(true);
});

test('emergency kit: downloaded page with the fixed sections, a fresh fingerprint each time and no secrets', async ({ page }) => {
  await openUnlocked(page);
  const kits = [];
  for (let i = 0; i < 2; i++) {
    const { name, bytes } = await download(page, () => page.evaluate(() => { exportEmergencyKitHtml(); }));
    expect(name).toMatch(/^Quillet_Emergency_Kit_\d{8}\.html$/);
    kits.push(bytes.toString('utf8'));
  }
  const fp = (html) => html.match(/class="fp">([0-9A-F]{4}(?:-[0-9A-F]{4}){5})</)[1];
  expect(fp(kits[0])).not.toBe(fp(kits[1]));
  const html = kits[0];
  const order = ['<title>Tessik密码本 Quillet — 紧急恢复卡 (Emergency Kit)</title>', '🪨 Tessik密码本 Quillet 紧急恢复卡',
    `Quillet Commercial Zero-Knowledge Emergency Recovery Kit · v${APP_VERSION}`, 'CONFIDENTIAL · 绝密档案',
    '保险库唯一安全指纹 (Vault Recovery Fingerprint)', '统计快照 (', '保管库数量：4 个', '加密凭据总数：3 条', '仓库地址：',
    '手写主口令 / 解密密钥记录区（请打印后手写，切勿在联网电脑明文保存）', '离线 .qlvault 备份包存放位置（如加密 U 盘 / 家庭 NAS 路径）'];
  let at = -1;
  for (const piece of order) {
    const next = html.indexOf(piece);
    expect(next, piece).toBeGreaterThan(at);
    at = next;
  }
  for (const secret of [MASTER, 'p,1', 'octo', 'KEY']) expect(html).not.toContain(secret);
  expect(await lastRecordedToast(page)).toBe('🖨️ 紧急恢复卡 (Emergency Kit) 已生成并下载，可直接打印保管！');
});

test('save now: failure shows only the failure toast; success shows the notice', async ({ page }) => {
  await openUnlocked(page);
  await page.evaluate(() => { desktopVaultUnlocked = false; });
  await page.evaluate(() => saveToDefaultDirNow());
  expect(await lastRecordedToast(page)).toContain('保险库保存失败');
  await expect(page.locator('#appNoticeModal')).toBeHidden();
  await page.evaluate(() => { desktopVaultUnlocked = true; });
  await page.evaluate(() => saveToDefaultDirNow());
  await expect(page.locator('#appNoticeBody')).toContainText('保险库已用主口令加密并保存。数据文件里只有密文。');
  await expect(page.locator('#appNoticeDetails')).toContainText('3 个条目（PBKDF2 60 万次 + AES-256-GCM）');
});

test('CSV export: a value a spreadsheet would run as a formula starts with an apostrophe', async ({ page }) => {
  const cells = ['=HYPERLINK("https://evil.example","x")', '+1 555 0100', '-pw-1', '@SUM(A1)', 'safe=1', ' =spaced', "'quoted"];
  await openUnlocked(page, cells.map((v, i) => ({
    id: `f${i}`, type: 'login', title: v, vault: 'personal', updatedAt: '2024-05-01 10:00',
    fields: { username: v, password: v, url: v }, notes: v, tags: [], customFields: [],
  })));
  const { bytes } = await download(page, () => page.evaluate(() => exportVaultData('csv')));
  const rows = bytes.toString('utf8').slice(1).split('\r\n').slice(1);
  const quoted = (v) => `"${v.replace(/"/g, '""')}"`;
  cells.forEach((v, i) => {
    const shown = /^[=+\-@]/.test(v) ? `'${v}` : v;
    const want = [`f${i}`, shown, '登录信息', '私人', shown, shown, shown, '否', '2024-05-01 10:00', shown].map(quoted).join(',');
    expect(rows[i], v).toBe(want);
  });
});

// In the desktop shell the host writes each export into its exports folder, and that is the one
// copy: the web view does not download it again. Only a failed host write falls back to the
// download. The page runs with a stand-in shell object.
test('desktop shell: each export is written once, by the host, or downloaded when the host write fails', async ({ page }) => {
  await page.addInitScript(() => {
    window.__exportWrites = [];
    window.__failExportWrite = false;
    window.__QUILLET_SHELL__ = {
      async invoke(cmd, args) {
        if (cmd === 'get_local_storage_info') return { data_dir: '/data', vault_file_path: '/data/vault_items.json', exe_instance_id: 'copy-1' };
        if (cmd === 'save_vault_export_file') {
          if (window.__failExportWrite) throw new Error('导出文件写入失败: No space left on device');
          window.__exportWrites.push(args.filename);
          return `/data/exports/${args.filename}`;
        }
        if (cmd === 'save_local_vault_json') return '/data/vault_items.json';
        return null;
      },
      listen() { return () => {}; },
    };
  });
  await openUnlocked(page);
  const downloads = [];
  page.on('download', (d) => downloads.push(d.suggestedFilename()));
  for (const fmt of ['csv', 'json']) {
    const r = await page.evaluate((f) => exportVaultData(f).then(({ filename, written }) => ({ filename, written })), fmt);
    expect(r.written).toBe(`/data/exports/${r.filename}`);
    await expect(page.locator('#appNoticeBody')).toHaveText('数据已安全导出并落盘至当前 EXE 的导出目录。');
    await expect(page.locator('#appNoticeDetails')).toContainText(r.written);
  }
  const sealed = page.evaluate(() => exportEncryptedQlvault());
  await answerPrompt(page, 'backup-pass-9');
  const { filename: sealedName } = await sealed;
  await expect(page.locator('#appNoticeDetails')).toContainText(`/data/exports/${sealedName}`);
  // Downloads arrive in order: once the kit's is here, any earlier one would be too.
  await download(page, () => page.evaluate(() => { exportEmergencyKitHtml(); }));
  expect(downloads).toEqual([expect.stringMatching(/^Quillet_Emergency_Kit_\d{8}\.html$/)]);
  expect(await page.evaluate(() => window.__exportWrites.length)).toBe(3);

  await page.evaluate(() => { window.__failExportWrite = true; });
  const { name } = await download(page, () => page.evaluate(() => exportVaultData('csv')));
  expect(name).toMatch(/^Quillet_export_\d{8}_\d{4}\.csv$/);
  await expect(page.locator('#appNoticeBody')).toContainText('已触发浏览器下载保存');
});
