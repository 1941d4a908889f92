// The command bridge, the asset scheme, links, folders and downloads through the real app.
import test from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { launch, waitFor, writeTestPage, installFakeOpener, assetsDir } from './harness.js';

const ASSETS = {
  'index.html': 'text/html', 'quillet-core.js': 'text/javascript', 'quillet-family-ui.js': 'text/javascript',
  'lucide.min.js': 'text/javascript', 'tailwind_compiled.css': 'text/css', 'tools_plugin_styles.css': 'text/css',
  'app-icon.svg': 'image/svg+xml', 'favicon-32.png': 'image/png',
};

test('the compiled-in assets are served under quillet://app/ byte for byte', async (t) => {
  const app = await launch();
  t.after(() => app.close());
  assert.equal(await app.execute('return location.href'), 'quillet://app/index.html');
  assert.equal(await app.execute('return window.isSecureContext && !!crypto.subtle'), true);
  const served = await app.executeAsync(`const done = arguments[0];
    Promise.all(${JSON.stringify(Object.keys(ASSETS))}.map(async (name) => {
      const r = await fetch('quillet://app/' + name);
      const bytes = new Uint8Array(await r.arrayBuffer());
      let bin = '';
      for (let i = 0; i < bytes.length; i += 0x8000) bin += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
      return [name, r.status, r.headers.get('content-type'), btoa(bin)];
    })).then(done, (e) => done(String(e)));`);
  assert.ok(Array.isArray(served), String(served));
  for (const [name, status, type, base64] of served) {
    assert.equal(status, 200, name);
    assert.equal(type.split(';')[0], ASSETS[name], name);
    // The harness starts the app with its test hook: the page comes marked on its <html> tag
    // (ui/src/app/surface.js), and otherwise unchanged.
    let want = fs.readFileSync(path.join(assetsDir, name));
    if (name === 'index.html') {
      const text = want.toString('utf8');
      assert.match(text, /<html\b/i);
      want = Buffer.from(text.replace(/<html\b/i, '<html data-quillet-test-surface'), 'utf8');
    }
    assert.ok(Buffer.from(base64, 'base64').equals(want), `${name} byte for byte`);
  }
  const missing = await app.executeAsync(`const done = arguments[0];
    fetch('quillet://app/vault_items.json').then((r) => done('status ' + r.status), (e) => done('refused'));`);
  assert.notEqual(missing, 'status 200');
});

// A user's app (no QUILLET_TEST_SURFACE, or anything but 1) serves the page unmarked, and that page
// publishes no vault state and no function that hands it out; the harness's hook does.
test('the test hook only under the harness: a user\'s page publishes no vault state', async (t) => {
  const NAMES = ['vaultItems', 'desktopVaultUnlocked', 'desktopMasterPass', 'getDesktopCloudSession', 'buildDesktopVaultDocument', 'getFilteredVaultItems'];
  const look = `return { marked: document.documentElement.hasAttribute('data-quillet-test-surface'),
    names: ${JSON.stringify(NAMES)}.filter((n) => n in window) }`;
  for (const [value, marked] of [['', false], ['yes', false], ['1', true]]) {
    const app = await launch({ env: { QUILLET_TEST_SURFACE: value } });
    try {
      await waitFor(() => app.execute('return window.__quilletBootDone === true'), { message: 'page boot' });
      const seen = await app.execute(look);
      assert.deepEqual(seen, { marked, names: marked ? NAMES : [] }, `QUILLET_TEST_SURFACE=${value}`);
    } finally {
      await app.close();
    }
  }
});

// Names every file under `dir` (relative), so a call that touched anything shows up.
function tree(dir) {
  if (!fs.existsSync(dir)) return [];
  return fs.readdirSync(dir, { recursive: true }).map(String).sort();
}

