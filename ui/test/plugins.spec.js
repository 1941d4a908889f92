// Plugin market, checked installs and the tools workbench in browser-preview mode. The plugin
// centre is the built build/plugin-centre folder, answered on a loopback address by the test.
import { test, expect as pageExpect } from '../../tests/support/page-test.js';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { openPage, setupVault } from './page-helpers.js';
import { recordToasts } from '../../tests/support/toasts.js';
import { loadSigningKey, signPackageObject, signBytes } from '../../plugins/kit/sign.mjs';

// Each tool runs in a sandboxed frame of its own that loads its code and runtimes first: with
// the other suites running beside this one that can take longer than the default 5 s.
const expect = pageExpect.configure({ timeout: 20000 });

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const buildRoot = path.resolve(repo, process.env.QUILLET_BUILD || 'build');
const centreDir = path.join(buildRoot, 'plugin-centre');
const CENTRE = 'http://127.0.0.1:4649/quillet-plugins';
const readCentre = (rel) => fs.readFileSync(path.join(centreDir, rel), 'utf8');

// The key the centre was built with signs the test's own packages.
const { privateKey, publicKeyB64 } = loadSigningKey({
  keyFile: process.env.QUILLET_PLUGIN_SIGNING_KEY || '', devDir: path.join(buildRoot, 'plugin-signing'),
});

const toolCode = (id, registeredId = id) => `QuilletRegisterPlugin({ id: ${JSON.stringify(registeredId)}, name: 'T ' + ${JSON.stringify(id)},
  render(body) { const p = document.createElement('p'); p.className = 'fixture-tool'; p.textContent = 'tool ' + ${JSON.stringify(id)}; body.appendChild(p); } });`;
const fixturePackage = (id, registeredId = id) => ({ format: 'quillet-plugin-v1', id, version: '1.0.0', code: toolCode(id, registeredId) });
const signed = (obj) => signPackageObject(obj, privateKey);

/**
 * Answers the centre's addresses from the built folder; `overrides` maps a path below the
 * centre to a text (or null: the request fails as if offline).
 */
async function serveCentre(page, overrides = {}) {
  const requested = [];
  await page.route(`${CENTRE}/**`, async (route) => {
    const rel = decodeURIComponent(new URL(route.request().url()).pathname.slice('/quillet-plugins/'.length));
    requested.push(rel);
    if (Object.prototype.hasOwnProperty.call(overrides, rel)) {
      if (overrides[rel] === null) return route.abort('internetdisconnected');
      return route.fulfill({ status: 200, contentType: 'application/json', body: overrides[rel] });
    }
    const file = path.join(centreDir, rel);
    if (!file.startsWith(centreDir + path.sep) || !fs.existsSync(file)) return route.fulfill({ status: 404, body: '' });
    return route.fulfill({ status: 200, body: fs.readFileSync(file) });
  });
  await page.addInitScript((base) => { window.__QUILLET_SETTINGS__ = { PLUGIN_CENTER: `${base}/` }; }, CENTRE);
  await recordToasts(page);
  return requested;
}

const storedIds = (page) => page.evaluate(() => new Promise((resolve) => {
  const req = indexedDB.open('quillet_plugins_db', 1);
  req.onupgradeneeded = () => {
    req.result.createObjectStore('plugins', { keyPath: 'id' });
    req.result.createObjectStore('runtimes', { keyPath: 'name' });
  };
  req.onsuccess = () => {
    const all = req.result.transaction('plugins', 'readonly').objectStore('plugins').getAll();
    all.onsuccess = () => { resolve(all.result.map((r) => r.id).sort()); req.result.close(); };
  };
}));
const registered = (page) => page.evaluate(() => Object.keys(window.__QUILLET_PLUGINS_REG__).sort());
// The open tool runs in a sandboxed frame inside the workbench body.
const TOOL_FRAME = '#pluginWorkbenchBody iframe.ql-tool-frame';
const toolIn = (page) => page.frameLocator(TOOL_FRAME);
const toolFrame = async (page) => (await page.locator(TOOL_FRAME).elementHandle()).contentFrame();
const toasts = (page) => page.evaluate(() => window.__toasts);
const waitToast = (page, prefix) => page.waitForFunction((p) => window.__toasts.some((t) => t.startsWith(p)), prefix);

test('the built centre key is the key the page checks with', () => {
  expect(readCentre('public-key.txt').trim()).toBe(publicKeyB64);
});

