// Vault workspace at 10 000 items: one keystroke in the search box → list redrawn (and laid
// out), and selecting an item → detail pane drawn, p50/p95, each beside the same figure for a
// 100-item vault measured in the same run. First in Chromium (preview page), then in the real
// app (WebKitGTK under Xvfb), where the memory of the host and its web processes is also read, as
// RSS, PSS and USS; then the real app once more at 50 000 and 100 000 items. The floor, read in
// the same run: the smallest WebKitGTK window that loads a one-line page. Targets: p95 ≤ 16 ms at
// 10 000 items, ≤ 33 ms at 50 000 and ≤ 16 ms at 100 000; the vault's own memory (unlocked and
// left idle, less locked) ≤ 4 KB per item, and its peak during the unlock ≤ 1.5× that.
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { execSync, spawn } from 'node:child_process';
import os from 'node:os';
import { chromium } from '@playwright/test';
import { pageRunner } from './in-page.mjs';
import { launch, waitFor, assetsDir, buildDir, repoRoot, startXvfb, killProc, sleep } from '../tests/e2e/harness.js';
import { benchDocument, writeVaultFile } from './vault-fixture.mjs';
import { treeMemoryKb } from './proc.mjs';

const N = 10000;
const SMALL = 100;
const LARGE = [50000, 100000];
const PASSWORD = 'Bench-Master-Password-2026';
const onlyChromium = process.argv.includes('--chromium-only');
const skipChromium = process.argv.includes('--real-only');
const skipLarge = process.argv.includes('--no-large');

const types = ['login', 'database', 'server', 'credit-card', 'api-credential', 'wireless-router'];
function desktopItems(n) {
  return Array.from({ length: n }, (_, i) => ({
    id: `item-${1700000000000 + i}`, type: types[i % types.length], title: `条目 ${i} · Service ${i % 97}`,
    vault: ['personal', 'work', 'ops', ''][i % 4], isFavorite: i % 9 === 0,
    updatedAt: `2026-${String(1 + (i % 12)).padStart(2, '0')}-${String(1 + (i % 28)).padStart(2, '0')} 10:${String(i % 60).padStart(2, '0')}`,
    fields: { url: `https://s${i}.example.com`, username: `user${i}@example.com`, password: `P@ss-${i}-${(i * 7919) % 100003}`, totp: i % 13 ? '' : 'JBSWY3DPEHPK3PXP' },
    customFields: i % 5 ? [] : [{ label: '恢复码', value: `RC-${i}`, isSecret: true }],
    tags: i % 3 ? [] : ['工作'], notes: i % 7 ? '' : `备注 ${i}`, passwordHistory: [],
  }));
}

// Runs in the page: keystrokes typed and erased one by one, then selections of spread rows.
const PAGE_MEASURE = `
  const input = document.getElementById('vaultSearchInput');
  const list = document.getElementById('vaultList');
  const pane = document.getElementById('vaultDetailPane');
  const frame = () => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
  const typing = [];
  const word = 'service 4';
  const steps = [];
  for (let i = 1; i <= word.length; i++) steps.push(word.slice(0, i));
  for (let i = word.length - 1; i >= 0; i--) steps.push(word.slice(0, i));
  // The first round warms up the JIT and the icon cache and is not counted.
  for (let round = 0; round < 4; round++) {
    for (const text of steps) {
      const t0 = performance.now();
      input.value = text;
      input.dispatchEvent(new Event('input', { bubbles: true }));
      void list.offsetHeight;
      if (round) typing.push(performance.now() - t0);
      await frame();
    }
  }
  const selecting = [];
  // Stages of a selection, measured on the selection just made: the pane's markup and DOM
  // (renderDetailPane), then its style and layout.
  const paneDraw = [];
  const paneLayout = [];
  for (let i = 0; i < 50; i++) {
    const rows = list.querySelectorAll('.vault-row');
    const row = rows[(i * 7) % rows.length];
    const t0 = performance.now();
    row.click();
    void pane.offsetHeight;
    if (i >= 10) selecting.push(performance.now() - t0);
    await frame();
    if (typeof renderDetailPane !== 'function') continue;
    const t1 = performance.now();
    renderDetailPane();
    const t2 = performance.now();
    void pane.offsetHeight;
    if (i >= 10) { paneDraw.push(t2 - t1); paneLayout.push(performance.now() - t2); }
    await frame();
  }
  return { typing, typedSteps: steps, selecting, paneDraw, paneLayout };
`;

