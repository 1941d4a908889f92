// End-to-end harness: the real quillet binary under Xvfb + openbox, driven through
// WebKitWebDriver (plain fetch, no client library). One launch() = one private X server,
// window manager, driver, app and set of temporary folders; app.close() tears all of it down.
import { spawn, execFile } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { APP_VERSION } from '../support/version.js';

export const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
export const buildDir = path.resolve(repoRoot, process.env.QUILLET_BUILD || 'build');
// QUILLET_E2E_APP names a test build to use for every test, and QUILLET_E2E_ASSET_DIR a page
// folder it serves instead of its compiled-in page: page work is tried without relinking.
export const binary = process.env.QUILLET_E2E_APP || path.join(buildDir, 'bin/quillet');
// The same program built with the test-only --start-page switch (the shipped one has none).
export const testBinary = process.env.QUILLET_E2E_APP || path.join(buildDir, 'host/quillet-e2e');
export const assetsDir = path.join(buildDir, 'assets');
export const WINDOW_TITLE = `Quillet Tessik密码本 v${APP_VERSION} · 零知识密码管理与离线研发工作台`;

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Runs a program to completion; resolves { code, stdout, stderr } (never rejects on exit code).
export function run(cmd, args = [], { env = process.env, timeout = 15000 } = {}) {
  return new Promise((resolve) => {
    execFile(cmd, args, { env, timeout, encoding: 'utf8' }, (err, stdout, stderr) => {
      resolve({ code: err ? (typeof err.code === 'number' ? err.code : 1) : 0, stdout, stderr });
    });
  });
}

// Polls fn until it returns a truthy value (returned), or throws after `timeout` ms.
export async function waitFor(fn, { timeout = 15000, interval = 50, message = 'condition' } = {}) {
  const end = Date.now() + timeout;
  let last;
  for (;;) {
    try {
      const v = await fn();
      if (v) return v;
    } catch (e) {
      last = e;
    }
    if (Date.now() > end) throw new Error(`timed out waiting for ${message}${last ? `: ${last.message}` : ''}`);
    await sleep(interval);
  }
}

function freePort() {
  return new Promise((resolve, reject) => {
    const srv = net.createServer();
    srv.unref();
    srv.on('error', reject);
    srv.listen(0, '127.0.0.1', () => {
      const { port } = srv.address();
      srv.close(() => resolve(port));
    });
  });
}

export function startXvfb(screen) {
  return new Promise((resolve, reject) => {
    const proc = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', screen, '-ac', '-nolisten', 'tcp', '-noreset'], {
      stdio: ['ignore', 'ignore', 'pipe', 'pipe'],
    });
    let out = '';
    let err = '';
    proc.stderr.on('data', (d) => { err += d; });
    proc.stdio[3].on('data', (d) => {
      out += d;
      if (out.includes('\n')) resolve({ proc, display: `:${out.trim()}` });
    });
    proc.on('exit', (code) => reject(new Error(`Xvfb exited (${code}): ${err}`)));
  });
}

export function killProc(proc, signal = 'SIGTERM') {
  if (!proc || proc.exitCode !== null || proc.signalCode !== null) return Promise.resolve();
  return new Promise((resolve) => {
    const timer = setTimeout(() => { try { proc.kill('SIGKILL'); } catch {} }, 3000);
    proc.once('exit', () => { clearTimeout(timer); resolve(); });
    try { proc.kill(signal); } catch { resolve(); }
  });
}

