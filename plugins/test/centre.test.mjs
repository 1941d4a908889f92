// The built plugin centre: every file it serves is signed and verifies with the key the page
// will hold, the catalogue has all rows, and an unchanged rebuild rewrites nothing.
import test, { after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import vm from 'node:vm';
import { execFileSync } from 'node:child_process';
import { fileURLToPath } from 'node:url';
import { verifyPluginPackageText, verifyRuntime } from '../kit/verify.js';
import { ROWS } from '../catalog.mjs';

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const buildDir = fs.mkdtempSync(path.join(os.tmpdir(), 'ql-centre-'));
after(() => fs.rmSync(buildDir, { recursive: true, force: true }));
const build = () => execFileSync(process.execPath, [path.join(repo, 'plugins/build.mjs')],
  { env: { ...process.env, QUILLET_BUILD: buildDir, QUILLET_PLUGIN_SIGNING_KEY: '' }, stdio: ['ignore', 'ignore', 'inherit'] });
build();
const centre = path.join(buildDir, 'plugin-centre');
const read = (...p) => fs.readFileSync(path.join(centre, ...p), 'utf8');
const key = read('public-key.txt').trim();
const toolIds = fs.readdirSync(path.join(repo, 'plugins/tools')).filter((d) => fs.existsSync(path.join(repo, 'plugins/tools', d, 'index.js'))).sort();

test('the catalogue lists all 71 rows in order with every field', () => {
  const { plugins } = JSON.parse(read('catalog.json'));
  assert.equal(plugins.length, 71);
  const fields = ['idx', 'id', 'name', 'cat', 'cat_id', 'icon', 'desc', 'version', 'requiresPdf', 'requiresJsQr', 'sizeLabel'];
  plugins.forEach((r, i) => {
    assert.deepEqual(Object.keys(r), fields, r.id);
    assert.equal(r.idx, i);
    assert.equal(r.id, ROWS[i][0]);
    assert.equal(r.version, '1.0.0');
    assert.ok(r.name && r.cat && r.icon && r.desc, r.id);
    if (toolIds.includes(r.id)) assert.match(r.sizeLabel, /^\d+\.\d KB$/, r.id);
  });
  assert.deepEqual(plugins.filter((r) => r.requiresPdf).map((r) => r.idx), [57, 58, 59, 60]);
  assert.deepEqual(plugins.filter((r) => r.requiresJsQr).map((r) => r.id), ['qrcode-tool']);
  assert.equal(new Set(plugins.map((r) => r.id)).size, 71);
});

test('every package and the pack verify with the published key; pack members verify on their own', async () => {
  const files = fs.readdirSync(path.join(centre, 'packages')).sort();
  assert.deepEqual(files.filter((f) => !f.startsWith('Quillet-all')), toolIds.map((id) => `${id}.qlplugin.json`));
  for (const id of toolIds) {
    const text = read('packages', `${id}.qlplugin.json`);
    assert.equal(await verifyPluginPackageText(text, key), true, id);
    const pkg = JSON.parse(text);
    assert.equal(pkg.format, 'quillet-plugin-v1');
    assert.equal(pkg.id, id);
    assert.equal(typeof pkg.code, 'string');
  }
  const packText = read('packages', 'Quillet-all-plugins-pack.qlplugin.json');
  assert.equal(await verifyPluginPackageText(packText, key), true);
  const pack = JSON.parse(packText);
  assert.equal(pack.format, 'quillet-plugin-pack-v1');
  assert.deepEqual(pack.plugins.map((p) => p.id), toolIds);
  for (const p of pack.plugins) {
    assert.equal(JSON.stringify(p), read('packages', `${p.id}.qlplugin.json`), p.id);
    assert.equal(await verifyPluginPackageText(JSON.stringify(p), key), true, p.id);
  }
  if (pack.plugins.some((p) => p.requiresJsQr)) assert.equal(pack.runtimes.jsqr, read('runtime', 'jsqr.min.js'));
});

test('runtimes are signed and define their globals', async () => {
  for (const [file, global] of [['pdf-lib.min.js', 'PDFLib'], ['jsqr.min.js', 'jsQR']]) {
    const code = read('runtime', file);
    assert.equal(await verifyRuntime(code, read('runtime', `${file}.sig`), key), true, file);
    const sandbox = {};
    sandbox.window = sandbox; sandbox.self = sandbox;
    vm.runInNewContext(code, sandbox);
    assert.ok(sandbox[global], `${file} defines ${global}`);
  }
  assert.equal(read('runtime', 'pdf-lib.min.js'), fs.readFileSync(path.join(repo, 'node_modules/pdf-lib/dist/pdf-lib.min.js'), 'utf8'));
});

test('the private key never lands in the served folder and a rebuild changes nothing', () => {
  const all = (dir) => fs.readdirSync(dir, { withFileTypes: true }).flatMap((e) => (e.isDirectory() ? all(path.join(dir, e.name)) : [path.join(dir, e.name)]));
  const before = new Map(all(centre).map((f) => [f, fs.readFileSync(f)]));
  for (const [f, b] of before) assert.ok(!b.includes('PRIVATE KEY'), f);
  build();
  const after = all(centre);
  assert.deepEqual(after.sort(), [...before.keys()].sort());
  for (const f of after) assert.ok(fs.readFileSync(f).equals(before.get(f)), `${f} was rewritten`);
});

test('tool and kit sources use no network interface', () => {
  const dirs = [path.join(repo, 'plugins/kit'), ...toolIds.map((id) => path.join(repo, 'plugins/tools', id))];
  for (const d of dirs) {
    for (const f of fs.readdirSync(d).filter((n) => n.endsWith('.js') && n !== 'cases.js')) {
      const src = fs.readFileSync(path.join(d, f), 'utf8');
      assert.doesNotMatch(src, /\bfetch\s*\(|XMLHttpRequest|WebSocket|sendBeacon|EventSource|\bimport\s*\(/, path.join(d, f));
    }
  }
});