const pct = (a, p) => { const s = [...a].sort((x, y) => x - y); return s[Math.min(s.length - 1, Math.floor(s.length * p))]; };
const fmt = (a) => `p50 ${pct(a, 0.5).toFixed(1)} ms, p95 ${pct(a, 0.95).toFixed(1)} ms`;

// The keystrokes that took longest, by the text in the box after them (median of the rounds).
function slowestSteps(r, k = 3) {
  const by = new Map();
  r.typing.forEach((t, i) => {
    const text = r.typedSteps[i % r.typedSteps.length];
    by.set(text, [...(by.get(text) || []), t]);
  });
  return [...by].map(([text, a]) => [text, pct(a, 0.5)]).sort((a, b) => b[1] - a[1]).slice(0, k)
    .map(([text, t]) => `"${text}" ${t.toFixed(1)}`).join(', ');
}

function stages(r) {
  return r.paneDraw.length ? `pane markup+DOM ${fmt(r.paneDraw)}, pane style+layout ${fmt(r.paneLayout)}` : '';
}

function report(where, big, small) {
  console.log(`${where}: search keystroke → list, ${N} items: ${fmt(big.typing)}; ${SMALL} items: ${fmt(small.typing)}; p95 ratio ${(pct(big.typing, 0.95) / pct(small.typing, 0.95)).toFixed(2)}× (target p95 ≤ 16 ms)`);
  console.log(`${where}:   slowest keystrokes (p50), ${N} items: ${slowestSteps(big)}`);
  console.log(`${where}: select item → detail pane, ${N} items: ${fmt(big.selecting)}; ${SMALL} items: ${fmt(small.selecting)}; p95 ratio ${(pct(big.selecting, 0.95) / pct(small.selecting, 0.95)).toFixed(2)}× (target p95 ≤ 16 ms)`);
  console.log(`${where}:   stages, ${N} items: ${stages(big)}; ${SMALL} items: ${stages(small)}`);
}