// Environment of the driver and the app: temporary folders only, no session bus, private display.
// The bus address names a socket that does not exist: with none set, GLib starts a bus for the X
// display (dbus-launch), and the web view's first load waits on it and on the accessibility bus it
// then starts, inside the app's start.
function makeEnv(dirs, display, extra) {
  const env = { ...process.env };
  for (const k of ['DBUS_SESSION_BUS_ADDRESS', 'WAYLAND_DISPLAY', 'XAUTHORITY', 'XDG_SESSION_TYPE',
    'XDG_CURRENT_DESKTOP', 'XDG_DATA_DIRS_OVERRIDE', 'GDK_BACKEND']) delete env[k];
  for (const k of Object.keys(env)) if (k.startsWith('QUILLET_') && k !== 'QUILLET_BUILD' && k !== 'QUILLET_E2E_ASSET_DIR') delete env[k];
  Object.assign(env, {
    DISPLAY: display,
    HOME: dirs.home,
    TARNWICK_EXE_DIR: dirs.exeDir,
    XDG_DATA_HOME: dirs.dataHome,
    XDG_CONFIG_HOME: dirs.configHome,
    XDG_CACHE_HOME: dirs.cacheHome,
    XDG_STATE_HOME: dirs.stateHome,
    XDG_RUNTIME_DIR: dirs.runtimeDir,
    DBUS_SESSION_BUS_ADDRESS: `unix:path=${path.join(dirs.runtimeDir, 'no-bus')}`,
    NO_AT_BRIDGE: '1',
    // The host marks the page for tests (ui/src/app/surface.js): its test hook, under --automation only.
    QUILLET_TEST_SURFACE: '1',
    GTK_A11Y: 'none',
    // The host marks the page for tests (ui/src/app/surface.js), under --automation only: the
    // tests drive it through the functions and vault state the shipped page does not publish.
    QUILLET_TEST_SURFACE: '1',
  }, extra);
  return env;
}