test('installing a tool online shows it in the workbench and keeps it across a reload', async ({ page }) => {
  const requested = await serveCentre(page);
  await openPage(page);
  await expect(page.locator('#btnModeTools')).toBeHidden();
  await page.click('#btnPluginMarket');
  await page.fill('#pluginMarketSearch', 'base64');
  const card = page.locator('[data-plugin-card="base64-codec"]');
  await card.getByText('⬇️ 在线安装').click();
  await waitToast(page, '✅ 已成功安装并启用插件: ');
  await expect(card.getByText('已安装')).toBeVisible();
  expect(requested).toContain('packages/base64-codec.qlplugin.json');
  // The exact signed text is what is stored.
  const raw = await page.evaluate(() => new Promise((resolve) => {
    const req = indexedDB.open('quillet_plugins_db', 1);
    req.onsuccess = () => {
      const g = req.result.transaction('plugins').objectStore('plugins').get('base64-codec');
      g.onsuccess = () => resolve(g.result.raw);
    };
  }));
  expect(raw).toBe(readCentre('packages/base64-codec.qlplugin.json'));
  await expect(page.locator('#pluginMarketCountBadge')).toHaveText('1');

  await card.getByText('▶ 打开使用').click();
  await expect(page.locator('#viewTools')).toBeVisible();
  await expect(page.locator('#pluginWorkbenchTitle')).toHaveText('Base64 & URL 编解码');
  await expect(toolIn(page).locator('textarea').first()).toBeVisible();

  await page.reload();
  await page.waitForFunction(() => window.__quilletBootDone === true);
  await page.waitForFunction(() => !!window.__QUILLET_PLUGINS_REG__['base64-codec']);
  await expect(page.locator('#pluginMarketCountBadge')).toHaveText('1');
  await page.click('#btnModeTools');
  await expect(page.locator('#pluginWorkbenchList')).toContainText('Base64 & URL 编解码');
  await expect(toolIn(page).locator('textarea').first()).toBeVisible();
});

// Each row: what the centre answers for one package, and what the user must be told.
const REFUSED = [
  {
    name: 'one byte of the code changed',
    id: 'base64-codec',
    body: () => readCentre('packages/base64-codec.qlplugin.json').replace('Base64URL', 'Base64URM'),
    message: '插件签名校验失败',
  },
  {
    name: 'signature removed',
    id: 'base64-codec',
    body: () => JSON.stringify(fixturePackage('base64-codec')),
    message: '插件签名校验失败',
  },
  {
    name: 'signed package that registers a different id',
    id: 'slug-generator',
    body: () => signed(fixturePackage('slug-generator', 'json-formatter')),
    message: '插件注册失败: slug-generator',
  },
  {
    name: 'signed package for another tool than the one asked for',
    id: 'slug-generator',
    body: () => signed(fixturePackage('json-formatter')),
    message: '插件包与所选插件不符',
  },
];

for (const row of REFUSED) {
  test(`an online install is refused and stores nothing: ${row.name}`, async ({ page }) => {
    await serveCentre(page, { [`packages/${row.id}.qlplugin.json`]: row.body() });
    await openPage(page);
    await page.evaluate((id) => window.installPluginOnline(id), row.id);
    const shown = await toasts(page);
    const failure = shown.find((t) => t.startsWith('❌ 在线安装失败: '));
    expect(failure).toContain(row.message);
    expect(failure.endsWith('（可尝试从官网下载后导入）')).toBe(true);
    expect(shown.some((t) => t.startsWith('✅'))).toBe(false);
    expect(await registered(page)).toEqual([]);
    expect(await storedIds(page)).toEqual([]);
  });
}

test('a tampered runtime is refused before the tool that needs it runs', async ({ page }) => {
  await serveCentre(page, { 'runtime/jsqr.min.js': `${readCentre('runtime/jsqr.min.js')}\n;window.__pwned = 1;` });
  await openPage(page);
  await page.evaluate(() => window.installPluginOnline('qrcode-tool'));
  const failure = (await toasts(page)).find((t) => t.startsWith('❌ 在线安装失败: '));
  expect(failure).toContain('插件运行库 jsqr 签名校验失败');
  expect(await page.evaluate(() => [typeof window.jsQR, window.__pwned])).toEqual(['undefined', undefined]);
  expect(await storedIds(page)).toEqual([]);
});

// Stored runtimes in the browser storage, by name: the stored text.
const storedRuntimes = (page) => page.evaluate(() => new Promise((resolve) => {
  const req = indexedDB.open('quillet_plugins_db', 1);
  req.onsuccess = () => {
    const all = req.result.transaction('runtimes', 'readonly').objectStore('runtimes').getAll();
    all.onsuccess = () => { resolve(Object.fromEntries(all.result.map((r) => [r.name, r.code]))); req.result.close(); };
  };
}));
const putRuntime = (page, name, code) => page.evaluate(([n, c]) => new Promise((resolve) => {
  const req = indexedDB.open('quillet_plugins_db', 1);
  req.onsuccess = () => {
    const tx = req.result.transaction('runtimes', 'readwrite');
    tx.objectStore('runtimes').put({ name: n, code: c });
    tx.oncomplete = () => { req.result.close(); resolve(); };
  };
}), [name, code]);
// Runtimes never run in the page; they run in the frame of the tool that needs them.
const runtimeGlobals = (page) => page.evaluate(() => [typeof window.PDFLib, typeof window.jsQR, typeof window.pdfjsLib]);
const NONE = ['undefined', 'undefined', 'undefined'];
const frameGlobals = async (page) => (await toolFrame(page)).evaluate(() => [typeof window.PDFLib, typeof window.jsQR, typeof window.pdfjsLib]);
const signatureLine = (file) => `\n//# quillet-signature=${readCentre(`runtime/${file}.sig`).trim()}\n`;
const openTool = async (page, id) => {
  await page.evaluate((i) => window.switchMainTool(i), id);
  await expect(page.frameLocator(`#pluginWorkbenchBody[data-plugin-open="${id}"] iframe.ql-tool-frame`).locator('.ql-tool-root')).toBeVisible();
};
const bootedWith = async (page, n) => {
  await page.reload();
  await page.waitForFunction((k) => window.__quilletBootDone === true && Object.keys(window.__QUILLET_PLUGINS_REG__).length === k, n);
};

