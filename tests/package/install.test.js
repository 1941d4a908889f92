// The Debian packages as a user and an operator meet them: built by scripts/package (which also
// runs desktop-file-validate, appstreamcli and lintian), installed with apt-get, the app started
// from its desktop entry as an ordinary user under Xvfb up to the set-up screen, the server
// started with its unit's command line and environment as its service user up to /health, then
// both packages purged, leaving the user's vault where it was.
// Installs packages and creates users: it runs as root (as on CI) and fails otherwise.
import test from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { repoRoot, buildDir, run, waitFor, sleep, WINDOW_TITLE } from '../e2e/harness.js';
import { APP_VERSION } from '../support/version.js';

const DESKTOP_FILE = '/usr/share/applications/app.quillet.Quillet.desktop';
const UNIT_FILE = '/lib/systemd/system/quillet-server.service';
const WANTS_LINK = '/etc/systemd/system/multi-user.target.wants/quillet-server.service';
const TEST_USER = 'quillet-pkgtest';
const rootDataDir = '/usr/lib/quillet/Quillet-data';
const APT_ENV = { ...process.env, DEBIAN_FRONTEND: 'noninteractive' };
const APT_OPTS = ['-o', 'DPkg::Lock::Timeout=300', '-y', '-q'];

function freePort() {
  return new Promise((resolve, reject) => {
    const srv = net.createServer();
    srv.on('error', reject);
    srv.listen(0, '127.0.0.1', () => {
      const { port } = srv.address();
      srv.close(() => resolve(port));
    });
  });
}

function killProc(proc) {
  if (!proc || proc.exitCode !== null || proc.signalCode !== null) return Promise.resolve();
  return new Promise((resolve) => {
    const timer = setTimeout(() => { try { proc.kill('SIGKILL'); } catch { /* gone */ } }, 3000);
    proc.once('exit', () => { clearTimeout(timer); resolve(); });
    try { proc.kill('SIGTERM'); } catch { resolve(); }
  });
}

// One key of the [Desktop Entry] group.
function desktopKey(text, key) {
  let inGroup = false;
  for (const line of text.split('\n')) {
    if (/^\[.*\]$/.test(line)) inGroup = line === '[Desktop Entry]';
    else if (inGroup && line.startsWith(`${key}=`)) return line.slice(key.length + 1);
  }
  return undefined;
}

// The Exec line as an argument list: field codes (%f, %U, ...) dropped, "%%" kept as "%", quoted
// arguments joined (the desktop entry rules).
function execArgv(exec) {
  const args = [];
  const re = /"((?:[^"\\]|\\.)*)"|(\S+)/g;
  for (let m; (m = re.exec(exec));) {
    const arg = m[1] !== undefined ? m[1].replace(/\\(.)/g, '$1') : m[2];
    if (/^%[fFuUdDnNickvm]$/.test(arg)) continue;
    args.push(arg.replace(/%%/g, '%'));
  }
  return args;
}

// A program name looked up on PATH, as the desktop's launcher does.
function onPath(name, envPath) {
  if (name.includes('/')) return name;
  for (const dir of envPath.split(':')) {
    const p = path.join(dir, name);
    try { fs.accessSync(p, fs.constants.X_OK); return p; } catch { /* next */ }
  }
  return null;
}

// [Service] settings of a unit file: key → list of values.
function unitService(text) {
  const out = {};
  let inService = false;
  for (const raw of text.split('\n')) {
    const line = raw.trim();
    if (/^\[.*\]$/.test(line)) { inService = line === '[Service]'; continue; }
    if (!inService || !line || line.startsWith('#')) continue;
    const eq = line.indexOf('=');
    (out[line.slice(0, eq)] ||= []).push(line.slice(eq + 1));
  }
  return out;
}

// KEY=VALUE lines of an environment file (comments and blank lines skipped, quotes removed).
function envFile(text) {
  const env = {};
  for (const raw of text.split('\n')) {
    const line = raw.trim();
    if (!line || line.startsWith('#')) continue;
    const m = line.match(/^([A-Za-z_][A-Za-z0-9_]*)=(.*)$/);
    assert.ok(m, `environment file line: ${line}`);
    env[m[1]] = m[2].replace(/^"(.*)"$/, '$1').replace(/^'(.*)'$/, '$1');
  }
  return env;
}

const sha256 = (file) => crypto.createHash('sha256').update(fs.readFileSync(file)).digest('hex');

