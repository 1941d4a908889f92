// Plugins in the real app against our real sync server serving the built, signed plugin centre
// on loopback: one tool installed through the market's controls, used, kept across a restart
// and uninstalled; the whole pack installed with one click (the time from the click to the
// count toast is reported); a stored package changed on disk is refused at the next start, and a
// changed stored runtime is refused and replaced by the centre's checked copy when a tool needs it;
// a hostile tool in its sandbox is stopped at every attempt.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import http from 'node:http';
import { launch, waitFor, buildDir, installFakeOpener } from './harness.js';
import { probeToolCode, PROBE_ATTEMPTS } from '../support/probe-tool.js';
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
async function openApp({ dirs, password, prepare } = {}) {
  const app = await launch({ env: centreEnv, dirs, prepare });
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

// The open tool's sandboxed frame.
const toolFrame = (id) => `#pluginWorkbenchBody[data-plugin-open="${id}"] iframe.ql-tool-frame`;
// Waits until the tool has drawn `css` inside its frame.
const toolDrawn = (app, id, css) => waitFor(() => app.inFrame(toolFrame(id), () => app.execute(`return !!document.querySelector('${css}')`)),
  { message: `${id} drawn` });
// Evaluates `expr` in the open tool's frame.
const frameTypes = (app, id, expr) => app.inFrame(toolFrame(id), () => app.execute(`return ${expr}`));

// Types into the open Base64 tool and returns what its encode button writes out.
async function base64Of(app, text) {
  await toolDrawn(app, 'base64-codec', '[data-role="input"]');
  return app.inFrame(toolFrame('base64-codec'), async () => {
    // A click first: the frame has to hold the focus before its field can take it.
    await click(app, '[data-role="input"]');
    await typeInto(app, '[data-role="input"]', text);
    await click(app, '[data-role="b64-encode"]');
    return waitFor(() => app.execute("return document.querySelector('[data-role=\"output\"]').value"), { message: 'tool output' });
  });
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
    await toolDrawn(app, 'hex-string-codec', '[data-role="input"]');
    // Tools that need a runtime load it from the stored copy when they are opened, into their
    // own frame; nothing runs in the page.
    assert.equal(await app.execute('return [typeof window.PDFLib, typeof window.jsQR].join()'), 'undefined,undefined');
    await click(app, '#pluginWorkbenchList [data-plugin-id="pdf-merger"]');
    await toolDrawn(app, 'pdf-merger', '[data-role="file"]');
    assert.equal(await frameTypes(app, 'pdf-merger', 'typeof window.PDFLib'), 'object');
    await click(app, '#pluginWorkbenchList [data-plugin-id="qrcode-tool"]');
    await toolDrawn(app, 'qrcode-tool', '.ql-tool-root');
    assert.equal(await frameTypes(app, 'qrcode-tool', "[typeof window.jsQR, typeof window.__pwned].join()"), 'function,undefined');
    assert.equal(await app.execute('return [typeof window.PDFLib, typeof window.jsQR, typeof window.__pwned].join()'), 'undefined,undefined,undefined');
    assert.ok(fs.readFileSync(runtimeFile('jsqr'), 'utf8') === withSig('jsqr.min.js'), 'the changed runtime was replaced by the checked copy');
  } finally {
    await app.close();
    fs.rmSync(dirs.root, { recursive: true, force: true });
  }
});

// A loopback server that records every request: what a tool must never reach.
function startLeakServer() {
  const got = [];
  const srv = http.createServer((req, res) => {
    got.push(req.url);
    res.writeHead(200, { 'content-type': 'text/javascript', 'access-control-allow-origin': '*' });
    res.end('window.__evaluated = 1; "evaluated"');
  });
  return new Promise((resolve) => srv.listen(0, '127.0.0.1', () => resolve({
    base: `http://127.0.0.1:${srv.address().port}`, got, stop: () => new Promise((r) => srv.close(r)),
  })));
}

test('a hostile tool, imported after the unsigned-file warning, is stopped at every step in the real app', { timeout: 240000 }, async () => {
  const leak = await startLeakServer();
  let opener;
  const app = await openApp({ prepare: (d) => { opener = installFakeOpener(d); } });
  try {
    const here = await app.execute('return location.href');
    const pkg = { format: 'quillet-plugin-v1', id: 'security-probe', version: '1.0.0', code: probeToolCode('security-probe', leak.base) };
    await app.execute("window.importPluginFiles([new File([arguments[0]], 'probe.qlplugin.json')]); return true", JSON.stringify(pkg));
    await click(app, '#appConfirmOkBtn');
    await waitToast(app, '✅ 成功导入并激活 1 个插件扩展！');
    await app.execute("window.switchMainTool('security-probe'); return true");
    await toolDrawn(app, 'security-probe', '[data-role="run"]');
    const result = JSON.parse(await app.inFrame(toolFrame('security-probe'), async () => {
      await click(app, '[data-role="run"]');
      return waitFor(() => app.execute("return document.querySelector('[data-role=\"result\"]').value"), { timeout: 30000, message: 'probe result' });
    }));
    assert.deepEqual(Object.keys(result).sort(), [...PROBE_ATTEMPTS].sort());
    assert.deepEqual(Object.entries(result).filter(([, r]) => r.ok), [], JSON.stringify(result));
    for (const k of ['vaultItems', 'masterPassword', 'invoke']) assert.match(result[k].why, /SecurityError/, k);
    for (const k of ['eval', 'newFunction']) assert.match(result[k].why, /EvalError/, k);
    for (const k of ['fetch', 'evalFetched']) assert.match(result[k].why, /TypeError/, k);
    // The engine shows the host's channel to every frame; the host refuses one without the page's key.
    assert.match(result.channel.why, /此页面无权调用桌面端命令/);
    // The page itself evaluates no text either.
    assert.equal(await app.execute("try { eval('1'); return 'ran'; } catch (e) { return e.name; }"), 'EvalError');

    // The frame following a link of its own: it goes nowhere, and nothing is handed to the browser.
    await app.inFrame(toolFrame('security-probe'), () => click(app, '[data-role="leave"]'));
    // Then a link of the page's own, which the host does hand to the browser: once it arrives,
    // the tool's earlier navigation has been decided.
    await app.execute("const a = document.createElement('a'); a.href = 'https://example.test/after-the-tool'; document.body.append(a); a.click(); a.remove(); return true");
    await waitFor(() => opener.opened().length > 0, { message: 'the page\'s own link handed over' });
    assert.deepEqual(opener.opened(), ['https://example.test/after-the-tool']);
    assert.equal(await app.execute('return location.href'), here);
    assert.deepEqual(leak.got, []);
    assert.equal(await app.execute('return [typeof window.__evaluated, document.getElementById(\'desktopVaultGate\') ? 1 : 0].join()'), 'undefined,1');
  } finally {
    await app.close();
    fs.rmSync(app.dirs.root, { recursive: true, force: true });
    await leak.stop();
  }
});