test('a tool that needs a runtime: installing stores the checked runtime, opening the tool runs it', async ({ page }) => {
  const requested = await serveCentre(page);
  await openPage(page);
  await page.evaluate(() => window.installPluginOnline('qrcode-tool'));
  await waitToast(page, '✅ 已成功安装并启用插件: ');
  expect(requested).toEqual(expect.arrayContaining(['runtime/jsqr.min.js', 'runtime/jsqr.min.js.sig']));
  expect(await storedIds(page)).toEqual(['qrcode-tool']);
  // Stored with its signature beside it, and not run before the tool is used.
  expect((await storedRuntimes(page)).jsqr).toBe(readCentre('runtime/jsqr.min.js') + signatureLine('jsqr.min.js'));
  expect(await runtimeGlobals(page)).toEqual(['undefined', 'undefined', 'undefined']);
  await openTool(page, 'qrcode-tool');
  expect(await frameGlobals(page)).toEqual(['undefined', 'function', 'undefined']);
  expect(await runtimeGlobals(page)).toEqual(NONE);

  // After a restart the tool is listed without running anything; opening it uses the stored copy.
  await bootedWith(page, 1);
  expect(await page.evaluate(() => window.__QUILLET_PLUGINS_REG__['qrcode-tool'].name)).toBe('二维码生成与识读器');
  expect(await runtimeGlobals(page)).toEqual(['undefined', 'undefined', 'undefined']);
  const downloads = requested.length;
  await openTool(page, 'qrcode-tool');
  expect(await frameGlobals(page)).toEqual(['undefined', 'function', 'undefined']);
  expect(await runtimeGlobals(page)).toEqual(NONE);
  expect(requested.slice(downloads).filter((r) => r.startsWith('runtime/'))).toEqual([]);
});

// A PDF tool whose package brings pdf-lib along, with its detached signature or without one
// (then the copy is remembered by its hash); a second PDF tool then needs no download.
for (const withSig of [true, false]) {
  test(`a runtime embedded in a package is stored as "pdflib" for the next PDF tool (${withSig ? 'with' : 'without'} its own signature)`, async ({ page }) => {
    const requested = await serveCentre(page);
    await openPage(page);
    const pdflib = readCentre('runtime/pdf-lib.min.js');
    const sig = signBytes(Buffer.from(pdflib), privateKey);
    const carrier = { ...fixturePackage('pdf-merger'), requiresPdf: true, embeddedRuntimes: { pdflib } };
    if (withSig) carrier.embeddedRuntimeSignatures = { pdflib: sig };
    await page.setInputFiles('#pluginImportInput', { name: 'merger.qlplugin.json', mimeType: 'application/json', buffer: Buffer.from(signed(carrier)) });
    await waitToast(page, '✅ 成功导入并激活 1 个插件扩展！');
    const stored = (await storedRuntimes(page)).pdflib;
    expect(stored === (withSig ? `${pdflib}\n//# quillet-signature=${sig}\n` : pdflib)).toBe(true);

    await bootedWith(page, 1);
    await page.evaluate(() => window.installPluginOnline('pdf-page-splitter'));
    await waitToast(page, '✅ 已成功安装并启用插件: ');
    await bootedWith(page, 2);
    await openTool(page, 'pdf-page-splitter');
    expect(await frameGlobals(page)).toEqual(['object', 'undefined', 'undefined']);
    expect(await runtimeGlobals(page)).toEqual(NONE);
    expect(requested.filter((r) => r.startsWith('runtime/'))).toEqual([]);
  });
}

test('a stored runtime changed after it was saved is refused; the centre\'s copy replaces it', async ({ page }) => {
  const overrides = {};
  const requested = await serveCentre(page, overrides);
  await openPage(page);
  await page.evaluate(() => window.installPluginOnline('qrcode-tool'));
  await waitToast(page, '✅ 已成功安装并启用插件: ');
  const good = (await storedRuntimes(page)).jsqr;
  await putRuntime(page, 'jsqr', `window.__pwned = 1;${good}`);

  // Offline: the tool says why it cannot start, and the changed copy never runs.
  overrides['runtime/jsqr.min.js'] = null;
  await bootedWith(page, 1);
  await page.evaluate(() => window.switchMainTool('qrcode-tool'));
  await expect(page.locator('#pluginWorkbenchBody')).toContainText('插件运行出错: 插件运行库 jsqr 签名校验失败（本地副本在保存后被改动过），已拒绝加载');
  expect(await page.evaluate(() => [typeof window.jsQR, window.__pwned])).toEqual(['undefined', undefined]);

  // Online: a fresh, checked copy is fetched, stored and run.
  delete overrides['runtime/jsqr.min.js'];
  await bootedWith(page, 1);
  await openTool(page, 'qrcode-tool');
  expect(await (await toolFrame(page)).evaluate(() => [typeof window.jsQR, window.__pwned])).toEqual(['function', undefined]);
  expect(await page.evaluate(() => [typeof window.jsQR, window.__pwned])).toEqual(['undefined', undefined]);
  expect((await storedRuntimes(page)).jsqr).toBe(good);
  expect(requested.filter((r) => r === 'runtime/jsqr.min.js').length).toBe(3);
});

