// The built packages: Firefox's linter, the fixed Chromium id the app trusts, the archives, and
// nothing that could reach anything but the desktop program's bridge.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { execFileSync, spawnSync } from 'node:child_process';
import { buildDir, repoRoot } from '../e2e/harness.js';

const out = path.join(buildDir, 'extension');
const read = (target, file) => fs.readFileSync(path.join(out, target, file), 'utf8');
const manifest = (target) => JSON.parse(read(target, 'manifest.json'));

test('Firefox build passes web-ext lint without errors or warnings', () => {
  const r = spawnSync(path.join(repoRoot, 'node_modules/.bin/web-ext'),
    ['lint', '--source-dir', path.join(out, 'firefox'), '--output', 'json', '--no-config-discovery'],
    { encoding: 'utf8', timeout: 120000 });
  const report = JSON.parse(r.stdout);
  assert.deepEqual(report.errors.map((e) => e.message), []);
  assert.deepEqual(report.warnings.map((e) => e.message), []);
  const m = manifest('firefox');
  assert.equal(m.browser_specific_settings.gecko.id, 'companion@quillet.app');
  assert.deepEqual(m.background, { scripts: ['background.js'] });
  assert.equal(m.key, undefined);
});

test('the Chromium key gives the extension id the app trusts', () => {
  const m = manifest('chromium');
  const digest = crypto.createHash('sha256').update(Buffer.from(m.key, 'base64')).digest('hex').slice(0, 32);
  const id = [...digest].map((c) => String.fromCharCode(97 + parseInt(c, 16))).join('');
  const settings = JSON.parse(fs.readFileSync(path.join(repoRoot, 'data/settings.json'), 'utf8'));
  assert.equal(id, 'jbilfpbgfgkccajaaehanapdkhobcblm');
  assert.ok(settings.EXTENSION_IDS.split(/[\s,]+/).includes(id));
  assert.deepEqual(m.background, { service_worker: 'background.js' });
});

test('both builds ask for the same few permissions and allow only the bridge as a destination', () => {
  for (const target of ['chromium', 'firefox']) {
    const m = manifest(target);
    assert.deepEqual([...m.permissions].sort(), ['alarms', 'scripting', 'storage'], target);
    assert.deepEqual(m.host_permissions, ['http://*/*', 'https://*/*'], target);
    const csp = m.content_security_policy.extension_pages;
    assert.match(csp, /script-src 'self';/);
    assert.match(csp, /connect-src http:\/\/127\.0\.0\.1:37892;/);
    assert.doesNotMatch(csp, /unsafe-|https?:\/\/(?!127\.0\.0\.1:37892)/);
    assert.equal(m.externally_connectable, undefined);
    // Every address in the shipped code is the bridge's (links in comments are stripped by the build).
    for (const file of ['background.js', 'popup.js', 'popup.html']) {
      const urls = read(target, file).match(/\b(?:https?|wss?):\/\/[^\s'"`)]+/g) || [];
      assert.deepEqual(urls.filter((u) => !u.startsWith('http://127.0.0.1:37892')), [], `${target}/${file}`);
      assert.doesNotMatch(read(target, file), /\beval\(|new Function\(|importScripts\(/, `${target}/${file}`);
    }
  }
});

test('each archive holds exactly its unpacked folder', () => {
  for (const target of ['chromium', 'firefox']) {
    const zip = path.join(out, `quillet-companion-${target}.zip`);
    const listed = execFileSync('unzip', ['-Z1', zip], { encoding: 'utf8' }).split('\n').filter(Boolean).sort();
    const walk = (dir, prefix = '') => fs.readdirSync(dir, { withFileTypes: true }).flatMap((e) => (e.isDirectory()
      ? walk(path.join(dir, e.name), `${prefix}${e.name}/`) : [`${prefix}${e.name}`]));
    assert.deepEqual(listed, walk(path.join(out, target)).sort(), target);
    assert.equal(execFileSync('unzip', ['-p', zip, 'manifest.json'], { encoding: 'utf8' }), read(target, 'manifest.json'));
  }
});

test('both builds open the popup\'s list on Alt+Shift+Q through the browser\'s own command', () => {
  for (const target of ['chromium', 'firefox']) {
    const m = manifest(target);
    assert.equal(m.action.default_popup, 'popup.html', target);
    // _execute_action is the command that opens the action's popup; both browsers know it in
    // manifest version 3, and a key in "default" applies on every platform.
    assert.deepEqual(Object.keys(m.commands), ['_execute_action'], target);
    assert.deepEqual(m.commands._execute_action.suggested_key, { default: 'Alt+Shift+Q' }, target);
    assert.ok(m.commands._execute_action.description, target);
  }
});
