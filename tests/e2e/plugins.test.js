// Plugins in the real app against our real sync server serving the built, signed plugin centre
// on loopback: one tool installed through the market's controls, used, kept across a restart
// and uninstalled; the whole pack installed with one click (the time from the click to the
// count toast is reported); a stored package changed on disk is refused at the next start, and a
// changed stored runtime is refused and replaced by the centre's checked copy when a tool needs it.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { launch, waitFor, buildDir } from './harness.js';
import { pageBooted, typeMasterPassword, vaultOpen } from '../support/app-gate.js';
import { recordToastsScript } from '../support/toasts.js';
import { startSyncServer } from '../support/cloud.js';

const CENTRE = path.join(buildDir, 'plugin-centre');
const PACK = path.join(CENTRE, 'packages', 'Quillet-all-plugins-pack.qlplugin.json');
const BUILT_IDS = JSON.parse(fs.readFileSync(PACK, 'utf8')).plugins.map((p) => p.id);

let server;
let centreEnv;
before(async () => {
  server = await startSyncServer({ args: ['--plugin-centre', CENTRE] });
  centreEnv = { QUILLET_PLUGIN_CENTER: `${server.base}/quillet-plugins/` };
});
after(async () => { await server?.stop(); });

const click = (app, css) => app.clickElement(css);
const typeInto = (app, css, text) => app.typeInto(css, text, { clear: true });

const pluginDir = (app) => path.join(app.dirs.exeDir, 'Quillet-data', 'plugins');
const storedFiles = (app) => (fs.existsSync(pluginDir(app)) ? fs.readdirSync(pluginDir(app)) : [])
  .filter((f) => f.endsWith('.qlplugin.json')).sort();
const registered = (app) => app.execute('return Object.keys(window.__QUILLET_PLUGINS_REG__ || {}).sort()');
const toasts = (app) => app.execute('return (window.__toasts || []).slice()');
const waitToast = (app, text, timeout = 30000) => waitFor(async () => (await toasts(app)).find((t) => t.includes(text)),
  { timeout, message: `toast "${text}"` });
async function storedViaHost(app) {
  const r = await app.invoke('list_installed_plugins', {});
  assert.ok(r.ok, r.error);
  return r.value.map((t) => JSON.parse(t).id).sort();
}

// Starts the app (a new vault, or the vault of `dirs` opened with `password`), with the toast
// recorder in place and every stored plugin loaded.
async function openApp({ dirs, password } = {}) {
  const app = await launch({ env: centreEnv, dirs });
  app.ownsDirs = false;  // the data outlives restarts; each test removes its own folders
  try {
    await pageBooted(app);
    await app.execute(`(${recordToastsScript})()`);
    if (!password) {
      await waitFor(() => app.execute("return document.getElementById('desktopVaultGate').dataset.gateMode === 'setup'"), { message: 'set-up gate' });
      password = await app.execute("return document.getElementById('desktopGateInput').value");
      assert.ok(password, 'a proposed pass phrase');
    } else {
      await typeMasterPassword(app, password);
    }
    await click(app, '#desktopGateSubmit');
    await vaultOpen(app);
    app.password = password;
    return app;
  } catch (e) {
    await app.close();
    throw e;
  }
}

// Types into the open Base64 tool and returns what its encode button writes out.
async function base64Of(app, text) {
  const body = '#pluginWorkbenchBody[data-plugin-open="base64-codec"]';
  await typeInto(app, `${body} [data-role="input"]`, text);
  await click(app, `${body} [data-role="b64-encode"]`);
  return waitFor(() => app.execute(`return document.querySelector('${body} [data-role="output"]').value`), { message: 'tool output' });
}

test('one tool from the market: installed with its button, used, kept across a restart, uninstalled with its file', { timeout: 240000 }, async () => {
  let app = await openApp();
  const dirs = app.dirs;
  try {
    await click(app, '#btnPluginMarket');
    await typeInto(app, '#pluginMarketSearch', 'base64');
    await click(app, '[data-action="installPluginOnline"][data-plugin-id="base64-codec"]');
    await waitToast(app, '✅ 已成功安装并启用插件: ');
    assert.deepEqual(await registered(app), ['base64-codec']);
    assert.deepEqual(await storedViaHost(app), ['base64-codec']);
    // Stored as the exact signed text the centre served.
    assert.equal(fs.readFileSync(path.join(pluginDir(app), 'base64-codec.qlplugin.json'), 'utf8'),
      fs.readFileSync(path.join(CENTRE, 'packages', 'base64-codec.qlplugin.json'), 'utf8'));

    await click(app, '[data-plugin-card="base64-codec"] [data-action="openInstalledPlugin"]');
    assert.equal(await base64Of(app, '你好'), '5L2g5aW9');
    await app.closeWindow();
    await app.close();

    app = await openApp({ dirs, password: app.password });
    assert.deepEqual(await registered(app), ['base64-codec']);
    assert.equal(await app.execute("return document.getElementById('btnModeTools').classList.contains('hidden')"), false);
    await click(app, '#btnModeTools');
    assert.equal(await base64Of(app, 'Quillet 插件'), 'UXVpbGxldCDmj5Lku7Y=');

    await click(app, '#pluginWorkbenchPanel [data-action="uninstallPlugin"]');
    await waitToast(app, '🗑️ 已卸载插件: ');
    assert.deepEqual(await registered(app), []);
    assert.deepEqual(await storedViaHost(app), []);
    assert.deepEqual(storedFiles(app), []);
  } finally {
    await app.close();
    fs.rmSync(dirs.root, { recursive: true, force: true });
  }
});