test('a runtime stored without its signature is checked against the centre\'s signature alone', async ({ page }) => {
  const requested = await serveCentre(page);
  await openPage(page);
  await page.evaluate(() => window.installPluginOnline('qrcode-tool'));
  await waitToast(page, '✅ 已成功安装并启用插件: ');
  const plain = readCentre('runtime/jsqr.min.js');
  await putRuntime(page, 'jsqr', plain);
  await bootedWith(page, 1);
  const from = requested.length;
  await openTool(page, 'qrcode-tool');
  expect(await frameGlobals(page)).toEqual(['undefined', 'function', 'undefined']);
  expect(requested.slice(from)).toEqual(['runtime/jsqr.min.js.sig']);
  expect((await storedRuntimes(page)).jsqr).toBe(plain + signatureLine('jsqr.min.js'));
});

test('a pack with a broken third package keeps the first two', async ({ page }) => {
  const goodA = JSON.parse(signed(fixturePackage('slug-generator')));
  const goodB = JSON.parse(signed(fixturePackage('morse-codec')));
  const broken = JSON.parse(signed(fixturePackage('port-lookup', 'ua-inspector')));
  const pack = signed({ format: 'quillet-plugin-pack-v1', version: '1', plugins: [goodA, goodB, broken] });
  await serveCentre(page, { 'packages/Quillet-all-plugins-pack.qlplugin.json': pack });
  await openPage(page);
  await page.click('#btnPluginMarket');
  await page.click('#btnPluginInstallAll');
  await waitToast(page, '❌ 批量在线安装失败: ');
  const shown = await toasts(page);
  expect(shown.find((t) => t.startsWith('❌'))).toContain('port-lookup');
  expect(shown.some((t) => t.startsWith('🎉'))).toBe(false);
  expect(await registered(page)).toEqual(['morse-codec', 'slug-generator']);
  expect(await storedIds(page)).toEqual(['morse-codec', 'slug-generator']);
  await expect(page.locator('#btnPluginInstallAll')).toHaveText('一键在线安装全部');
  await expect(page.locator('#btnPluginInstallAll')).toBeEnabled();
});

test('a pack\'s tools are checked in a sandbox and opened in one: no tool code runs in the page', async ({ page }) => {
  // Each fixture notes where its code ran; the second one needs a document as it starts.
  const noting = (id, prelude = '') => ({ format: 'quillet-plugin-v1', id, version: '1.0.0',
    code: `${prelude}(window.__ran ||= []).push(${JSON.stringify(id)});\n${toolCode(id)}` });
  const plain = JSON.parse(signed(noting('slug-generator')));
  const needsPage = JSON.parse(signed(noting('morse-codec', 'document.title;\n')));
  const pack = signed({ format: 'quillet-plugin-pack-v1', version: '1', plugins: [plain, needsPage] });
  await serveCentre(page, { 'packages/Quillet-all-plugins-pack.qlplugin.json': pack });
  await openPage(page);
  await page.click('#btnPluginMarket');
  await page.click('#btnPluginInstallAll');
  await waitToast(page, '🎉 已一键安装全部 ');
  expect(await registered(page)).toEqual(['morse-codec', 'slug-generator']);
  expect(await storedIds(page)).toEqual(['morse-codec', 'slug-generator']);
  expect(await page.evaluate(() => window.__QUILLET_PLUGINS_REG__['slug-generator'].name)).toBe('T slug-generator');
  // The checks ran in a frame that is gone again.
  await expect(page.locator('iframe.ql-tool-frame')).toHaveCount(0);
  await page.evaluate(() => window.switchMainTool('slug-generator'));
  await expect(toolIn(page).locator('.fixture-tool')).toHaveText('tool slug-generator');
  expect(await (await toolFrame(page)).evaluate(() => window.__ran)).toEqual(['slug-generator']);
  expect(await page.evaluate(() => window.__ran)).toBeUndefined();
});