// The processes that run with this app's HOME (the driver, the app and its web processes, tools
// the test started): [{ pid, cmd, environ }].
function processesOf(app) {
  const home = `HOME=${app.dirs.home}\0`;
  const found = [];
  for (const pid of fs.readdirSync('/proc').filter((d) => /^\d+$/.test(d))) {
    try {
      const environ = fs.readFileSync(`/proc/${pid}/environ`, 'latin1');
      if (!environ.includes(home)) continue;
      found.push({ pid: Number(pid), environ, cmd: fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8').replace(/\0/g, ' ').trim() });
    } catch { /* ended meanwhile */ }
  }
  return found;
}

// The app and its web processes, by the program each runs.
const isAppProcess = (cmd) => /^(quillet|quillet-e2e|WebKitWebProcess|WebKitNetworkProcess)$/.test(path.basename(cmd.split(' ')[0]));

// What the processes started for one app are doing, for a start that hangs: each one's state,
// where the app's threads wait, who listens on which loopback port, and whether the X server
// still answers.
async function describeStart(app) {
  const lines = [];
  for (const { pid, cmd, environ } of processesOf(app)) {
    let state = '', wchan = '';
    try {
      state = (fs.readFileSync(`/proc/${pid}/status`, 'utf8').match(/^State:\s*(.*)$/m) || [])[1];
      wchan = fs.readFileSync(`/proc/${pid}/wchan`, 'utf8');
    } catch { /* ended meanwhile */ }
    const inspector = (environ.match(/WEBKIT_INSPECTOR_SERVER=([^\0]*)/) || [])[1];
    lines.push(`process ${pid} [${state}] wchan=${wchan}${inspector ? ` inspector=${inspector}` : ''}: ${cmd.slice(0, 160)}`);
    if (!isAppProcess(cmd)) continue;
    // Each thread's state and kernel wait point, then its stack.
    try {
      for (const tid of fs.readdirSync(`/proc/${pid}/task`)) {
        const st = fs.readFileSync(`/proc/${pid}/task/${tid}/stat`, 'utf8');
        const name = (st.match(/\((.*)\)/) || [])[1];
        lines.push(`  thread ${tid} ${name} [${st.split(') ')[1].split(' ')[0]}] wchan=${fs.readFileSync(`/proc/${pid}/task/${tid}/wchan`, 'utf8')}`);
      }
    } catch { /* ended meanwhile */ }
    // One line per thread: its name and innermost calls, "function@file:line" where known (the C
    // library's own internals left out).
    const bt = await run('gdb', ['-batch', '-nx', '-p', String(pid), '-ex', 'thread apply all bt 12'], { timeout: 20000 });
    let stack = null;
    for (const l of `${bt.stdout}\n${bt.stderr}`.split('\n')) {
      const thread = l.match(/^Thread \d+ .*\(LWP (\d+)\) "([^"]*)"/);
      const frame = l.match(/^#\d+\s+(?:0x[0-9a-f]+ in )?(\S+) \(.*?\)(?: at (\S+))?/);
      if (thread) lines.push(stack = `  stack ${thread[1]} ${thread[2]}:`);
      else if (frame && stack && !frame[1].startsWith('__')) lines[lines.length - 1] += ` ${frame[1]}${frame[2] ? `@${path.basename(frame[2])}` : ''}`;
      else if (/ptrace|not permitted|No such file/.test(l)) lines.push(`  gdb: ${l}`);
    }
  }
  if (!lines.length) lines.push(`no process runs with HOME=${app.dirs.home}`);
  lines.push(`driver at ${app.base}: ${app.driver && app.driver.exitCode === null ? 'running' : `ended (${app.driver && app.driver.exitCode})`}`);
  const ss = await run('ss', ['-tanp'], { timeout: 5000 });
  lines.push('sockets:', ss.stdout.trim() || ss.stderr.trim());
  const x = await run('xprop', ['-root', '_NET_CLIENT_LIST'], { env: app.env, timeout: 5000 });
  lines.push(`X server: ${x.code === 0 ? x.stdout.trim() : `no answer (${x.code}) ${x.stderr.trim()}`}`);
  lines.push('driver log:', app.driverLog.slice(-4000));
  return lines.join('\n');
}

class WebDriverError extends Error {}

// No driver call takes this long unless the app or the driver hangs: the call then fails, and
// the test with it, instead of waiting for ever.
const WD_CALL_TIMEOUT_MS = 150000;
// A new session normally takes a few seconds, even on a loaded machine.
const WD_SESSION_TIMEOUT_MS = 60000;

async function wd(base, method, p, body, timeout = WD_CALL_TIMEOUT_MS) {
  let res;
  try {
    res = await fetch(base + p, {
      method,
      headers: body ? { 'content-type': 'application/json' } : {},
      body: body ? JSON.stringify(body) : undefined,
      signal: AbortSignal.timeout(timeout),
    });
  } catch (e) {
    // Name the call: a hang otherwise reads only "The operation was aborted due to timeout".
    const what = body && body.script ? ` (${body.script.slice(0, 80)})` : '';
    const err = new WebDriverError(`${method} ${p}${what}: ${e.message}`);
    err.timedOut = e.name === 'TimeoutError';
    throw err;
  }
  const data = await res.json().catch(() => ({}));
  if (!res.ok) {
    const v = data.value || {};
    throw new WebDriverError(`${method} ${p}: ${v.error || res.status} ${v.message || ''}`);
  }
  return data.value;
}

// Desktop entry that stands in for the default browser, mail program and file manager: it only
// appends each URI it is asked to open to `log`.
export function installFakeOpener(dirs) {
  const log = path.join(dirs.root, 'opened.log');
  const script = path.join(dirs.root, 'record-open');
  fs.writeFileSync(script, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${log}'\n`, { mode: 0o755 });
  const types = ['x-scheme-handler/http', 'x-scheme-handler/https', 'x-scheme-handler/mailto',
    'x-scheme-handler/ftp', 'x-scheme-handler/javascript', 'x-scheme-handler/file', 'inode/directory',
    'text/plain'];
  fs.mkdirSync(path.join(dirs.dataHome, 'applications'), { recursive: true });
  fs.writeFileSync(path.join(dirs.dataHome, 'applications', 'quillet-test-opener.desktop'),
    `[Desktop Entry]\nType=Application\nName=Test opener\nExec=${script} %u\nNoDisplay=true\nMimeType=${types.join(';')};\n`);
  fs.writeFileSync(path.join(dirs.configHome, 'mimeapps.list'),
    `[Default Applications]\n${types.map((t) => `${t}=quillet-test-opener.desktop`).join('\n')}\n`);
  return {
    log,
    opened() {
      return fs.existsSync(log) ? fs.readFileSync(log, 'utf8').split('\n').filter(Boolean) : [];
    },
  };
}

// Writes a test page into the temporary folders and returns its file:// URL, for
// launch({ startPage }). The bridge answers pages of the start page's origin only.
export function writeTestPage(dirs, name, html) {
  const file = path.join(dirs.root, name);
  fs.writeFileSync(file, html);
  return pathToFileURL(file).href;
}

// Starts everything and returns an App. Options:
//   args       extra arguments for quillet (besides --automation)
//   startPage  URL (or (dirs) => URL, called after `prepare`) for the test-only --start-page
//              switch (default: the compiled-in index.html)
//   env        extra environment for the app (e.g. QUILLET_<NAME> overrides)
//   prepare    (dirs) => void, called after the temporary folders exist and before the app starts
//   screen     Xvfb screen, default '1920x1080x24'
//   waitForPage  wait until document.readyState is 'complete' (default true)
//   dirs       the folders of an earlier app (a restart on the same data); they are then kept
//              on close and removed by the launch that created them
export async function launch(options = {}) {
  const { args = [], startPage, env: extraEnv = {}, prepare, screen = '1920x1080x24', waitForPage = true } = options;
  if (!fs.existsSync(binary)) throw new Error(`no app at ${binary}; build first`);
  if (startPage && !fs.existsSync(testBinary)) throw new Error(`no test app at ${testBinary}; build first`);
  let dirs = options.dirs;
  if (!dirs) {
    const root = fs.mkdtempSync(path.join(os.tmpdir(), 'quillet-e2e-'));
    dirs = { root };
    for (const [k, sub] of Object.entries({ exeDir: 'exe', home: 'home', dataHome: 'home/.local/share',
      configHome: 'home/.config', cacheHome: 'home/.cache', stateHome: 'home/.local/state', runtimeDir: 'runtime' })) {
      dirs[k] = path.join(root, sub);
      fs.mkdirSync(dirs[k], { recursive: true, mode: 0o700 });
    }
  }
  const app = new App(dirs, !options.dirs);
  try {
    if (prepare) await prepare(dirs);
    const x = await startXvfb(screen);
    app.xvfb = x.proc;
    app.display = x.display;
    app.env = makeEnv(dirs, x.display, extraEnv);
    app.openbox = spawn('openbox', ['--sm-disable'], { env: app.env, stdio: 'ignore' });
    await waitFor(async () => (await run('xprop', ['-root', '_NET_SUPPORTING_WM_CHECK'], { env: app.env })).stdout.includes('window id'),
      { message: 'openbox' });
    // Every change of the window manager's client list, timestamped: tells when windows got
    // shown (managed) without racing the app.
    app.clientLists = [];
    app.spy = spawn('xprop', ['-root', '-spy', '_NET_CLIENT_LIST'], { env: app.env, stdio: ['ignore', 'pipe', 'ignore'] });
    let pending = '';
    app.spy.stdout.on('data', (d) => {
      const now = Date.now();
      pending += d;
      const lines = pending.split('\n');
      pending = lines.pop();
      for (const line of lines) app.clientLists.push({ at: now, ids: (line.match(/0x[0-9a-f]+/gi) || []).map((h) => String(parseInt(h, 16))) });
    });
    const port = await freePort();
    app.driver = spawn('WebKitWebDriver', [`--port=${port}`, '--host=127.0.0.1'], { env: app.env, stdio: ['ignore', 'ignore', 'pipe'] });
    app.driver.stderr.on('data', (d) => { app.driverLog += d; });
    app.base = `http://127.0.0.1:${port}`;
    await waitFor(async () => (await wd(app.base, 'GET', '/status')).ready !== undefined, { message: 'WebKitWebDriver' });
    const appArgs = ['--automation', ...args];
    const page = typeof startPage === 'function' ? await startPage(dirs) : startPage;
    if (page) appArgs.push(`--start-page=${page}`);
    let session;
    try {
      session = await wd(app.base, 'POST', '/session', {
        capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary: page ? testBinary : binary, args: appArgs } } },
      }, WD_SESSION_TIMEOUT_MS);
    } catch (e) {
      if (!e.timedOut) throw e;
      // A start that hangs is described (see describeStart) and made once more; a second hang
      // fails the test with both descriptions. The run's summary lists every such retry.
      const shown = (await run('xdotool', ['search', '--onlyvisible', '--name', '^Quillet Tessik'], { env: app.env })).stdout.trim();
      const detail = `${e.message}; app window ${shown ? 'shown' : 'never shown'}\n${await describeStart(app)}`;
      if (options.retried) throw new Error(`${options.retried}\n--- and again:\n${detail}`);
      for (const { pid, cmd } of processesOf(app)) if (isAppProcess(cmd)) try { process.kill(pid, 'SIGKILL'); } catch { /* gone already */ }
      // The test runner shows each line of this as a "# " comment.
      process.stderr.write(`no session within ${WD_SESSION_TIMEOUT_MS} ms; starting the app again\n${detail}\n`);
      await app.close();
      return launch({ ...options, retried: detail });
    }
    app.sessionId = session.sessionId;
    if (waitForPage) await waitFor(async () => (await app.execute('return document.readyState')) === 'complete', { message: 'page load' });
    return app;
  } catch (e) {
    await app.close();
    throw e;
  }
}