async function chromiumRun() {
  const types = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8', '.css': 'text/css', '.svg': 'image/svg+xml', '.png': 'image/png' };
  const server = http.createServer((req, res) => {
    const name = new URL(req.url, 'http://x').pathname.slice(1) || 'index.html';
    const file = path.join(assetsDir, path.basename(name));
    if (!fs.existsSync(file)) { res.writeHead(404); res.end(); return; }
    res.writeHead(200, { 'content-type': types[path.extname(file)] || 'application/octet-stream' });
    // Marked for tests as the page-test server does (ui/src/app/surface.js): the page publishes
    // the functions and vault state this run drives it through.
    if (path.basename(file) === 'index.html') res.end(fs.readFileSync(file, 'utf8').replace(/<html\b/i, '<html data-quillet-test-surface'));
    else res.end(fs.readFileSync(file));
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--no-sandbox', '--disable-gpu'] });
  try {
    const page = await browser.newPage({ viewport: { width: 1400, height: 900 } });
    const measureWith = async (items) => {
      await page.goto(`http://127.0.0.1:${server.address().port}/index.html`);
      await page.waitForFunction(() => typeof globalThis.renderVaultList === 'function');
      await page.evaluate((list) => {
        globalThis.vaultItems = list;
        globalThis.desktopVaultUnlocked = true;
        globalThis.desktopStorageInitialized = true;
        globalThis.hideDesktopGate?.();
        globalThis.setAppMode?.('vault', { skipGate: true });
        globalThis.renderVaultTypeFilters();
        globalThis.renderVaultList();
        globalThis.renderDetailPane();
      }, items);
      return page.evaluate(`(async () => { ${PAGE_MEASURE} })()`);
    };
    const small = await measureWith(desktopItems(SMALL));
    const big = await measureWith(desktopItems(N));
    report('Chromium', big, small);
  } finally {
    await browser.close();
    server.close();
  }
}

function flatItems(n) {
  return desktopItems(n).map((it) => ({
    ...it, category: it.type === 'login' ? 'web' : it.type, username: it.fields.username, password: it.fields.password,
    url: it.fields.url, totpKey: it.fields.totp, updatedAt: new Date(Date.UTC(2026, 0, 1) + Number(it.id.slice(5)) % 1e7).toISOString(),
  }));
}

async function realAppRun(n) {
  const app = await launch({ prepare: writeVaultFile(benchDocument(flatItems(n)), PASSWORD) });
  const run = pageRunner(app);
  try {
    await app.wd('POST', '/timeouts', { script: 900000 });
    await waitFor(() => app.execute('return window.desktopStorageInitialized === true'), { timeout: 60000 });
    await new Promise((r) => setTimeout(r, 1000));
    const pid = await app.pid();
    const locked = treeMemoryKb(pid);
    // The peak while the unlock runs: read every 50 ms.
    let peak = locked;
    const sampler = setInterval(() => { const m = treeMemoryKb(pid); if (m.pss > peak.pss) peak = m; }, 50);
    let ok;
    try {
      ok = await run(`document.getElementById('desktopGateInput').value = arguments[0];
        await unlockDesktopVaultSubmit();
        return desktopVaultUnlocked && vaultItems.length;`, PASSWORD);
      // The work the unlock leaves for later (first frame, audit) counts too: the peak is read
      // until the reading 1 s after it.
      await sleep(1000);
    } finally {
      clearInterval(sampler);
    }
    if (ok !== n) throw new Error(`unlock failed: ${JSON.stringify(ok)}`);
    const unlocked = treeMemoryKb(pid);
    if (unlocked.pss > peak.pss) peak = unlocked;
    const result = await run(PAGE_MEASURE);
    if (result.error) throw new Error(result.error);
    await new Promise((r) => setTimeout(r, 1000));
    result.memory = treeMemoryKb(await app.pid());
    // The engine hands freed heap back to the system some seconds later: left idle, the
    // reading falls to what the open vault really holds. Read every 5 s, at least for 10 s,
    // until it stops falling (≤ 40 s).
    const settledAt = Date.now();
    let settled = result.memory;
    for (let prev = Infinity; Date.now() - settledAt < 40000 && (Date.now() - settledAt < 10000 || prev - settled.pss > 1024);) {
      prev = settled.pss;
      await new Promise((r) => setTimeout(r, 5000));
      settled = treeMemoryKb(await app.pid());
    }
    result.stagesKb = { locked, peak, unlocked, settled, settledAfterS: Math.round((Date.now() - settledAt) / 1000) };
    return result;
  } finally {
    await app.close();
  }
}

const mb = (kb) => `${(kb / 1024).toFixed(0)} MB`;
const memLine = (m) => `RSS ${mb(m.rss)}, PSS ${mb(m.pss)}, USS ${mb(m.uss)} (${m.names.join(', ')}; RSS/PSS each)`;
// PSS and USS of all app processes at the lock screen (the file read), at the peak of the unlock,
// 1 s after unlocking, after the searches and selections above, and once idle: where the growth
// with the vault's size comes from.
const both = (m) => `${mb(m.pss)}/${mb(m.uss)}`;
const memStages = (r) => `PSS/USS locked ${both(r.stagesKb.locked)} → peak of the unlock ${both(r.stagesKb.peak)} → unlocked ${both(r.stagesKb.unlocked)} → after search and selection ${both(r.memory)} → left idle ${both(r.stagesKb.settled)} (${r.stagesKb.settledAfterS} s later)`;
// The vault's own cost: what the open vault holds beyond the lock screen, per item (USS, which
// other processes do not change), and the unlock's peak beside it.
function ownCost(r, n) {
  const { locked, peak, settled } = r.stagesKb;
  const rest = settled.uss - locked.uss;
  const top = peak.uss - locked.uss;
  return `vault's own memory, ${n} items: +${mb(rest)} at rest (${(rest / n).toFixed(1)} KB per item; target ≤ 4 KB), ` +
    `peak of the unlock +${mb(top)} (${rest > 0 ? (top / rest).toFixed(2) : '—'}× the rest; target ≤ 1.5×)`;
}

// The floor: the smallest WebKitGTK window that loads a one-line page (bench/trivial_webview.c),
// on an X server of its own with the app's kind of environment, read once it has been shown and
// left for 5 s.
async function floorMemory() {
  const bin = path.join(buildDir, 'bench/trivial-webview');
  const src = path.join(repoRoot, 'bench/trivial_webview.c');
  if (!fs.existsSync(bin) || fs.statSync(src).mtimeMs > fs.statSync(bin).mtimeMs) {
    fs.mkdirSync(path.dirname(bin), { recursive: true });
    execSync(`cc -O2 -o ${bin} ${src} $(pkg-config --cflags --libs gtk+-3.0 webkit2gtk-4.1)`, { stdio: 'inherit' });
  }
  const x = await startXvfb('1920x1080x24');
  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'quillet-floor-'));
  fs.mkdirSync(path.join(home, 'runtime'), { mode: 0o700 });
  const env = { ...process.env, DISPLAY: x.display, HOME: home, XDG_RUNTIME_DIR: path.join(home, 'runtime'),
    DBUS_SESSION_BUS_ADDRESS: `unix:path=${path.join(home, 'runtime/no-bus')}`, NO_AT_BRIDGE: '1', GTK_A11Y: 'none' };
  delete env.WAYLAND_DISPLAY; delete env.XAUTHORITY;
  const proc = spawn(bin, [], { env, stdio: 'ignore' });
  try {
    await waitFor(() => {
      try { return execSync(`xdotool search --onlyvisible --pid ${proc.pid} --name .`, { env, stdio: ['ignore', 'pipe', 'ignore'] }).length > 0; } catch { return false; }
    }, { timeout: 30000, message: 'the trivial web view window' });
    await sleep(5000);
    return treeMemoryKb(proc.pid);
  } finally {
    await killProc(proc);
    await killProc(x.proc);
    fs.rmSync(home, { recursive: true, force: true });
  }
}