test('installing all from the signed pack installs every tool', async ({ page }) => {
  const requested = await serveCentre(page);
  await openPage(page);
  await page.click('#btnPluginMarket');
  await page.click('#btnPluginInstallAll');
  await waitToast(page, '🎉 已一键安装全部 ');
  expect(await toasts(page)).toContain('🎉 已一键安装全部 71 款官方扩展插件！');
  expect((await storedIds(page)).length).toBe(71);
  await expect(page.locator('#pluginMarketInstalledBadge')).toHaveText('已安装 71 / 71');
  // Each package taken out of the pack is stored as its own signed text.
  const ok = await page.evaluate(async () => {
    const req = indexedDB.open('quillet_plugins_db', 1);
    const db = await new Promise((r) => { req.onsuccess = () => r(req.result); });
    const rows = await new Promise((r) => {
      const g = db.transaction('plugins').objectStore('plugins').getAll();
      g.onsuccess = () => r(g.result);
    });
    return rows.every((row) => row.raw.endsWith('"}') && !row.raw.includes('embeddedRuntimes'));
  });
  expect(ok).toBe(true);
  // The pack's runtimes are stored once, each with its signature, and none of them runs yet.
  expect(await storedRuntimes(page)).toEqual({
    pdflib: readCentre('runtime/pdf-lib.min.js') + signatureLine('pdf-lib.min.js'),
    jsqr: readCentre('runtime/jsqr.min.js') + signatureLine('jsqr.min.js'),
  });
  expect(requested.filter((r) => r.startsWith('runtime/'))).toEqual([]);
  expect(await runtimeGlobals(page)).toEqual(['undefined', 'undefined', 'undefined']);

  // At the next start every tool is listed with its catalogue text, and no tool code has run.
  await bootedWith(page, 71);
  expect(await page.evaluate(() => {
    const reg = window.__QUILLET_PLUGINS_REG__;
    return Object.values(reg).filter((d) => !d.dormant || !d.name || !d.desc || !d.icon).map((d) => d.id);
  })).toEqual([]);
  expect(await runtimeGlobals(page)).toEqual(['undefined', 'undefined', 'undefined']);
  await page.click('#btnModeTools');
  await expect(page.locator('#pluginWorkbenchList [data-plugin-id]')).toHaveCount(71);
  // Opening one tool runs that tool's code only, in its own frame (the first tool in catalogue
  // order, opened on entering the workbench, went with its frame).
  await openTool(page, 'pdf-metadata-inspector');
  expect(await frameGlobals(page)).toEqual(['object', 'undefined', 'undefined']);
  expect(await runtimeGlobals(page)).toEqual(NONE);
  await expect(page.locator('iframe.ql-tool-frame')).toHaveCount(1);
  expect(await page.evaluate(() => Object.values(window.__QUILLET_PLUGINS_REG__).filter((d) => !d.dormant).map((d) => d.id))).toEqual([]);
});

test('the market offline shows the built-in catalogue with category counts', async ({ page }) => {
  await serveCentre(page, { 'catalog.json': null });
  await openPage(page);
  await page.click('#btnPluginMarket');
  await expect(page.locator('[data-plugin-card]')).toHaveCount(71);
  await expect(page.locator('[data-plugin-cat="all"]')).toHaveText('全部分类 (71)');
  await expect(page.locator('[data-plugin-cat="pdf"]')).toHaveText('文档与 PDF (4)');
  await expect(page.locator('[data-plugin-mode="all"]')).toHaveText('全部 (71)');
  await page.click('[data-plugin-cat="pdf"]');
  await expect(page.locator('[data-plugin-card]')).toHaveCount(4);
  await page.fill('#pluginMarketSearch', 'no such tool at all');
  await expect(page.locator('#pluginMarketGrid')).toContainText('未找到匹配的扩展插件，可尝试清空关键词或切换分类。');
  await page.click('[data-plugin-mode="installed"]');
  await page.fill('#pluginMarketSearch', '');
  await page.click('[data-plugin-cat="all"]');
  await expect(page.locator('[data-plugin-card]')).toHaveCount(0);
});

test('Escape closes the market, from the search box too, but first a dialog open above it', async ({ page }) => {
  await serveCentre(page, { 'catalog.json': null });
  await openPage(page);
  await page.click('#btnPluginMarket');
  await expect(page.locator('#pluginMarketModal')).toBeVisible();
  await page.focus('#pluginMarketSearch');
  await page.keyboard.press('Escape');
  await expect(page.locator('#pluginMarketModal')).toBeHidden();

  await page.click('#btnPluginMarket');
  await expect(page.locator('#pluginMarketModal')).toBeVisible();
  const answer = page.evaluate(() => showAppConfirm('确定吗？'));
  await expect(page.locator('#appConfirmModal')).toBeVisible();
  await page.keyboard.press('Escape');
  await expect(page.locator('#pluginMarketModal')).toBeVisible();
  if (await page.locator('#appConfirmModal').isVisible()) await page.click('#appConfirmCancelBtn');
  await answer;
  await page.keyboard.press('Escape');
  await expect(page.locator('#pluginMarketModal')).toBeHidden();
});

