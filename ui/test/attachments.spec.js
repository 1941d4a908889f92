import { test, expect } from '../../tests/support/page-test.js';
import { testNow } from '../../tests/support/test-clock.js';
import { lastRecordedToast } from '../../tests/support/toasts.js';
import { openUnlockedVault } from './page-helpers.js';
import crypto from 'node:crypto';
import fs from 'node:fs';

const KiB = 1024;
const ITEM = { id: 'doc1', type: 'login', title: 'Passport scan', vault: 'personal', updatedAt: '2024-01-01 00:00', fields: {}, notes: '' };

async function openWithCard(page, items = [ITEM]) {
  await openUnlockedVault(page, items, { masterPass: 'Master-pass-2024' });
  await page.evaluate(() => {
    // The card as the detail pane shows it, redrawn whenever the pane is.
    const host = document.createElement('div');
    host.id = 'attTestHost';
    host.style.cssText = 'position:fixed;top:60px;left:20px;width:480px;z-index:45;background:#fff';
    document.body.appendChild(host);
    const draw = () => { host.innerHTML = renderDesktopAttachmentsCard(vaultItems.find((i) => i.id === 'doc1')); };
    new MutationObserver(draw).observe(document.getElementById('vaultDetailPane'), { childList: true });
    draw();
  });
}

const file = (name, size, mimeType = 'application/octet-stream', seed = 1) => ({
  name, mimeType, buffer: Buffer.alloc(size, seed),
});

test('three 900 KiB files on an empty vault: two added, the third refused with the total message', async ({ page }) => {
  await openWithCard(page);
  await expect(page.locator('#attTestHost')).toContainText('把证件照、密钥文件、恢复码等拖到这里，或点「添加附件」。单个不超过 1.0 MB，和密码一起加密保存、一起同步。');
  await expect(page.locator('#attTestHost')).toContainText('全库已用 0 B / 2.0 MB');
  await page.setInputFiles('#attTestHost input[type=file]', [file('a.bin', 900 * KiB), file('b.bin', 900 * KiB, undefined, 2), file('c.bin', 900 * KiB, undefined, 3)]);
  await expect.poll(() => lastRecordedToast(page)).toBe('📎 已加密保存 2 个附件');
  expect(await page.evaluate(() => window.__toasts)).toEqual([
    '「c.bin」没有添加：所有附件加起来不能超过 2.0 MB，现在已用 1.8 MB。附件会跟着保险箱一起同步，太大会拖慢每次同步',
    '📎 已加密保存 2 个附件',
  ]);
  await expect(page.locator('#attTestHost')).toContainText('附件 (2)');
  await expect(page.locator('#attTestHost')).toContainText('全库已用 1.8 MB / 2.0 MB');
  const names = await page.evaluate(() => vaultItems[0].attachments.map((a) => [a.name, a.size]));
  expect(names).toEqual([['a.bin', 900 * KiB], ['b.bin', 900 * KiB]]);
  // The save went through the encrypted save: the stored envelope holds no plain bytes.
  const stored = await page.evaluate(() => localStorage.getItem('tarnwick_vault_envelope'));
  expect(JSON.parse(stored).ciphertext.length).toBeGreaterThan(2 * 900 * KiB);
});

test('limits per file and trashed items: empty and oversized files refused; trash does not count and shows no card', async ({ page }) => {
  const trashed = { ...ITEM, id: 'old', isDeleted: true, attachments: [{ id: 'att_x', name: 'big', size: 2 * 1024 * KiB - 10, data: '' }] };
  await openWithCard(page, [ITEM, trashed]);
  expect(await page.evaluate(() => renderDesktopAttachmentsCard(vaultItems[1]))).toBe('');
  await page.setInputFiles('#attTestHost input[type=file]', [file('empty.txt', 0), file('huge.iso', 1024 * KiB + 1), file('ok.txt', 1024 * KiB)]);
  await expect.poll(() => lastRecordedToast(page)).toBe('📎 已加密保存 1 个附件');
  expect(await page.evaluate(() => window.__toasts.slice(0, 2))).toEqual([
    '「empty.txt」没有添加：文件是空的',
    '「huge.iso」没有添加：单个附件不能超过 1.0 MB（这个文件 1.1 MB）',
  ]);
});

