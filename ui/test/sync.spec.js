import { test, expect } from '../../tests/support/page-test.js';
import { recordToasts } from '../../tests/support/toasts.js';
import http from 'node:http';

async function open(page) {
  await recordToasts(page);
  await page.goto('/index.html');
  await page.waitForFunction(() => document.documentElement.dataset.bootDone === '1');
  await page.evaluate(() => {
    window.__toasts = [];
  });
}
// The shown toast: other areas call the toast directly, not through the global.
const lastToast = (page) => page.evaluate(() => document.getElementById('appToast')?.textContent);
const badge = (page) => page.evaluate(() => [document.getElementById('syncModeBadgeText').textContent, document.getElementById('syncModeDot').className]);
const cardTag = (page, mode) => page.locator(`[data-sync-card="${mode}"] [data-sync-card-tag]`);

// Stand-in for a self-hosted sync server: only the health endpoint.
async function healthServer(body) {
  const server = http.createServer((req, res) => {
    res.setHeader('access-control-allow-origin', '*');
    if (req.url === '/api/v1/vault/health') {
      res.setHeader('content-type', 'application/json');
      res.end(JSON.stringify(body));
    } else {
      res.statusCode = 404;
      res.end();
    }
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  return { base: `http://127.0.0.1:${server.address().port}`, close: () => new Promise((r) => server.close(r)) };
}

test('dialog: banner, four cards, preview bar and the local panel; cloud drive falls back to the default folder', async ({ page }) => {
  await open(page);
  expect(await badge(page)).toEqual(['纯本地', 'ql-dot bg-slate-400']);
  await page.click('#btnSyncSettings');
  await expect(page.locator('#syncSettingsModal')).toBeVisible();
  await expect(page.locator('#syncBanner')).toContainText('纯本地模式');
  await expect(cardTag(page, 'pure_local')).toHaveText('✓ 当前生效');
  await expect(cardTag(page, 'cloud_drive')).toHaveText('点击切换');
  await expect(page.locator('#syncPanelLocal')).toBeVisible();
  await expect(page.locator('#syncPreviewBar')).toBeHidden();

  await page.click('[data-sync-card="cloud_drive"]');
  await expect(cardTag(page, 'cloud_drive')).toHaveText('正在预览');
  await expect(page.locator('#syncPreviewText')).toHaveText('正在预览「网盘镜像同步」配置 · 当前实际生效仍为「纯本地模式」');
  await expect(page.locator('#syncPanelMirror')).toBeVisible();
  await expect(page.locator('#mirrorStatusLine')).toHaveText('请选择或输入网盘同步目录以启用实时镜像保护');

  await page.click('text=⚡ 切换并启用此模式');
  await expect(page.locator('#mirrorPathInput')).toHaveValue('./data/backup_mirror');
  expect(await page.evaluate(() => window.__toasts[0])).toBe('📂 已填入默认备份镜像目录：./data/backup_mirror');
  await expect.poll(() => lastToast(page)).toBe('📂 已切换生效模式：网盘/目录镜像');
  expect(await badge(page)).toEqual(['网盘/目录镜像', 'ql-dot bg-sky-500']);
  await expect(cardTag(page, 'cloud_drive')).toHaveText('✓ 当前生效');
  await expect(page.locator('#syncBanner')).toContainText('./data/backup_mirror');

  // The stored folder survives a reload (browser preview keeps it in Web Storage).
  await page.uncheck('#syncAutoMirrorToggle');
  await expect.poll(() => lastToast(page)).toBe('⏸️ 已改为手动同步至网盘目录');
  await open(page);
  expect(await badge(page)).toEqual(['网盘/目录镜像', 'ql-dot bg-sky-500']);
});

test('server modes: addresses checked, connection tested against a stand-in, login asks for the address first', async ({ page }) => {
  const closed = await healthServer({ success: true, data: {}, registrationOpen: false });
  const down = await healthServer({ success: false });
  try {
    await open(page);
    await page.evaluate(() => openSyncSettingsModal('selfhost'));
    await expect(cardTag(page, 'official_cloud')).toHaveText('正在预览');
    await expect(page.locator('#syncRemoteSummary')).toHaveText('远程备份状态：登录后可查看云端凭据数量与更新时间');
    await page.click('[data-sync-card="self_hosted"]');
    await page.click('text=去登录 / 注册');
    await expect.poll(() => lastToast(page)).toBe('⚠️ 请先在上方填写并保存自建服务器地址，再登录该节点账号');
    await page.fill('#selfHostBaseInput', 'vault.example.com');
    await page.click('text=保存并启用自建地址');
    await expect.poll(() => lastToast(page)).toBe('⚠️ 请输入以 http:// 或 https:// 开头的服务器地址');
    await page.click('text=⚡ 切换并启用此模式');
    await expect.poll(() => lastToast(page)).toBe('⚠️ 请先填写您的私有自建服务器地址（例如 https://vault.example.com）');

    await page.fill('#selfHostBaseInput', `${down.base}/`);
    await page.click('text=测试连接');
    await expect(page.locator('#selfHostTestResult')).toHaveText('✗ 连接失败：地址不可达，或未部署Tessik同步服务 (/api/v1/vault/health)');
    await page.fill('#selfHostBaseInput', `${closed.base}//`);
    await page.click('text=测试连接');
    await expect(page.locator('#selfHostTestResult')).toHaveText('✓ 连接成功：已识别为Tessik零知识同步服务（已关闭新用户注册）');
    await page.click('text=保存并启用自建地址');
    await expect.poll(() => lastToast(page)).toBe(`🏢 已切换生效模式：自建服务器 (${closed.base})`);
    expect(await badge(page)).toEqual(['自建地址·待登录', 'ql-dot bg-amber-500']);

    // The official address typed as a self-hosted one switches to the official server.
    const official = await page.evaluate(() => getOfficialCloudBase());
    await page.fill('#selfHostBaseInput', official);
    await page.click('text=保存并启用自建地址');
    expect(await badge(page)).toEqual(['Tessik服务器·待登录', 'ql-dot bg-amber-500']);
    await page.click('[data-sync-card="pure_local"]');
    await page.click('text=⚡ 切换并启用此模式');
    await expect.poll(() => lastToast(page)).toBe('🛡️ 已切换生效模式：纯本地模式（仅加密保存在本机）');
    expect(await badge(page)).toEqual(['纯本地', 'ql-dot bg-slate-400']);
  } finally {
    await closed.close();
    await down.close();
  }
});

test('drive labels of mirror folders', async ({ page }) => {
  await open(page);
  const cases = [
    ['', '网盘镜像'],
    ['C:\\Users\\me\\OneDrive\\QuilletSync', 'OneDrive 网盘'],
    ['/home/me/iCloudDrive/QuilletSync', 'iCloud 云盘'],
    ['/home/me/Nutstore Files/QuilletSync', '坚果云网盘'],
    ['D:\\我的坚果云\\x', '坚果云网盘'],
    ['D:\\BaiduNetdiskWorkspace', '百度网盘'],
    ['/home/me/阿里云盘', '阿里云盘'],
    ['/home/me/Dropbox', 'Dropbox 网盘'],
    ['/home/me/Google Drive/My Drive', 'Google Drive'],
    ['/home/me/QuarkDrive', '夸克网盘'],
    ['/home/me/WPS Cloud Files', 'WPS 云盘'],
    ['\\\\nas\\share\\vault', 'NAS 共享盘'],
    ['/run/user/1000/gvfs/smb-share:server=nas,share=vault', 'NAS 共享盘'],
    ['/mnt/backup/vault', '网盘/目录镜像'],
  ];
  const got = await page.evaluate((paths) => paths.map((p) => detectCloudDriveLabel(p)), cases.map((c) => c[0]));
  expect(got).toEqual(cases.map((c) => c[1]));
});

test('help centre: opens on the requested tab and shows one tab at a time', async ({ page }) => {
  await open(page);
  await page.click('#btnHelp');
  await expect(page.locator('#helpDocsTitle')).toHaveText('Tessik密码本 · 安全架构解析与全平台使用指南');
  const visible = () => page.$$eval('[data-help-panel]', (ps) => ps.filter((p) => !p.classList.contains('hidden')).map((p) => p.dataset.helpPanel));
  expect(await visible()).toEqual(['sec']);
  await expect(page.locator('[data-help-panel="sec"]')).toContainText('600 000');
  await page.click('[data-help-tab="desk"]');
  expect(await visible()).toEqual(['desk']);
  await expect(page.locator('[data-help-panel="desk"]')).toContainText('Linux');
  await expect(page.locator('[data-help-tab="desk"]')).toHaveAttribute('aria-selected', 'true');
  await page.click('text=关闭指南');
  await expect(page.locator('#helpDocsModal')).toBeHidden();
  await page.evaluate(() => openHelpDocsModal('ext'));
  expect(await visible()).toEqual(['ext']);
});

test('mirror actions need an unlocked vault; without the host they fall back to the backup export and the import dialog', async ({ page }) => {
  await open(page);
  await page.evaluate(() => { desktopVaultUnlocked = false; desktopMasterPass = ''; });
  await page.evaluate(() => syncLocalToMirrorFolder(true));
  await expect.poll(() => lastToast(page)).toBe('🔒 请先解锁密码保险库后再同步到网盘/镜像目录');
  await page.evaluate(() => syncMirrorFolderToLocal());
  await expect.poll(() => lastToast(page)).toBe('🔒 请先解锁密码保险库后再从网盘/镜像目录恢复');

  await page.evaluate(() => { desktopVaultUnlocked = true; desktopMasterPass = 'Master-pass-2024'; hideDesktopGate?.(); openSyncSettingsModal('cloud_drive'); });
  await page.fill('#mirrorPathInput', '/home/me/Dropbox/QuilletSync');
  await page.dispatchEvent('#mirrorPathInput', 'change');
  expect(await badge(page)).toEqual(['Dropbox 网盘', 'ql-dot bg-sky-500']);
  await page.click('text=📥 网盘目录同步到本地');
  await expect(page.locator('#importModal')).toBeVisible();
  await page.evaluate(() => closeImportModal());
  await page.click('text=📤 本地同步到网盘目录');
  await expect(page.locator('#appPromptTitle')).toContainText('加密导出 .qlvault 密文备份包');
});
