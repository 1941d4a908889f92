// What installing every tool costs the real app: the web process's resident and proportional
// memory (from /proc/<pid>/smaps_rollup) with the vault open and no plugin installed, then after
// "一键在线安装全部" from our sync server serving the built plugin centre on loopback; and the
// time from the start of the install to the count toast; and, after a restart on the same data,
// the web process with all 71 stored tools registered (a tool's code and the runtime it needs
// run when it is first opened) beside the one with none. Target: installed tools add at most
// 30 MB to the web process. BENCH_ROUNDS and BENCH_LATER_MS change the rounds and the later wait.
import fs from 'node:fs';
import path from 'node:path';
import { launch, waitFor, buildDir, sleep } from '../tests/e2e/harness.js';
import { startSyncServer } from '../tests/support/cloud.js';
import { descendants } from './proc.mjs';

const CENTRE = path.join(buildDir, 'plugin-centre');
const PACK = path.join(CENTRE, 'packages', 'Quillet-all-plugins-pack.qlplugin.json');
const ROUNDS = Number(process.env.BENCH_ROUNDS || 3);
const SETTLE_MS = 4000;
const LATER_MS = Number(process.env.BENCH_LATER_MS || 30000);

function webProcessPid(appPid) {
  const pid = descendants(appPid).find((p) => {
    try { return fs.readFileSync(`/proc/${p}/comm`, 'utf8').trim().startsWith('WebKitWebProces'); } catch { return false; }
  });
  if (!pid) throw new Error('no WebKitWebProcess under the app');
  return pid;
}

function rollupKb(pid) {
  const text = fs.readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
  const field = (name) => Number((text.match(new RegExp(`^${name}:\\s+(\\d+) kB`, 'm')) || [])[1] || 0);
  return { rss: field('Rss'), pss: field('Pss') };
}

const mb = (kb) => (kb / 1024).toFixed(1);

// Opens the app on a new vault, or on the vault of `dirs` with `password`; returns the app and
// the pass phrase.
async function openVault(env, dirs, password) {
  const app = await launch({ env, dirs });
  app.ownsDirs = false;
  await app.wd('POST', '/timeouts', { script: 300000 });
  await waitFor(() => app.execute("return window.__quilletBootDone === true && window.desktopStorageInitialized === true && !!document.getElementById('desktopVaultGate').dataset.gateMode"),
    { timeout: 60000, message: 'gate' });
  if (password) {
    await app.execute("const i = document.getElementById('desktopGateInput'); i.value = arguments[0]; i.dispatchEvent(new Event('input', { bubbles: true })); return true", password);
  } else {
    password = await app.execute("return document.getElementById('desktopGateInput').value");
  }
  await app.execute("document.getElementById('desktopGateSubmit').click(); return true");
  await waitFor(() => app.execute('return window.desktopVaultUnlocked === true && !window.desktopGateBusy'), { timeout: 60000, message: 'unlocked' });
  return { app, password };
}

async function oneRound(env) {
  const first = await openVault(env);
  let app = first.app;
  const dirs = app.dirs;
  try {
    const web = webProcessPid(await app.pid());
    await sleep(SETTLE_MS);
    const before = rollupKb(web);
    const r = await app.executeAsync(`const done = arguments[arguments.length - 1];
      const t0 = performance.now();
      window.openPluginMarketplaceModal();
      window.installAllPluginsOnline().then(() => done({ ms: performance.now() - t0,
        n: Object.keys(window.__QUILLET_PLUGINS_REG__).length,
        toast: document.getElementById('appToast')?.textContent || '' }), (e) => done({ error: String(e) }));`);
    if (r.error || r.n !== 71) throw new Error(`install all failed: ${JSON.stringify(r)}`);
    await app.execute('window.closePluginMarketplaceModal(); return true');
    await sleep(SETTLE_MS);
    const after = rollupKb(web);
    // What the install leaves behind once the page has been idle a while: the garbage of the
    // install (the parsed pack, each package run once to check it) is collected by then.
    await sleep(LATER_MS - SETTLE_MS);
    const later = rollupKb(web);
    await app.closeWindow();
    await app.close();
    ({ app } = await openVault(env, dirs, first.password));
    await waitFor(() => app.execute('return Object.keys(window.__QUILLET_PLUGINS_REG__ || {}).length === 71'), { timeout: 60000, message: 'stored tools loaded' });
    await sleep(SETTLE_MS);
    const restarted = rollupKb(webProcessPid(await app.pid()));
    return { before, after, later, restarted, ms: r.ms };
  } finally {
    await app.close();
    fs.rmSync(dirs.root, { recursive: true, force: true });
  }
}

const server = await startSyncServer({ args: ['--plugin-centre', CENTRE] });
try {
  const env = { QUILLET_PLUGIN_CENTER: `${server.base}/quillet-plugins/` };
  const rounds = [];
  for (let i = 0; i < ROUNDS; i++) rounds.push(await oneRound(env));
  const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
  for (const [i, r] of rounds.entries()) {
    console.log(`round ${i + 1}: web process RSS ${mb(r.before.rss)} → ${mb(r.after.rss)} MB after install all (${mb(r.later.rss)} MB ${LATER_MS / 1000} s later) → ${mb(r.restarted.rss)} MB after a restart; PSS ${mb(r.before.pss)} → ${mb(r.after.pss)} (${mb(r.later.pss)}) → ${mb(r.restarted.pss)} MB; install all ${Math.round(r.ms)} ms`);
  }
  const d = (key, from, to) => mb(median(rounds.map((r) => r[to][key] - r[from][key])));
  console.log(`Pack ${(fs.statSync(PACK).size / 1024).toFixed(1)} KB, install all ${Math.round(median(rounds.map((r) => r.ms)))} ms (median of ${ROUNDS}).`);
  console.log(`Web process, right after install all: +${d('rss', 'before', 'after')} MB RSS, +${d('pss', 'before', 'after')} MB PSS`);
  console.log(`Web process, ${LATER_MS / 1000} s after install all: +${d('rss', 'before', 'later')} MB RSS, +${d('pss', 'before', 'later')} MB PSS`);
  console.log(`Web process, 71 stored tools loaded after a restart vs none: +${d('rss', 'before', 'restarted')} MB RSS, +${d('pss', 'before', 'restarted')} MB PSS (target ≤ 30 MB)`);
} finally {
  await server.stop();
}