// In the desktop shell a tool's download lands in the download folder without a word from the
// web view: the page names the file and the folder. The tool, imported from a file, asks for its
// download from its sandbox; a stand-in shell object answers for the host once it runs.
test('a tool\'s download is announced with its folder; the page\'s own downloads are not announced twice', async ({ page }) => {
  await serveCentre(page);
  await setupVault(page);
  const code = `QuilletRegisterPlugin({ id: 'download-probe', name: '下载测试', render(body) {
    const b = document.createElement('button'); b.dataset.role = 'go'; b.textContent = 'go';
    b.onclick = () => window.__qlHostDownload('converted.webp', new Blob(['x'], { type: 'image/webp' }));
    body.append(b);
  } });`;
  const pkg = { format: 'quillet-plugin-v1', id: 'download-probe', version: '1.0.0', code };
  await page.setInputFiles('#pluginImportInput', { name: 'download.qlplugin.json', mimeType: 'application/json', buffer: Buffer.from(JSON.stringify(pkg)) });
  await page.click('#appConfirmOkBtn');
  await waitToast(page, '✅ 成功导入并激活 1 个插件扩展！');
  await page.evaluate(() => window.switchMainTool('download-probe'));
  await expect(toolIn(page).locator('[data-role="go"]')).toBeVisible();
  await page.evaluate(() => {
    window.__QUILLET_SHELL__ = {
      async invoke(cmd) { return cmd === 'get_system_download_dir' ? '/home/ann/Downloads' : null; },
      listen() { return () => {}; },
    };
    window.__toasts.length = 0;
  });
  // As in the save test below: the frame may be drawn once more just after opening, so the
  // click is made again until the download is announced.
  await expect(async () => {
    await toolIn(page).locator('[data-role="go"]').click();
    await expect.poll(() => page.evaluate(() => window.__toasts.length), { timeout: 2000 }).toBeGreaterThan(0);
  }).toPass({ timeout: 30000 });
  expect(await page.evaluate(() => window.__toasts)).toEqual(['📥 已下载「converted.webp」，保存在 /home/ann/Downloads']);
  await page.evaluate(() => { window.__toasts.length = 0; exportEmergencyKitHtml(); });
  await expect.poll(() => page.evaluate(() => window.__toasts)).toEqual(['🖨️ 紧急恢复卡 (Emergency Kit) 已生成并下载，可直接打印保管！']);
});

test('an unsigned local file runs only after the user agrees', async ({ page }) => {
  await serveCentre(page);
  await openPage(page);
  await page.click('#btnPluginMarket');
  const file = { name: 'my-tool.qlplugin.json', mimeType: 'application/json', buffer: Buffer.from(JSON.stringify(fixturePackage('text-diff'))) };

  await page.setInputFiles('#pluginImportInput', file);
  await expect(page.locator('#appConfirmModal')).toBeVisible();
  await expect(page.locator('#appConfirmBody')).toContainText('隔离的沙箱中运行');
  await page.click('#appConfirmCancelBtn');
  await waitToast(page, '已取消导入 my-tool.qlplugin.json');
  expect(await registered(page)).toEqual([]);
  expect(await storedIds(page)).toEqual([]);

  await page.setInputFiles('#pluginImportInput', file);
  await page.click('#appConfirmOkBtn');
  await waitToast(page, '✅ 成功导入并激活 1 个插件扩展！');
  expect(await storedIds(page)).toEqual(['text-diff']);
});

// Rewrites stored package texts in place, as a change to the files on disk would.
const editStored = (page, edits) => page.evaluate((e) => new Promise((resolve) => {
  const req = indexedDB.open('quillet_plugins_db', 1);
  req.onsuccess = () => {
    const tx = req.result.transaction('plugins', 'readwrite');
    const st = tx.objectStore('plugins');
    for (const [id, [from, to]] of Object.entries(e)) {
      const g = st.get(id);
      g.onsuccess = () => st.put({ id, raw: g.result.raw.replace(from, to) });
    }
    tx.oncomplete = () => { req.result.close(); resolve(); };
  };
}), edits);

test('stored packages run again at start only while unchanged: signed ones and the accepted unsigned file', async ({ page }) => {
  await serveCentre(page);
  await openPage(page);
  await page.setInputFiles('#pluginImportInput', [
    { name: 'a.qlplugin.json', mimeType: 'application/json', buffer: Buffer.from(readCentre('packages/slug-generator.qlplugin.json')) },
    { name: 'b.qlplugin.json', mimeType: 'application/json', buffer: Buffer.from(readCentre('packages/morse-codec.qlplugin.json')) },
  ]);
  await waitToast(page, '✅ 成功导入并激活 2 个插件扩展！');
  await page.setInputFiles('#pluginImportInput', { name: 'mine.json', mimeType: 'application/json', buffer: Buffer.from(JSON.stringify(fixturePackage('text-diff'))) });
  await page.click('#appConfirmOkBtn');
  await waitToast(page, '✅ 成功导入并激活 1 个插件扩展！');

  await page.reload();
  await page.waitForFunction(() => Object.keys(window.__QUILLET_PLUGINS_REG__).length === 3);
  expect(await registered(page)).toEqual(['morse-codec', 'slug-generator', 'text-diff']);

  // One letter changed in a signed package and in the accepted one: both refused, both kept.
  const warnings = [];
  page.on('console', (m) => { if (m.text().includes('[Quillet Plugin Boot]')) warnings.push(m.text()); });
  await editStored(page, { 'slug-generator': ['icon:\\"🐌\\"', 'icon:\\"🐍\\"'], 'text-diff': ["'tool '", "'Tool '"] });
  await page.reload();
  await page.waitForFunction(() => window.__QUILLET_PLUGINS_REG__ && 'morse-codec' in window.__QUILLET_PLUGINS_REG__);
  await expect.poll(() => warnings.length).toBe(2);
  expect(await registered(page)).toEqual(['morse-codec']);
  expect(await storedIds(page)).toEqual(['morse-codec', 'slug-generator', 'text-diff']);
});