async function wd(base, method, p, body) {
  const res = await fetch(base + p, {
    method,
    headers: body ? { 'content-type': 'application/json' } : {},
    body: body ? JSON.stringify(body) : undefined,
    signal: AbortSignal.timeout(120000),
  });
  const data = await res.json().catch(() => ({}));
  if (!res.ok) throw new Error(`${method} ${p}: ${JSON.stringify(data.value || res.status).slice(0, 400)}`);
  return data.value;
}

function installed(pkg) {
  return run('dpkg-query', ['-W', '-f=${Status}', pkg]).then((r) => r.stdout.includes('install ok installed'));
}

test('the Debian packages install, run and remove cleanly', { timeout: 900000 }, async (t) => {
  assert.equal(process.getuid(), 0, 'this suite installs packages and creates users: run it as root');

  const procs = [];
  let root = null;
  let createdStateDir = false;
  t.after(async () => {
    for (const p of procs.reverse()) await killProc(p);
    fs.rmSync(rootDataDir, { recursive: true, force: true });
    // Whatever the test left installed goes; the user it made goes with its home.
    for (const pkg of ['quillet', 'quillet-server']) {
      if (await installed(pkg)) await run('apt-get', [...APT_OPTS, 'purge', pkg], { env: APT_ENV, timeout: 300000 });
    }
    // A folder a failed check left behind keeps dpkg from removing the program folder.
    try { fs.rmdirSync('/usr/lib/quillet'); } catch { /* removed by dpkg, as it should be */ }
    await run('userdel', ['--force', TEST_USER]);
    if (createdStateDir) fs.rmSync('/var/lib/quillet', { recursive: true, force: true });
    if (root) fs.rmSync(root, { recursive: true, force: true });
  });

  // A leftover of an earlier run would make apt-get keep the installed copy.
  for (const pkg of ['quillet', 'quillet-server']) {
    if (await installed(pkg)) {
      const r = await run('apt-get', [...APT_OPTS, 'purge', pkg], { env: APT_ENV, timeout: 300000 });
      assert.equal(r.code, 0, r.stdout + r.stderr);
    }
  }

  let debs;
  await t.test('scripts/package builds both packages and the validators find no error', async () => {
    const r = await run(path.join(repoRoot, 'scripts/package'), [], { timeout: 600000 });
    const out = r.stdout + r.stderr;
    assert.equal(r.code, 0, out.slice(-6000));
    assert.match(out, /== desktop-file-validate/);
    assert.match(out, /Validation was successful/, 'appstreamcli');
    assert.doesNotMatch(out, /^E: /m, 'lintian errors');
    const dir = path.join(buildDir, 'packages');
    debs = ['quillet', 'quillet-server'].map((pkg) => path.join(dir, `${pkg}_${APP_VERSION}_${fs.readdirSync(dir)
      .find((f) => f.startsWith(`${pkg}_${APP_VERSION}_`)).split('_')[2]}`));
    for (const deb of debs) {
      // Owned by root in the archive, whoever built it.
      const list = await run('dpkg-deb', ['-c', deb]);
      assert.equal(list.code, 0, list.stderr);
      const owners = new Set(list.stdout.trim().split('\n').map((l) => l.split(/\s+/)[1]));
      assert.deepEqual([...owners], ['root/root'], deb);
    }
    const fields = await run('dpkg-deb', ['-f', debs[0], 'Version', 'Depends', 'Recommends']);
    assert.match(fields.stdout, new RegExp(`^Version: ${APP_VERSION.replace(/\./g, '\\.')}$`, 'm'));
    assert.match(fields.stdout, /^Depends: .*libwebkit2gtk-4\.1-0/m, 'dependencies from the linked libraries');
    assert.match(fields.stdout, /^Recommends: .*fonts-noto-cjk.*fonts-noto-color-emoji/m);
  });
  assert.ok(debs, 'no packages were built');

  await t.test('apt-get installs both packages', async () => {
    const r = await run('apt-get', [...APT_OPTS, 'install', ...debs], { env: APT_ENV, timeout: 600000 });
    assert.equal(r.code, 0, (r.stdout + r.stderr).slice(-4000));
    for (const f of ['/usr/bin/quillet', '/usr/lib/quillet/quillet', DESKTOP_FILE,
      '/usr/share/icons/hicolor/48x48/apps/quillet.png', '/usr/share/icons/hicolor/scalable/apps/quillet.svg',
      '/usr/share/metainfo/app.quillet.Quillet.metainfo.xml',
      '/usr/share/quillet/extension/quillet-companion-chromium.zip',
      '/usr/share/quillet/extension/quillet-companion-firefox.zip',
      '/usr/bin/quillet-server', UNIT_FILE, '/etc/default/quillet-server',
      '/usr/share/man/man1/quillet-server.1.gz', '/usr/share/man/man1/quillet.1.gz',
      '/usr/share/quillet-server/plugin-centre/catalog.json']) {
      assert.ok(fs.existsSync(f), `${f} installed`);
    }
    // The metainfo's release notes are the changelog's.
    const meta = fs.readFileSync('/usr/share/metainfo/app.quillet.Quillet.metainfo.xml', 'utf8');
    assert.match(meta, new RegExp(`<release version="${APP_VERSION.replace(/\./g, '\\.')}" date="\\d{4}-\\d\\d-\\d\\d">`));
    // The service's own system user, without a login shell.
    const pw = (await run('getent', ['passwd', 'quillet'])).stdout.trim().split(':');
    assert.equal(pw[0], 'quillet', 'system user quillet');
    assert.ok(Number(pw[2]) < 1000, `system uid (${pw[2]})`);
    assert.match(pw[6], /nologin|false/);
    // Enabled, so it starts at boot (systemd itself does not run here).
    assert.equal(fs.readlinkSync(WANTS_LINK), UNIT_FILE);
    const verify = await run('systemd-analyze', ['verify', UNIT_FILE], { timeout: 60000 });
    assert.equal(verify.code, 0, verify.stdout + verify.stderr);
  });

  // An ordinary user with a home of its own.
  root = fs.mkdtempSync(path.join(os.tmpdir(), 'quillet-pkg-'));
  fs.chmodSync(root, 0o755);
  const home = path.join(root, 'home');
  const add = await run('useradd', ['--create-home', '--home-dir', home, '--shell', '/bin/sh', TEST_USER]);
  assert.ok(add.code === 0 || add.code === 9, `useradd: ${add.stderr}`);
  const uid = Number((await run('id', ['-u', TEST_USER])).stdout);
  const gid = Number((await run('id', ['-g', TEST_USER])).stdout);
  const runtimeDir = path.join(root, 'runtime');
  fs.mkdirSync(runtimeDir, { mode: 0o700 });
  fs.chownSync(runtimeDir, uid, gid);
  const userDataDir = path.join(home, '.local/share/Quillet-data');
  let vaultHash;

  await t.test('the desktop entry starts the app as the user, up to the set-up screen, with data in the per-user folder', async () => {
    const entry = fs.readFileSync(DESKTOP_FILE, 'utf8');
    const userPath = '/usr/local/bin:/usr/bin:/bin';
    const [program, ...args] = execArgv(desktopKey(entry, 'Exec'));
    const binary = onPath(program, userPath);
    assert.equal(binary, '/usr/bin/quillet', `Exec=${desktopKey(entry, 'Exec')}`);
    assert.equal(desktopKey(entry, 'Icon'), 'quillet');
    // What a start with sudo leaves beside the program: root's own data folder. The user's
    // data must not go there (nor fail there).
    fs.mkdirSync(rootDataDir, { mode: 0o700 });

    // Private X server and window manager; the user's programs connect to it (-ac).
    const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1920x1080x24', '-ac', '-nolisten', 'tcp', '-noreset'],
      { stdio: ['ignore', 'ignore', 'pipe', 'pipe'] });
    procs.push(xvfb);
    const display = await new Promise((resolve, reject) => {
      let out = '';
      xvfb.stdio[3].on('data', (d) => { out += d; if (out.includes('\n')) resolve(`:${out.trim()}`); });
      xvfb.on('exit', (code) => reject(new Error(`Xvfb exited (${code})`)));
    });
    const env = {
      PATH: userPath, HOME: home, USER: TEST_USER, LOGNAME: TEST_USER, SHELL: '/bin/sh', LANG: 'C.UTF-8',
      DISPLAY: display, XDG_RUNTIME_DIR: runtimeDir,
      // No session bus: GLib would otherwise start one for the display inside the app's start.
      DBUS_SESSION_BUS_ADDRESS: `unix:path=${path.join(runtimeDir, 'no-bus')}`,
      NO_AT_BRIDGE: '1', GTK_A11Y: 'none',
    };
    const asUser = (cmd, cmdArgs, opts = {}) => spawn('setpriv',
      ['--reuid', String(uid), '--regid', String(gid), '--init-groups', '--', cmd, ...cmdArgs], { env, cwd: home, ...opts });
    const openbox = asUser('openbox', ['--sm-disable'], { stdio: 'ignore' });
    procs.push(openbox);
    await waitFor(async () => (await run('xprop', ['-root', '_NET_SUPPORTING_WM_CHECK'], { env })).stdout.includes('window id'),
      { message: 'openbox' });

    const port = await freePort();
    let driverLog = '';
    const driver = asUser('WebKitWebDriver', [`--port=${port}`, '--host=127.0.0.1'], { stdio: ['ignore', 'ignore', 'pipe'] });
    driver.stderr.on('data', (d) => { driverLog += d; });
    procs.push(driver);
    const base = `http://127.0.0.1:${port}`;
    await waitFor(async () => (await wd(base, 'GET', '/status')).ready !== undefined, { message: 'WebKitWebDriver' });
    let session;
    try {
      session = await wd(base, 'POST', '/session', {
        capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary, args: [...args, '--automation'] } } },
      });
    } catch (e) {
      throw new Error(`${e.message}\ndriver log: ${driverLog.slice(-3000)}`);
    }
    const s = (p) => `/session/${session.sessionId}${p}`;
    const execute = (script) => wd(base, 'POST', s('/execute/sync'), { script, args: [] });
    try {
      await waitFor(async () => (await execute('return document.readyState')) === 'complete', { message: 'page load', timeout: 60000 });
      await waitFor(async () => (await execute(`const g = document.getElementById('desktopVaultGate');
        return g && !g.classList.contains('hidden') && g.dataset.gateMode === 'setup'`)), { message: 'set-up screen', timeout: 60000 });
      const phrase = await execute("return document.getElementById('desktopGateInput').value");
      assert.equal(phrase.length, 64, 'proposed master pass phrase');

      // The window is mapped, and its process is the user's.
      const wid = await waitFor(async () => (await run('xdotool', ['search', '--onlyvisible', '--name', '^Quillet Tessik'], { env }))
        .stdout.trim().split('\n').filter(Boolean)[0], { message: 'app window shown' });
      const info = await run('xwininfo', ['-id', wid], { env });
      assert.match(info.stdout, /Map State:\s+IsViewable/);
      assert.match((await run('xprop', ['-id', wid, '_NET_WM_NAME'], { env })).stdout, new RegExp(WINDOW_TITLE.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')));
      const pid = Number(((await run('xprop', ['-id', wid, '_NET_WM_PID'], { env })).stdout.match(/= (\d+)/) || [])[1]);
      assert.match(fs.readFileSync(`/proc/${pid}/status`, 'utf8'), new RegExp(`^Uid:\\s+${uid}\\s`, 'm'));
      assert.equal(fs.readlinkSync(`/proc/${pid}/exe`), '/usr/lib/quillet/quillet');

      // The program folder is not the user's to write: the data sits in the per-user folder.
      const infoJson = await wd(base, 'POST', s('/execute/async'), {
        script: `const done = arguments[arguments.length - 1];
          window.__QUILLET_SHELL__.invoke('get_local_storage_info').then(done, (e) => done({ error: String(e) }));`,
        args: [],
      });
      const storage = typeof infoJson === 'string' ? JSON.parse(infoJson) : infoJson;
      assert.equal(storage.exe_dir, '/usr/lib/quillet');
      assert.equal(storage.data_dir, userDataDir);
      assert.equal(storage.vault_file_path, path.join(userDataDir, 'vault_items.json'));
      assert.deepEqual(fs.readdirSync(rootDataDir), [], 'nothing written beside the program');
      const st = fs.statSync(path.join(userDataDir, 'vault_items.json'));
      assert.equal(st.uid, uid, 'the vault file belongs to the user');
      vaultHash = sha256(path.join(userDataDir, 'vault_items.json'));
    } finally {
      await Promise.race([wd(base, 'DELETE', s('')).catch(() => {}), sleep(5000)]);
    }

    // Started the way the menu starts it (no driver): its window shows, on the same data.
    await waitFor(async () => !(await run('xdotool', ['search', '--name', '^Quillet Tessik'], { env })).stdout.trim(),
      { message: 'first window gone', timeout: 30000 });
    let appLog = '';
    const plain = asUser(binary, args, { stdio: ['ignore', 'pipe', 'pipe'] });
    plain.stdout.on('data', (d) => { appLog += d; });
    plain.stderr.on('data', (d) => { appLog += d; });
    procs.push(plain);
    const wid = await waitFor(async () => {
      if (plain.exitCode !== null) throw new Error(`quillet exited (${plain.exitCode}): ${appLog}`);
      return (await run('xdotool', ['search', '--onlyvisible', '--name', '^Quillet Tessik'], { env })).stdout.trim().split('\n').filter(Boolean)[0];
    }, { message: 'window of the menu start', timeout: 60000 });
    const pid = Number(((await run('xprop', ['-id', wid, '_NET_WM_PID'], { env })).stdout.match(/= (\d+)/) || [])[1]);
    assert.equal(pid, plain.pid, 'the window is the started program\'s');
    assert.equal(sha256(path.join(userDataDir, 'vault_items.json')), vaultHash, 'same data folder, unchanged');
    assert.deepEqual(fs.readdirSync(rootDataDir), []);
    await killProc(plain);
    fs.rmdirSync(rootDataDir);
  });

  await t.test("the unit's command line, as the service user with the unit's environment, serves /health", async () => {
    const unit = unitService(fs.readFileSync(UNIT_FILE, 'utf8'));
    for (const [key, value] of [['User', 'quillet'], ['StateDirectory', 'quillet'], ['Restart', 'on-failure'],
      ['NoNewPrivileges', 'yes'], ['ProtectSystem', 'strict'], ['PrivateTmp', 'yes'],
      ['EnvironmentFile', '/etc/default/quillet-server']]) {
      assert.deepEqual(unit[key], [value], key);
    }
    const fileEnv = envFile(fs.readFileSync(unit.EnvironmentFile[0], 'utf8'));
    assert.equal(fileEnv.QUILLET_SERVER_DATA, '/var/lib/quillet');
    // What systemd would do first: the state directory, the service user's own.
    const stateDir = '/var/lib/quillet';
    if (!fs.existsSync(stateDir)) {
      createdStateDir = true;
      fs.mkdirSync(stateDir, { mode: 0o700 });
    }
    const svcUid = Number((await run('id', ['-u', 'quillet'])).stdout);
    const svcGid = Number((await run('id', ['-g', 'quillet'])).stdout);
    fs.chownSync(stateDir, svcUid, svcGid);
    // Another port than the default, which a developer's server may hold.
    const port = await freePort();
    const env = { PATH: '/usr/bin:/bin', ...fileEnv, QUILLET_SERVER_LISTEN: `127.0.0.1:${port}` };
    const argv = unit.ExecStart[0].split(/\s+/);
    let log = '';
    const server = spawn('setpriv', ['--reuid', String(svcUid), '--regid', String(svcGid), '--clear-groups', '--no-new-privs',
      '--', ...argv], { env, cwd: unit.WorkingDirectory[0], stdio: ['ignore', 'pipe', 'pipe'] });
    server.stdout.on('data', (d) => { log += d; });
    server.stderr.on('data', (d) => { log += d; });
    procs.push(server);
    const health = await waitFor(async () => {
      if (server.exitCode !== null) throw new Error(`server exited (${server.exitCode}): ${log}`);
      const res = await fetch(`http://127.0.0.1:${port}/api/v1/vault/health`);
      return res.ok && res.json();
    }, { message: `/health (${log})`, timeout: 60000 }).catch((e) => { throw new Error(`${e.message}\n${log}`); });
    assert.ok(health, 'health answer');
    assert.equal(fs.statSync(path.join(stateDir, 'quillet.db')).uid, svcUid, 'database owned by the service user');
    // The plugin centre the package ships is served.
    const catalog = await fetch(`http://127.0.0.1:${port}/quillet-plugins/catalog.json`);
    assert.equal(catalog.status, 200);
    await killProc(server);
  });

  await t.test("purging both packages leaves the user's data alone", async () => {
    for (const p of procs.reverse()) await killProc(p);
    procs.length = 0;
    const r = await run('apt-get', [...APT_OPTS, 'purge', 'quillet', 'quillet-server'], { env: APT_ENV, timeout: 300000 });
    assert.equal(r.code, 0, (r.stdout + r.stderr).slice(-4000));
    for (const f of ['/usr/bin/quillet', '/usr/lib/quillet', DESKTOP_FILE, '/usr/bin/quillet-server', UNIT_FILE,
      '/etc/default/quillet-server', WANTS_LINK]) {
      assert.ok(!fs.existsSync(f), `${f} removed`);
    }
    assert.ok(vaultHash, 'the app wrote its vault file');
    assert.equal(sha256(path.join(userDataDir, 'vault_items.json')), vaultHash, "the user's vault file is unchanged");
    assert.ok(fs.existsSync(path.join(userDataDir, 'vaults.json')));
  });
});
