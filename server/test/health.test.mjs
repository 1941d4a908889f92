// The health check tells whether the server can work: it answers 503 while the database is gone.
import { describe, it, after } from 'node:test';
import assert from 'node:assert/strict';
import { call, startPostgres, startServer } from './harness.mjs';

describe('health with PostgreSQL stopped', () => {
  let cluster, s;
  after(async () => { await s?.stop(); cluster?.stop(); });

  it('answers 200 with the database up and 503 once it is stopped, and keeps answering', async () => {
    cluster = await startPostgres();
    s = await startServer({ storage: await cluster.storage() });
    const up = await call(s.base, 'GET', '/api/v1/vault/health');
    assert.equal(up.status, 200);
    assert.equal(up.body.success, true);
    cluster.stop();
    for (let i = 0; i < 3; i++) {
      const down = await call(s.base, 'GET', '/api/v1/vault/health');
      assert.equal(down.status, 503, down.text);
      assert.equal(down.body.success, false);
      assert.match(down.body.message, /数据库/);
    }
  });
});