// Apps not closed yet. A test that timed out never reaches its close(): when the test process
// exits, their X server, window manager and driver go with it (the app loses its display).
const liveApps = new Set();
process.on('exit', () => {
  for (const app of liveApps) {
    for (const proc of [app.driver, app.spy, app.openbox, app.xvfb]) {
      try { if (proc && proc.exitCode === null) proc.kill('SIGKILL'); } catch { /* gone already */ }
    }
  }
});

export class App {
  constructor(dirs, ownsDirs = true) {
    liveApps.add(this);
    this.dirs = dirs;
    this.ownsDirs = ownsDirs;
    this.driverLog = '';
    this._pid = null;
  }

  // Raw WebDriver call within the session: app.wd('GET', '/url').
  // WebDriver element actions: the driver scrolls, checks the element is interactable and sends
  // real pointer events. → the element id of the first match, waiting until there is one.
  async findElement(css) {
    const el = await waitFor(() => this.wd('POST', '/element', { using: 'css selector', value: css }), { message: css });
    return el['element-6066-11e4-a52e-4f735466cecf'];
  }

  async clickElement(css) {
    await this.wd('POST', `/element/${await this.findElement(css)}/click`, {});
  }

  // Types into the element as keys: after a click on it, or after clearing it (`clear`).
  async typeInto(css, text, { clear = false } = {}) {
    const id = await this.findElement(css);
    await this.wd('POST', `/element/${id}/${clear ? 'clear' : 'click'}`, {});
    await this.wd('POST', `/element/${id}/value`, { text });
  }