if (!skipChromium) await chromiumRun();
if (!onlyChromium) {
  const floor = await floorMemory();
  console.log(`Floor (smallest WebKitGTK window, one-line page): ${memLine(floor)}`);
  const small = await realAppRun(SMALL);
  const big = await realAppRun(N);
  report('Real app (WebKitGTK)', big, small);
  console.log(`Real app memory, ${N} items: ${memLine(big.memory)}`);
  console.log(`Real app memory, ${SMALL} items: ${memLine(small.memory)} (target PSS ≤ 200 MB at ${N} items)`);
  console.log(`Real app memory stages, ${N} items: ${memStages(big)}; ${SMALL} items: ${memStages(small)}`);
  console.log(`Real app ${ownCost(big, N)}; the lock screen at ${N} items is ${(big.stagesKb.locked.uss / floor.uss).toFixed(2)}× the floor's USS`);
  // The large cases: the list and search at five and ten times the usual vault.
  if (!skipLarge) {
    for (const n of LARGE) {
      const huge = await realAppRun(n);
      const target = n === 50000 ? 33 : 16;
      console.log(`Real app (WebKitGTK): search keystroke → list, ${n} items: ${fmt(huge.typing)} (target p95 ≤ ${target} ms); select item → detail pane: ${fmt(huge.selecting)}`);
      console.log(`Real app (WebKitGTK):   slowest keystrokes (p50), ${n} items: ${slowestSteps(huge)}; select stages: ${stages(huge)}`);
      console.log(`Real app memory, ${n} items: ${memLine(huge.memory)}; stages: ${memStages(huge)}`);
      console.log(`Real app ${ownCost(huge, n)}`);
    }
  }
}
