// Runs the same test groups against the embedded SQLite backend and a throw-away PostgreSQL.
import { after } from 'node:test';
import path from 'node:path';
import { startPostgres, startServer, sqliteStorage, tempDir, TestClock } from './harness.mjs';

let cluster = null;
export async function postgres() {
  if (!cluster) cluster = await startPostgres();
  return cluster;
}
after(() => { if (cluster) cluster.stop(); cluster = null; });

export const BACKENDS = ['sqlite', 'postgres'];

// A fresh server (own database, own clock) for one test group; stopped by the returned `stop`.
export async function freshServer(backend, opts = {}) {
  const dir = tempDir();
  const clock = new TestClock(dir);
  const storage = backend === 'sqlite' ? sqliteStorage(path.join(dir, 'data')) : await (await postgres()).storage();
  const server = await startServer({ storage, clock, ...opts });
  return { ...server, clock, storage, dir };
}