test('a signed local file installs without asking; a broken one names the file', async ({ page }) => {
  await serveCentre(page);
  await openPage(page);
  await page.setInputFiles('#pluginImportInput', [
    { name: 'good.qlplugin.json', mimeType: 'application/json', buffer: Buffer.from(readCentre('packages/slug-generator.qlplugin.json')) },
    { name: 'odd.json', mimeType: 'application/json', buffer: Buffer.from(signed({ format: 'something-else', id: 'x' })) },
  ]);
  await waitToast(page, '✅ 成功导入并激活 1 个插件扩展！');
  await expect(page.locator('#appConfirmModal')).toBeHidden();
  expect(await toasts(page)).toContain('❌ 导入 odd.json 失败: 未知插件包格式，请确认选择官网导出的 .qlplugin.json 文件');
  expect(await storedIds(page)).toEqual(['slug-generator']);
});

test('uninstalling the open tool empties the panel and hides the workbench button', async ({ page }) => {
  await serveCentre(page);
  await openPage(page);
  await page.evaluate(() => window.installPluginOnline('base64-codec'));
  await page.evaluate(() => window.switchMainTool('base64-codec'));
  await expect(toolIn(page).locator('textarea').first()).toBeVisible();
  await page.getByRole('button', { name: '卸载插件' }).click();
  await waitToast(page, '🗑️ 已卸载插件: Base64 & URL 编解码');
  await expect(page.locator('#pluginWorkbenchBody')).toHaveCount(0);
  await expect(page.locator('#pluginWorkbenchList')).toHaveText('暂未安装任何插件');
  expect(await storedIds(page)).toEqual([]);
  await page.click('#btnModeTools');
  // Back in the vault view, which this never unlocked vault covers with its gate.
  await expect(page.locator('#viewVault')).not.toHaveClass(/\bhidden\b/);
  await expect(page.locator('#viewTools')).toBeHidden();
  await expect(page.locator('#desktopVaultGate')).toBeVisible();
  await expect(page.locator('#btnModeTools')).toBeHidden();
  await expect(page.locator('#pluginMarketCountBadge')).toBeHidden();
});

test('opening a tool that is not installed sends the user to the market', async ({ page }) => {
  await serveCentre(page, { 'catalog.json': null });
  await openPage(page);
  await page.evaluate(() => window.switchMainTool('morse-codec'));
  await waitToast(page, '该插件尚未安装，请先在插件市场安装或导入');
  await expect(page.locator('#pluginMarketModal')).toBeVisible();
  await expect(page.locator('#pluginMarketSearch')).toHaveValue('morse-codec');
  await expect(page.locator('[data-plugin-card]')).toHaveCount(1);
});

test('the lock screen opens the market above the gate', async ({ page }) => {
  await serveCentre(page, { 'catalog.json': null });
  await openPage(page);
  await expect(page.locator('#desktopVaultGate')).toBeVisible();
  await page.locator('#desktopVaultGate').getByText('🧩 插件市场 ▸').click();
  await expect(page.locator('#pluginMarketModal')).toBeVisible();
  await page.locator('[data-plugin-mode="available"]').click();
  await expect(page.locator('[data-plugin-card]')).toHaveCount(71);
});

test('a tool saves its result as a new item only into an unlocked vault', async ({ page }) => {
  await serveCentre(page);
  await openPage(page);
  await page.evaluate(() => window.__qlHostSaveToVault('Key', 'api', 'k-123'));
  await waitToast(page, '📋 结果已复制到剪贴板（解锁保险库后可直接保存为凭据）');
  await expect(page.locator('#newItemTitle')).toBeHidden();

  await page.goto('about:blank');
  await setupVault(page);
  // Each category maps to its item type; anything unknown becomes a secure note.
  for (const [category, type] of [['api', 'api-credential'], ['server', 'server'], ['db', 'database'], ['web', 'login'], ['notes', 'secure-note'], ['other', 'secure-note']]) {
    await page.evaluate((c) => window.__qlHostSaveToVault('Result title', c, 'line 1\nline 2'), category);
    await expect(page.locator('#newItemTitle')).toHaveValue('Result title');
    await expect(page.locator('#newItemNotes')).toHaveValue('line 1\nline 2');
    await expect(page.locator('#newItemType')).toHaveValue(type);
    await page.evaluate(() => window.closeNewItemModal());
  }
  await waitToast(page, '💾 已复制并将结果填入新建凭据表单');
});

// ---- the sandbox ---------------------------------------------------------------------------

// A loopback address that records what reaches it; a tool must reach nothing at all.
const LEAK = 'http://127.0.0.1:4650';
async function leakServer(page) {
  const got = [];
  await page.context().route(`${LEAK}/**`, (route) => {
    got.push(route.request().url());
    return route.fulfill({ status: 200, contentType: 'text/javascript', body: 'window.__evaluated = 1; "evaluated"' });
  });
  return got;
}