test('image thumbnails, extension badges, save as download with the original bytes, delete after confirmation', async ({ page }) => {
  await openWithCard(page);
  const png = Buffer.from('89504e470d0a1a0a0000000d4948445200000001000000010806000000' + '1f15c4890000000d4944415478da63f8cfc0f01f0005000201' + 'a5f0bd6b0000000049454e44ae426082', 'hex');
  const key = crypto.randomBytes(3000);
  await page.setInputFiles('#attTestHost input[type=file]', [
    { name: 'face.PNG', mimeType: 'image/png', buffer: png },
    { name: 'id_ed25519.keyfile', mimeType: '', buffer: key },
    { name: 'README', mimeType: 'text/plain', buffer: Buffer.from('hi') },
  ]);
  await expect.poll(() => lastRecordedToast(page)).toBe('📎 已加密保存 3 个附件');
  const card = page.locator('#attTestHost');
  await expect(card.locator('img[src^="data:image/png;base64,"]')).toHaveCount(1);
  await expect(card).toContainText('KEYF');
  await expect(card).toContainText('文件');
  const today = new Date(testNow()).toISOString().slice(0, 10);
  await expect(card).toContainText(`2.9 KB · ${today}`);

  const [dl] = await Promise.all([page.waitForEvent('download'), card.locator('[data-attachment-id] >> nth=1').locator('text=保存到下载').click()]);
  expect(dl.suggestedFilename()).toBe('id_ed25519.keyfile');
  const saved = fs.readFileSync(await dl.path());
  expect(crypto.createHash('sha256').update(saved).digest('hex')).toBe(crypto.createHash('sha256').update(key).digest('hex'));
  const recorded = await page.evaluate(() => vaultItems[0].attachments[1].sha256);
  expect(recorded).toBe(crypto.createHash('sha256').update(key).digest('hex'));

  await card.locator('[data-attachment-id] >> nth=0').locator('text=删除').click();
  await expect(page.locator('#appConfirmTitle')).toContainText('删除附件');
  await expect(page.locator('#appConfirmSubtitle')).toHaveText('face.PNG');
  await page.click('#appConfirmCancelBtn');
  expect(await page.evaluate(() => vaultItems[0].attachments.length)).toBe(3);
  await card.locator('[data-attachment-id] >> nth=0').locator('text=删除').click();
  await page.click('#appConfirmOkBtn');
  await expect.poll(() => lastRecordedToast(page)).toBe('附件已删除');
  expect(await page.evaluate(() => vaultItems[0].attachments.map((a) => a.name))).toEqual(['id_ed25519.keyfile', 'README']);
});

test('the detail pane carries the card; a file added there is listed after the redraw', async ({ page }) => {
  await page.goto('/index.html');
  await page.waitForFunction(() => document.documentElement.dataset.bootDone === '1');
  await page.evaluate((item) => {
    vaultItems = [structuredClone(item)];
    desktopVaultUnlocked = true;
    desktopMasterPass = 'Master-pass-2024';
    hideDesktopGate?.();
    selectedItemId = item.id;
    renderDetailPane();
  }, ITEM);
  const pane = page.locator('#vaultDetailPane');
  await expect(pane.locator('[data-attachment-drop="doc1"]')).toBeVisible();
  await pane.locator('input[data-attachment-input]').setInputFiles({ name: 'codes.txt', mimeType: 'text/plain', buffer: Buffer.from('recovery-1\nrecovery-2\n') });
  await expect(pane.locator('[data-attachment-drop="doc1"]')).toContainText('附件 (1)');
  await expect(pane).toContainText('codes.txt');
  await expect(pane).toContainText('22 B');
});

// In the desktop shell an attachment can also be opened: the host is handed its name and bytes
// (it writes a private copy and starts the default program), and a lock asks the host to remove
// every such copy. The page runs with a stand-in shell object that records the calls.
test('desktop shell: an attachment opens through the host, a failure is told, and a lock clears the opened copies', async ({ page }) => {
  await page.addInitScript(() => {
    window.__hostCalls = [];
    window.__openFails = false;
    window.__QUILLET_SHELL__ = {
      async invoke(cmd, args) {
        if (cmd === 'get_local_storage_info') return { data_dir: '/data', vault_file_path: '/data/vault_items.json', exe_instance_id: 'copy-1' };
        if (cmd === 'open_attachment_file' || cmd === 'clear_opened_attachments') {
          window.__hostCalls.push([cmd, args || {}]);
          if (cmd === 'open_attachment_file' && window.__openFails) throw new Error('无法打开附件: 没有可以打开它的程序');
          return cmd === 'open_attachment_file' ? `/data/opened/att-1/${args.filename}` : null;
        }
        if (cmd === 'save_local_vault_json') return '/data/vault_items.json';
        return null;
      },
      listen() { return () => {}; },
    };
  });
  await openWithCard(page);
  await page.setInputFiles('#attTestHost input[type=file]', [file('scan.pdf', 3, 'application/pdf', 7)]);
  await expect.poll(() => lastRecordedToast(page)).toBe('📎 已加密保存 1 个附件');
  const open = page.locator('#attTestHost [data-action="openDesktopAttachment"]');
  await expect(open).toHaveText('打开');
  await open.click();
  await expect.poll(() => lastRecordedToast(page)).toBe('📂 已用默认程序打开「scan.pdf」（解密的副本在锁定或退出时删除）');
  expect(await page.evaluate(() => window.__hostCalls)).toEqual([
    ['open_attachment_file', { filename: 'scan.pdf', dataBase64: Buffer.from([7, 7, 7]).toString('base64') }],
  ]);
  await page.evaluate(() => { window.__openFails = true; });
  await open.click();
  await expect.poll(() => lastRecordedToast(page)).toBe('打开附件失败：无法打开附件: 没有可以打开它的程序');
  await page.evaluate(() => lockDesktopVaultNow());
  await expect.poll(() => page.evaluate(() => window.__hostCalls.map((c) => c[0]).at(-1))).toBe('clear_opened_attachments');
});
