// Login limits that parallel attempts cannot slip past, that slow guessing down without locking
// the owner out, and that see through a trusted reverse proxy only.
import { describe, it, after } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { call, register, startServer, sqliteStorage, tempDir, TestClock } from './harness.mjs';

const servers = [];
after(async () => { for (const s of servers) await s.stop(); });

async function server(args = []) {
  const dir = tempDir();
  const clock = new TestClock(dir);
  const s = await startServer({ storage: sqliteStorage(path.join(dir, 'data')), clock, args });
  servers.push(s);
  return { ...s, clock };
}
const login = (s, username, password, from) => call(s.base, 'POST', '/api/v1/vault/auth/login', {
  body: { username, password }, headers: from ? { 'X-Forwarded-For': from } : {} });

describe('login limits', () => {
  it('checks the password only for the attempts the count allows, however many run at once', async () => {
    const s = await server();
    const u = await register(s.base);
    // However long the burst takes on a busy machine, the first delay must not run out within it.
    s.clock.freeze();
    const results = await Promise.all(Array.from({ length: 60 }, () => login(s, u.username, 'wrong-one')));
    const checked = results.filter((r) => r.status === 400).length;
    const refused = results.filter((r) => r.status === 429);
    assert.equal(checked, 6, 'five free attempts and the one that starts the delay');
    assert.equal(refused.length, 54);
    for (const r of refused) assert.ok(Number(r.headers.get('retry-after')) >= 1);
  });

  it('keeps the owner in while another address guesses, and slows the guesser ever more', async () => {
    const s = await server(['--trusted-proxy', '127.0.0.1/32']);
    const u = await register(s.base);
    const attacker = '203.0.113.9', owner = '198.51.100.7';
    let waits = [];
    for (let i = 0; i < 40; i++) {
      const r = await login(s, u.username, 'wrong-one', attacker);
      if (r.status === 429) {
        const wait = Number(r.headers.get('retry-after'));
        waits.push(wait);
        s.clock.advance(wait);
      } else {
        assert.equal(r.status, 400);
      }
    }
    assert.ok(waits.length > 5, 'the guesser was slowed');
    assert.ok(waits.at(-1) > waits[0], `the waits grow: ${waits.join(' ')}`);
    assert.ok(waits.every((w) => w <= 15 * 60), 'never more than 15 minutes');
    // The owner, from elsewhere, waits at most a few seconds for the account-wide delay.
    let r = await login(s, u.username, u.password, owner);
    if (r.status === 429) {
      const wait = Number(r.headers.get('retry-after'));
      assert.ok(wait <= 5, `owner waits ${wait} s`);
      s.clock.advance(wait);
      r = await login(s, u.username, u.password, owner);
    }
    assert.equal(r.status, 200, r.text);
  });

  it('believes X-Forwarded-For only from a trusted proxy', async () => {
    // [server flags, per-address limit hit from one forwarded address then another]
    const cases = [
      [['--auth-limit', '3', '--trusted-proxy', '127.0.0.0/8'], 200],
      [['--auth-limit', '3'], 429],  // the header is the client's own claim: one address
      [['--auth-limit', '3', '--trusted-proxy', '10.0.0.0/8'], 429],
    ];
    for (const [args, second] of cases) {
      const s = await server(args);
      for (let i = 0; i < 3; i++) await login(s, 'nobody', 'x', '198.51.100.1');
      assert.equal((await login(s, 'nobody', 'x', '198.51.100.1')).status, 429, args.join(' '));
      const other = await login(s, 'nobody', 'x', '198.51.100.2');
      assert.equal(other.status === 400 ? 200 : other.status, second, args.join(' '));
    }
  });
});

describe('login limits and many users behind one address', () => {
  it('never slows down right passwords, however many come from one address', async () => {
    const s = await server();
    const users = [];
    for (let i = 0; i < 5; i++) users.push(await register(s.base));
    for (let round = 0; round < 12; round++) {
      for (const u of users) assert.equal((await login(s, u.username, u.password)).status, 200, `round ${round}`);
    }
  });
});
