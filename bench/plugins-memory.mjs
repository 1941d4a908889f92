// What installing every tool costs the real app: the web process's resident and proportional
// memory (from /proc/<pid>/smaps_rollup) with the vault open and no plugin installed, then after
// "一键在线安装全部" from our sync server serving the built plugin centre on loopback; and the
// time from the start of the install to the count toast. Target: the web process grows by at
// most 30 MB.
import fs from 'node:fs';
import path from 'node:path';
import { launch, waitFor, buildDir, sleep } from '../tests/e2e/harness.js';
import { startSyncServer } from '../tests/support/cloud.js';

const CENTRE = path.join(buildDir, 'plugin-centre');
const PACK = path.join(CENTRE, 'packages', 'Quillet-all-plugins-pack.qlplugin.json');
const ROUNDS = Number(process.env.BENCH_ROUNDS || 3);
const SETTLE_MS = 4000;

function descendants(rootPid) {
  const children = new Map();
  for (const d of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(d)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${d}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push(Number(d));
    } catch { /* process ended */ }
  }
  const out = [];
  const walk = (pid) => { out.push(pid); for (const c of children.get(pid) || []) walk(c); };
  walk(rootPid);
  return out;
}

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

async function oneRound(env) {
  const app = await launch({ env });
  try {
    await app.wd('POST', '/timeouts', { script: 300000 });
    await waitFor(() => app.execute("return window.__quilletBootDone === true && window.desktopStorageInitialized === true && document.getElementById('desktopVaultGate').dataset.gateMode === 'setup'"),
      { timeout: 60000, message: 'set-up gate' });
    await app.execute("document.getElementById('desktopGateSubmit').click(); return true");
    await waitFor(() => app.execute('return window.desktopVaultUnlocked === true && !window.desktopGateBusy'), { timeout: 60000, message: 'unlocked' });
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
    return { before, after, ms: r.ms };
  } finally {
    await app.close();
  }
}

const server = await startSyncServer({ args: ['--plugin-centre', CENTRE] });
try {
  const env = { QUILLET_PLUGIN_CENTER: `${server.base}/quillet-plugins/` };
  const rounds = [];
  for (let i = 0; i < ROUNDS; i++) rounds.push(await oneRound(env));
  const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
  for (const [i, r] of rounds.entries()) {
    console.log(`round ${i + 1}: web process RSS ${mb(r.before.rss)} → ${mb(r.after.rss)} MB (+${mb(r.after.rss - r.before.rss)}), PSS ${mb(r.before.pss)} → ${mb(r.after.pss)} MB (+${mb(r.after.pss - r.before.pss)}); install all ${Math.round(r.ms)} ms`);
  }
  const dRss = median(rounds.map((r) => r.after.rss - r.before.rss));
  const dPss = median(rounds.map((r) => r.after.pss - r.before.pss));
  console.log(`Installing all 71 tools (pack ${(fs.statSync(PACK).size / 1024).toFixed(1)} KB): web process +${mb(dRss)} MB RSS, +${mb(dPss)} MB PSS (median of ${ROUNDS}; target ≤ 30 MB); install all ${Math.round(median(rounds.map((r) => r.ms)))} ms`);
} finally {
  await server.stop();
}