  // Runs `fn` with the driver switched into the frame `frameCss` (its finds, clicks and
  // scripts act inside that frame), then switches back to the page.
  async inFrame(frameCss, fn) {
    const el = await this.findElement(frameCss);
    await this.wd('POST', '/frame', { id: { 'element-6066-11e4-a52e-4f735466cecf': el } });
    try {
      return await fn();
    } finally {
      await this.wd('POST', '/frame/parent', {});
    }
  }

  wd(method, p, body) {
    return wd(this.base, method, `/session/${this.sessionId}${p}`, body);
  }

  // Runs `script` as a function body in the page (use `return`); args are `arguments[i]`.
  execute(script, ...args) {
    return this.wd('POST', '/execute/sync', { script, args });
  }

  // Like execute, with the completion callback as the last argument.
  executeAsync(script, ...args) {
    return this.wd('POST', '/execute/async', { script, args });
  }

  // Calls a host command through window.__QUILLET_SHELL__.invoke. Resolves { ok: true, value }
  // or { ok: false, error } (the rejection text); never throws for a command error.
  invoke(command, args) {
    return this.executeAsync(`
      const done = arguments[arguments.length - 1];
      const shell = window.__QUILLET_SHELL__;
      if (!shell) { done({ ok: false, error: 'no shell object' }); return; }
      const call = arguments.length > 2 ? shell.invoke(arguments[0], arguments[1]) : shell.invoke(arguments[0]);
      call.then((value) => done({ ok: true, value: value === undefined ? null : value }),
                (error) => done({ ok: false, error: String(error) }));`, command, ...(args === undefined ? [] : [args]));
  }