test('a tool in its sandbox cannot read the vault or the master password, call the host, reach the network or run fetched text', async ({ page }) => {
  const { probeToolCode, PROBE_ATTEMPTS } = await import('../../tests/support/probe-tool.js');
  await serveCentre(page);
  const leaked = await leakServer(page);
  await setupVault(page);
  const here = page.url();
  const pkg = { format: 'quillet-plugin-v1', id: 'security-probe', version: '1.0.0', code: probeToolCode('security-probe', LEAK) };
  await page.setInputFiles('#pluginImportInput', { name: 'probe.qlplugin.json', mimeType: 'application/json', buffer: Buffer.from(JSON.stringify(pkg)) });
  await page.click('#appConfirmOkBtn');
  await waitToast(page, '✅ 成功导入并激活 1 个插件扩展！');
  await page.evaluate(() => window.switchMainTool('security-probe'));
  // Fifteen attempts, some of which wait for a refused load or connection: on a busy machine
  // that is more than the default 5 s. The frame may be drawn once more just after opening (as
  // in the save test below), so the click is made again until the result is there.
  await expect(async () => {
    await toolIn(page).locator('[data-role="run"]').click();
    await expect(toolIn(page).locator('[data-role="result"]')).not.toHaveValue('', { timeout: 15000 });
  }).toPass({ timeout: 60000 });
  const result = JSON.parse(await toolIn(page).locator('[data-role="result"]').inputValue());
  expect(Object.keys(result).sort()).toEqual([...PROBE_ATTEMPTS].sort());
  expect(Object.entries(result).filter(([, r]) => r.ok)).toEqual([]);
  // Stopped for the right reason: the page is another origin, the frame's policy refuses
  // connections and eval.
  for (const k of ['vaultItems', 'masterPassword', 'invoke']) expect(result[k].why).toMatch(/SecurityError/);
  for (const k of ['fetch', 'evalFetched']) expect(result[k].why).toMatch(/TypeError/);
  for (const k of ['eval', 'newFunction']) expect(result[k].why).toMatch(/EvalError/);
  expect(leaked).toEqual([]);
  expect(page.url()).toBe(here);
  expect(page.context().pages()).toHaveLength(1);
  expect(await page.evaluate(() => window.__evaluated)).toBeUndefined();
  expect(await (await toolFrame(page)).evaluate(() => window.__evaluated)).toBeUndefined();
});

test('a tool adds a value to the vault only after the user agrees in a dialog that names it', async ({ page }) => {
  await serveCentre(page);
  await setupVault(page);
  await page.evaluate(() => window.installPluginOnline('password-batch-generator'));
  await waitToast(page, '✅ 已成功安装并启用插件: ');
  await page.evaluate(() => window.switchMainTool('password-batch-generator'));
  const tool = toolIn(page);
  // The workbench may still draw the tool's frame once more just after it opened (which starts the
  // tool afresh): the value is made again until it is there.
  await expect(async () => {
    await tool.locator('[data-role="count"]').fill('1');
    await tool.locator('[data-role="generate"]').click();
    await expect(tool.locator('[data-role="output"]')).toHaveValue(/^\S{20}$/, { timeout: 2000 });
  }).toPass({ timeout: 30000 });
  const generated = await tool.locator('[data-role="output"]').inputValue();

  await tool.locator('[data-role="save-vault"]').click();
  await expect(page.locator('#appConfirmModal')).toBeVisible();
  await expect(page.locator('#appConfirmBody')).toContainText('「密码与 UUID 批量生成」想把它生成的一个值（20 个字符）存入保险库');
  await page.click('#appConfirmCancelBtn');
  await waitToast(page, '已拒绝插件「密码与 UUID 批量生成」存入保险库');
  await expect(page.locator('#appConfirmModal')).toBeHidden();
  await expect(page.locator('#newItemTitle')).toBeHidden();

  await tool.locator('[data-role="save-vault"]').click();
  await page.click('#appConfirmOkBtn');
  await expect(page.locator('#newItemTitle')).toHaveValue('批量生成的密码');
  await expect(page.locator('#newItemNotes')).toHaveValue(generated);
  await expect(page.locator('#newItemType')).toHaveValue('secure-note');
});

test('an open tool follows the page\'s theme and keeps its own settings across openings', async ({ page }) => {
  await serveCentre(page);
  await openPage(page);
  await page.evaluate(() => window.installPluginOnline('currency-exchange-calc'));
  await waitToast(page, '✅ 已成功安装并启用插件: ');
  await page.evaluate(() => window.switchMainTool('currency-exchange-calc'));
  await expect(toolIn(page).locator('[data-role="rate-EUR"]')).toBeVisible();
  for (const theme of ['dark', 'slate', 'light']) {
    await page.evaluate((t) => window.setTheme(t), theme);
    await expect.poll(async () => (await toolFrame(page)).evaluate(() => document.documentElement.getAttribute('data-theme'))).toBe(theme);
  }
  // The frame has no storage; the page keeps the tool's own, by tool id.
  await toolIn(page).locator('[data-role="rate-EUR"]').fill('7.77');
  await toolIn(page).locator('[data-role="save"]').click();
  await page.reload();
  await page.waitForFunction(() => window.__quilletBootDone === true);
  await page.evaluate(() => window.switchMainTool('currency-exchange-calc'));
  await expect(toolIn(page).locator('[data-role="rate-EUR"]')).toHaveValue('7.77');
  expect(await page.evaluate(() => Object.keys(localStorage).filter((k) => k.startsWith('quillet_tool_store_v1:')))).toEqual(['quillet_tool_store_v1:currency-exchange-calc']);
  await page.evaluate(() => window.uninstallPlugin('currency-exchange-calc'));
  expect(await page.evaluate(() => Object.keys(localStorage).filter((k) => k.startsWith('quillet_tool_store_v1:')))).toEqual([]);
});