test('bridge, links and folders on a bare page', async (t) => {
  let opener;
  const app = await launch({
    prepare: (dirs) => { opener = installFakeOpener(dirs); },
    startPage: (dirs) => writeTestPage(dirs, 'bare.html', '<!doctype html><meta charset="utf-8"><title>bare</title>'),
  });
  t.after(() => app.close());
  const target = path.join(app.dirs.root, 'target');
  fs.mkdirSync(target);

  await t.test('an unknown command or a bad argument is rejected and runs nothing', async () => {
    const before = [tree(app.dirs.exeDir), tree(target), tree(path.join(app.dirs.home, 'Downloads'))];
    const cases = [
      ['no_such_command', {}, /not found/],
      ['Save_Local_Vault_Json', { dataJson: '{}' }, /not found/],
      ['sync_custom_folder', { path: target }, /missing required key dataJson/],
      ['sync_custom_folder', { path: target, data_json: '{}' }, /missing required key dataJson/],
      ['save_vault_export_file', { content: 'x', targetDir: target }, /missing required key filename/],
      ['save_attachment_file', { filename: 'a.txt', dataBase64: 5 }, /invalid type/],
      ['open_external_url', { url: null }, /missing required key url/],
    ];
    for (const [command, args, error] of cases) {
      const r = await app.invoke(command, args);
      assert.equal(r.ok, false, command);
      assert.match(r.error, error, command);
    }
    assert.deepEqual([tree(app.dirs.exeDir), tree(target), tree(path.join(app.dirs.home, 'Downloads'))], before);
    assert.deepEqual(opener.opened(), []);
  });

  await t.test('results keep their JSON kinds', async () => {
    const r = await app.invoke('window_is_maximized');
    assert.deepEqual(r, { ok: true, value: false });
    assert.deepEqual(await app.invoke('open_external_url', { url: 'ftp://x' }),
      { ok: false, error: '仅支持打开 http / https / mailto 协议链接' });
  });

  await t.test('open_external_url refuses blanks and other schemes before starting anything', async () => {
    const refused = [
      ['', '目标网址为空'], ['   \t ', '目标网址为空'],
      ['javascript:alert(1)', '仅支持打开 http / https / mailto 协议链接'],
      ['file:///etc/passwd', '仅支持打开 http / https / mailto 协议链接'],
      ['ftp://files.example.test/x', '仅支持打开 http / https / mailto 协议链接'],
      [' xhttps://example.test', '仅支持打开 http / https / mailto 协议链接'],
    ];
    for (const [url, error] of refused) assert.deepEqual(await app.invoke('open_external_url', { url }), { ok: false, error }, url);
    assert.deepEqual(await app.invoke('open_external_url', { url: '  HTTPS://Example.test/Path?Q=1  ' }), { ok: true, value: null });
    assert.deepEqual(await app.invoke('open_external_url', { url: 'mailto:someone@example.test' }), { ok: true, value: null });
    const opened = await waitFor(() => opener.opened().length >= 2 && opener.opened(), { message: 'links opened' });
    assert.deepEqual(opened.map((u) => u.toLowerCase()).sort(),
      ['https://example.test/path?q=1', 'mailto:someone@example.test']);
    assert.ok(opened.some((u) => u.includes('/Path?Q=1')), 'letter case of the link kept');
  });

  await t.test('open_system_folder opens the folder a path names, creating a missing one', async () => {
    fs.writeFileSync(path.join(target, 'file.txt'), 'x');
    const missing = path.join(target, 'new', 'deeper');
    const start = opener.opened().length;
    for (const p of [path.join(target, 'file.txt'), `  ${missing}  `])
      assert.deepEqual(await app.invoke('open_system_folder', { path: p }), { ok: true, value: null });
    assert.ok(fs.statSync(missing).isDirectory());
    const opened = await waitFor(() => opener.opened().length >= start + 2 && opener.opened().slice(start), { message: 'folders opened' });
    assert.deepEqual(opened.map(localPath).sort(), [target, missing].sort());
  });

  await t.test('null for an optional argument behaves as absent', async () => {
    const start = opener.opened().length;
    assert.deepEqual(await app.invoke('open_system_folder', { path: null }), { ok: true, value: null });
    assert.deepEqual(await app.invoke('open_system_folder', {}), { ok: true, value: null });
    const opened = await waitFor(() => opener.opened().length >= start + 2 && opener.opened().slice(start), { message: 'data folder opened' });
    assert.equal(opened[0], opened[1]);
    const dataDir = localPath(opened[0]);
    assert.ok(fs.statSync(dataDir).isDirectory(), 'the data directory exists');
  });

  await t.test('downloads land in the download folder without overwriting', async () => {
    const downloads = path.join(app.dirs.home, 'Downloads');
    fs.mkdirSync(downloads, { recursive: true });
    fs.writeFileSync(path.join(downloads, 'kit.html'), 'older');
    await app.execute(`const a = document.createElement('a');
      a.href = URL.createObjectURL(new Blob(['<p>kit</p>'], { type: 'text/html' }));
      a.download = 'kit.html'; document.body.append(a); a.click(); return true;`);
    const saved = path.join(downloads, 'kit (1).html');
    await waitFor(() => fs.existsSync(saved) && fs.readFileSync(saved, 'utf8') === '<p>kit</p>', { message: 'download saved' });
    assert.equal(fs.readFileSync(path.join(downloads, 'kit.html'), 'utf8'), 'older');
  });

  await t.test('links that leave the app open in the default browser, the page stays', async () => {
    const start = opener.opened().length;
    const here = await app.execute('return location.href');
    await app.execute(`for (const href of arguments[0]) {
        const a = document.createElement('a'); a.href = href; document.body.append(a); a.click();
      } return true;`, ['ftp://files.example.test/', 'https://example.test/away']);
    // A new-window link needs a real click (scripts may not open windows).
    await app.execute(`const a = document.createElement('a'); a.href = 'https://example.test/blank'; a.target = '_blank';
      a.style.cssText = 'position:fixed;left:100px;top:100px;width:200px;height:100px;display:block;background:#9cf';
      document.body.append(a); return true;`);
    const g = await app.geometry();
    await app.xdotool('mousemove', String(g.x + 200), String(g.y + 150), 'click', '1');
    const opened = await waitFor(() => opener.opened().length >= start + 2 && opener.opened().slice(start), { message: 'links opened' })
      .catch((e) => assert.fail(`${e.message}: ${JSON.stringify(opener.opened().slice(start))} at ${here}`));
    assert.deepEqual(opened.sort(), ['https://example.test/away', 'https://example.test/blank']);
    assert.equal(await app.execute('return location.href'), here);
  });

  await t.test('a page of another origin cannot reach the host', async () => {
    await app.wd('POST', '/url', { url: 'about:blank' });
    const r = await app.invoke('window_is_maximized');
    assert.equal(r.ok, false);
    assert.match(r.error, /无权/);
  });
});

// The opener gets a local path or a file:// URI for folders, as the desktop entry allows.
function localPath(u) {
  return u.startsWith('file://') ? fileURLToPath(u) : u;
}