  // Asks the app to close its window (window_close) without waiting for an answer that a
  // closing app may never send, then waits until the process has ended.
  async closeWindow() {
    await this.pid();
    // The call goes out after this script has answered; the app may be gone before any reply.
    await this.execute("setTimeout(() => window.__QUILLET_SHELL__.invoke('window_close'), 50); return true").catch(() => {});
    await waitFor(async () => !(await this.alive()), { message: 'app exit' });
  }

  xdotool(...args) {
    return run('xdotool', args, { env: this.env });
  }

  // X id (decimal string) of the main window, found by its title (also while hidden).
  async windowId() {
    if (this._wid) return this._wid;
    this._wid = await waitFor(async () => {
      const r = await this.xdotool('search', '--name', '^Quillet Tessik');
      return r.stdout.trim().split('\n').filter(Boolean)[0];
    }, { message: 'main window' });
    return this._wid;
  }

  // { x, y, width, height, viewable } of the main window (absolute position).
  async geometry() {
    const r = await run('xwininfo', ['-id', await this.windowId()], { env: this.env });
    const num = (label) => Number((r.stdout.match(new RegExp(`${label}:\\s+(-?\\d+)`)) || [])[1]);
    return {
      x: num('Absolute upper-left X'), y: num('Absolute upper-left Y'),
      width: num('Width'), height: num('Height'),
      viewable: /Map State:\s+IsViewable/.test(r.stdout),
    };
  }

  // xprop output for the main window, optionally limited to the named properties.
  async xprop(...props) {
    return (await run('xprop', ['-id', await this.windowId(), ...props], { env: this.env })).stdout;
  }

  // Width and height of the screen.
  async screenSize() {
    const r = await run('xdpyinfo', [], { env: this.env });
    const m = r.stdout.match(/dimensions:\s+(\d+)x(\d+)/);
    return { width: Number(m[1]), height: Number(m[2]) };
  }

  // Process id of the app (from _NET_WM_PID).
  async pid() {
    if (this._pid) return this._pid;
    const out = await this.xprop('_NET_WM_PID');
    this._pid = Number((out.match(/= (\d+)/) || [])[1]);
    return this._pid;
  }

  // Wall-clock time (ms) at which the app process started, from /proc (10 ms resolution).
  async processStartedAt() {
    const pid = await this.pid();
    const fields = fs.readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
    const ticks = Number(fields[19]);  // starttime, in clock ticks since boot
    const uptime = Number(fs.readFileSync('/proc/uptime', 'utf8').split(' ')[0]);
    return Date.now() - (uptime * 1000 - ticks * 10);
  }

  // Times (ms) at which the main window entered the window manager's client list, i.e. was
  // shown while not managed. One entry per showing from hidden.
  async shownAt() {
    const wid = await this.windowId();
    const times = [];
    let present = false;
    for (const { at, ids } of this.clientLists) {
      const now = ids.includes(wid);
      if (now && !present) times.push(at);
      present = now;
    }
    return times;
  }

  // True while the app process exists and is not a zombie.
  async alive() {
    const pid = await this.pid();
    try {
      const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
      return !/^\d+ \(.*\) Z/.test(stat);
    } catch {
      return false;
    }
  }

  // PNG of the page (WebDriver screenshot); written to `file` when given, returned as a Buffer.
  // Pictures kept for people to look at (a `file`) are taken only with QUILLET_E2E_SHOTS set: the
  // web view's screenshot can stall for minutes on a busy machine, and no test reads them.
  async screenshot(file) {
    if (file && !process.env.QUILLET_E2E_SHOTS) return null;
    const png = Buffer.from(await this.wd('GET', '/screenshot'), 'base64');
    if (file) fs.writeFileSync(file, png);
    return png;
  }

  async close() {
    if (this.sessionId) {
      await Promise.race([this.wd('DELETE', '').catch(() => {}), sleep(3000)]);
      this.sessionId = null;
    }
    await killProc(this.driver);
    await killProc(this.spy);
    await killProc(this.openbox);
    await killProc(this.xvfb);
    liveApps.delete(this);
    // A browser a test started may still be writing its profile under the folder for a moment
    // after it was killed (its child processes end after it): removal is tried again then.
    if (this.ownsDirs && !process.env.QUILLET_E2E_KEEP) fs.rmSync(this.dirs.root, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
  }
}