test('install all: every built tool stored and usable; a stored package or runtime changed on disk is refused at the next start', { timeout: 300000 }, async (t) => {
  let app = await openApp();
  const dirs = app.dirs;
  try {
    await click(app, '#btnPluginMarket');
    // The click and the toast, both timed inside the page.
    await app.execute(`
      window.__installAllClickAt = 0;
      document.getElementById('btnPluginInstallAll').addEventListener('click', () => { window.__installAllClickAt = performance.now(); }, { capture: true, once: true });
      new MutationObserver(() => {
        const el = document.getElementById('appToast');
        if (el && el.textContent.includes('🎉 已一键安装全部') && !window.__installAllToastAt) window.__installAllToastAt = performance.now();
      }).observe(document.documentElement, { childList: true, subtree: true, characterData: true });`);
    await click(app, '#btnPluginInstallAll');
    const done = await waitToast(app, '🎉 已一键安装全部', 120000);
    assert.equal(done, `🎉 已一键安装全部 ${BUILT_IDS.length} 款官方扩展插件！`);
    assert.equal(BUILT_IDS.length, 71);
    const ms = await app.execute('return window.__installAllToastAt - window.__installAllClickAt');
    const packKb = fs.statSync(PACK).size / 1024;
    t.diagnostic(`install all: ${Math.round(ms)} ms from the click to the toast; pack ${packKb.toFixed(1)} KB`);
    console.log(`install all: ${Math.round(ms)} ms from the click to the toast; pack ${packKb.toFixed(1)} KB`);

    const all = [...BUILT_IDS].sort();
    assert.deepEqual(await registered(app), all);
    assert.deepEqual(await storedViaHost(app), all);
    assert.deepEqual(storedFiles(app), all.map((id) => `${id}.qlplugin.json`));
    assert.equal(await app.execute("return document.getElementById('pluginMarketCountBadge').textContent"), '71');
    // The runtimes are stored with their signatures, and not run before a tool needs one.
    const runtimeFile = (name) => path.join(pluginDir(app), `_runtime_${name}.js`);
    const centreRuntime = (file) => fs.readFileSync(path.join(CENTRE, 'runtime', file), 'utf8');
    const withSig = (file) => `${centreRuntime(file)}\n//# quillet-signature=${fs.readFileSync(path.join(CENTRE, 'runtime', `${file}.sig`), 'utf8').trim()}\n`;
    assert.ok(fs.readFileSync(runtimeFile('pdflib'), 'utf8') === withSig('pdf-lib.min.js'), 'pdf-lib stored with its signature');
    assert.ok(fs.readFileSync(runtimeFile('jsqr'), 'utf8') === withSig('jsqr.min.js'), 'jsQR stored with its signature');
    assert.equal(await app.execute('return [typeof window.PDFLib, typeof window.jsQR].join()'), 'undefined,undefined');

    // One byte of one stored package changed: the next start refuses it and loads the others.
    const victim = path.join(pluginDir(app), 'base64-codec.qlplugin.json');
    await app.closeWindow();
    await app.close();
    const bytes = fs.readFileSync(victim);
    // A letter inside the code changes case: still valid JSON, still running code.
    let at = bytes.indexOf(Buffer.from('"code":"')) + 40;
    while (!/[a-z]/.test(String.fromCharCode(bytes[at]))) at += 1;
    bytes[at] ^= 0x20;
    fs.writeFileSync(victim, bytes);
    // Code put in front of a stored runtime: refused, and the centre's copy replaces it.
    fs.writeFileSync(runtimeFile('jsqr'), `window.__pwned = 1;${fs.readFileSync(runtimeFile('jsqr'), 'utf8')}`);

    app = await openApp({ dirs, password: app.password });
    await waitFor(async () => (await registered(app)).length === all.length - 1, { message: 'other plugins loaded' });
    assert.deepEqual(await registered(app), all.filter((id) => id !== 'base64-codec'));
    assert.ok(fs.existsSync(victim), 'the refused package stays on disk until uninstalled');
    // A tool that still loads works after the restart.
    await click(app, '#btnModeTools');
    await click(app, '#pluginWorkbenchList [data-plugin-id="hex-string-codec"]');
    await waitFor(() => app.execute('return !!document.querySelector(\'#pluginWorkbenchBody[data-plugin-open="hex-string-codec"] [data-role="input"]\')'), { message: 'hex tool drawn' });
    // Tools that need a runtime load it from the stored copy when they are opened.
    assert.equal(await app.execute('return [typeof window.PDFLib, typeof window.jsQR].join()'), 'undefined,undefined');
    await click(app, '#pluginWorkbenchList [data-plugin-id="pdf-merger"]');
    await waitFor(() => app.execute('return !!document.querySelector(\'#pluginWorkbenchBody[data-plugin-open="pdf-merger"] [data-role="file"]\')'), { message: 'PDF tool drawn' });
    assert.equal(await app.execute('return typeof window.PDFLib'), 'object');
    await click(app, '#pluginWorkbenchList [data-plugin-id="qrcode-tool"]');
    await waitFor(() => app.execute('return !!document.querySelector(\'#pluginWorkbenchBody[data-plugin-open="qrcode-tool"] .ql-tool-root\')'), { message: 'QR tool drawn' });
    assert.equal(await app.execute('return [typeof window.jsQR, typeof window.__pwned].join()'), 'function,undefined');
    assert.ok(fs.readFileSync(runtimeFile('jsqr'), 'utf8') === withSig('jsqr.min.js'), 'the changed runtime was replaced by the checked copy');
  } finally {
    await app.close();
    fs.rmSync(dirs.root, { recursive: true, force: true });
  }
});
