// Two real app instances signed in to one account on our real sync server: a change on A is
// shown on B with no click (20 changes, the time each took reported), B locked takes it in at the
// unlock, and after the server was stopped and started again both reconnect and catch up. Once
// on SQLite, once on PostgreSQL with each app on its own server process.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { launch, waitFor } from './harness.js';
import { pageBooted, typeMasterPassword, vaultOpen, keepUnlocked } from '../support/app-gate.js';
import { startSyncServer } from '../support/cloud.js';
import { registerInApp, loginInApp } from '../support/account-ui.js';
import { sqliteStorage, tempDir, freePort, startPostgres } from '../../server/test/harness.mjs';

const P = 'live master pass 2027';
const CHANGES = 20;

async function run(app, expr, ...args) {
  const r = await app.executeAsync(`const done = arguments[arguments.length - 1];
    Promise.resolve().then(() => (${expr})).then((v) => done({ ok: true, v: v === undefined ? null : v }),
      (e) => done({ ok: false, e: String((e && e.message) || e) }));`, ...args);
  if (!r.ok) throw new Error(r.e);
  return r.v;
}
const titles = (app) => app.execute('return vaultItems.filter((i) => !i.isDeleted).map((i) => i.title)');
const idle = (app) => waitFor(async () => !(await app.execute('return desktopCloudSyncRunning')), { timeout: 60000, message: 'sync run ended' });
const item = (id, title) => ({ id, type: 'login', title, vault: 'personal', isFavorite: false, updatedAt: '2027-01-01 10:00',
  fields: { username: `${id}@example.org`, password: `pw-${id}` }, customFields: [], tags: [], notes: '', passwordHistory: [] });
const addItem = (app, it) => run(app, 'Promise.resolve(vaultItems.push(arguments[0])).then(() => persistVaultItemsToExeDir())', it);
const unlock = async (app) => {
  await typeMasterPassword(app, P);
  await app.execute("document.getElementById('desktopGateSubmit').click()");
  await vaultOpen(app);
  await keepUnlocked(app);
};
const shows = (app, title, message) => waitFor(async () => (await titles(app)).includes(title), { timeout: 90000, interval: 50, message });

// Starts the servers (one per app) and returns { bases, restart, stop }.
async function servers(kind) {
  if (kind === 'sqlite') {
    const storage = sqliteStorage(tempDir());
    const port = await freePort();
    const args = ['--listen', `127.0.0.1:${port}`];
    let s = await startSyncServer({ storage, args });
    return { bases: [s.base, s.base], async restart(between) { await s.stop(); await between(); s = await startSyncServer({ storage, args }); }, stop: () => s.stop() };
  }
  const cluster = await startPostgres();
  const storage = await cluster.storage();
  const ports = [await freePort(), await freePort()];
  let list = await Promise.all(ports.map((p) => startSyncServer({ storage, args: ['--listen', `127.0.0.1:${p}`] })));
  return {
    bases: list.map((s) => s.base),
    async restart(between) {
      await Promise.all(list.map((s) => s.stop()));
      await between();
      list = await Promise.all(ports.map((p) => startSyncServer({ storage, args: ['--listen', `127.0.0.1:${p}`] })));
    },
    async stop() { await Promise.all(list.map((s) => s.stop())); cluster.stop(); },
  };
}

for (const kind of ['sqlite', 'postgres']) {
  test(`live sync between two running apps (${kind}${kind === 'postgres' ? ', each app on its own server process' : ''})`, { timeout: 900000 }, async (t) => {
    const srv = await servers(kind);
    const [A, B] = await Promise.all([launch(), launch()]);
    try {
      await Promise.all([pageBooted(A), pageBooted(B)]);
      await unlock(A);
      await addItem(A, item('a0', 'A start'));
      const account = { username: `live${kind}${process.pid}`, password: 'account pass 1' };
      await registerInApp(A, { base: srv.bases[0], email: `${account.username}@example.org`, username: account.username, password: account.password });
      await idle(A);
      await loginInApp(B, { base: srv.bases[1], account: account.username, password: account.password });
      await run(B, 'refreshDesktopRemoteMeta(false).then(() => showDesktopGate())');
      await unlock(B);
      await shows(B, 'A start', 'B opened the account\'s backup');
      for (const app of [A, B]) await waitFor(() => app.execute('return liveSyncState().connected'), { timeout: 30000, message: 'live stream open' });

      // A change on A, shown on B without anything done on B.
      const times = [];
      for (let i = 0; i < CHANGES; i++) {
        await idle(A);
        const t0 = Date.now();
        await addItem(A, item(`live${i}`, `Live ${i}`));
        await shows(B, `Live ${i}`, `change ${i} shown on B`);
        times.push(Date.now() - t0);
      }
      const sorted = [...times].sort((x, y) => x - y);
      t.diagnostic(`${kind}: a change on A shown on B after p50 ${sorted[Math.floor(CHANGES / 2)]} ms, worst ${sorted.at(-1)} ms over ${CHANGES} changes (A's save, its 3 s debounce, the upload, the event, B's merge)`);

      // B locked: the change waits for the unlock.
      await idle(B);
      await B.execute('lockDesktopVaultNow()');
      await idle(A);
      await addItem(A, item('locked', 'While B was locked'));
      await waitFor(async () => (await run(A, 'getDesktopCloudSession().lastSyncAt')) && !(await A.execute('return desktopCloudSyncRunning || isDesktopCloudSyncScheduled()')), { timeout: 60000, message: 'A uploaded' });
      await unlock(B);
      await shows(B, 'While B was locked', 'merged at B\'s unlock');

      // The server goes away; A changes meanwhile; once it is back both reconnect and B catches up.
      await srv.restart(async () => {
        for (const app of [A, B]) await waitFor(async () => !(await app.execute('return liveSyncState().connected')), { timeout: 60000, message: 'stream down' });
        await addItem(A, item('outage', 'Made during the outage'));
      });
      await shows(B, 'Made during the outage', 'B caught up after the restart');
      for (const app of [A, B]) await waitFor(() => app.execute('return liveSyncState().connected'), { timeout: 60000, message: 'reconnected' });
    } finally {
      await A.close();
      await B.close();
      await srv.stop();
    }
  });
}
