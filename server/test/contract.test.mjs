// The sync API as the app uses it, run against both storage backends.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { BACKENDS, freshServer } from './backends.mjs';
import {
  call, register, sha256, cipherEnvelope, publicJwk, wrappedKey, sealed, shareEnvelope,
} from './harness.mjs';
import { APP_VERSION } from '../../tests/support/version.js';

const CHINESE = /[\u4e00-\u9fff]/;

function assertEnvelope(r, success) {
  assert.ok(r.body, `answer is JSON: ${r.text.slice(0, 200)}`);
  assert.equal(r.body.success, success, r.text.slice(0, 300));
  assert.equal(typeof r.body.message, 'string');
  assert.match(r.body.message, CHINESE);
  assert.ok('data' in r.body);
}

// Every authenticated endpoint, with a body that would be valid if the token were.
const AUTHENTICATED = [
  ['GET', '/api/v1/vault/auth/profile'],
  ['POST', '/api/v1/vault/auth/profile', { nickname: 'n' }],
  ['POST', '/api/v1/vault/auth/password', { oldPassword: 'not the password', newPassword: 'another one' }],
  ['GET', '/api/v1/vault/backup?metaOnly=1'],
  ['GET', '/api/v1/vault/backup'],
  ['POST', '/api/v1/vault/backup', { encryptedBlob: cipherEnvelope() }],
  ['POST', '/api/v1/vault/share', { envelope: shareEnvelope(), expiresIn: 3600, maxViews: 1 }],
  ['GET', '/api/v1/vault/share'],
  ['DELETE', '/api/v1/vault/share/abc'],
  ['GET', '/api/v1/vault/keys/me'],
  ['PUT', '/api/v1/vault/keys/me', { publicJwk: publicJwk(), encryptedPrivate: cipherEnvelope() }],
  ['GET', '/api/v1/vault/keys/user/somebody'],
  ['GET', '/api/v1/vault/shared'],
  ['POST', '/api/v1/vault/shared', { blob: sealed(), wrappedKey: wrappedKey() }],
  ['GET', '/api/v1/vault/shared/v1'],
  ['PUT', '/api/v1/vault/shared/v1', { blob: sealed(), baseSha: 'x' }],
  ['DELETE', '/api/v1/vault/shared/v1'],
  ['POST', '/api/v1/vault/shared/v1/members', { username: 'x', role: 'editor', wrappedKey: wrappedKey() }],
  ['DELETE', '/api/v1/vault/shared/v1/members/x'],
  ['POST', '/api/v1/vault/shared/v1/rotate', { blob: sealed(), baseSha: 'x', wrappedKeys: { x: wrappedKey() } }],
  ['GET', '/api/v1/vault/emergency'],
  ['POST', '/api/v1/vault/emergency', { granteeUsername: 'x', waitDays: 7, wrappedKey: wrappedKey(),
    grantorWrappedKey: wrappedKey(), snapshot: sealed() }],
  ['PUT', '/api/v1/vault/emergency/g1/snapshot', { snapshot: sealed() }],
  ['POST', '/api/v1/vault/emergency/g1/request'],
  ['POST', '/api/v1/vault/emergency/g1/approve'],
  ['POST', '/api/v1/vault/emergency/g1/reject'],
  ['DELETE', '/api/v1/vault/emergency/g1'],
  ['POST', '/api/v1/vault/auth/logout'],  // last: it ends the valid token
];

for (const backend of BACKENDS) {
  describe(`sync API on ${backend}`, () => {
    let s;
    before(async () => { s = await freshServer(backend); });
    after(async () => { await s?.stop(); });

    it('health names the version and the registration switch', async () => {
      const r = await call(s.base, 'GET', '/api/v1/vault/health');
      assert.equal(r.status, 200);
      assertEnvelope(r, true);
      assert.equal(r.body.registrationOpen, true);
      assert.equal(r.body.data.registrationOpen, true);
      assert.equal(r.body.data.version, APP_VERSION);
    });

    it('logout ends the session it was sent with, and only that one', async () => {
      const u = await register(s.base);
      const second = await call(s.base, 'POST', '/api/v1/vault/auth/login', { body: { username: u.username, password: u.password } });
      assert.equal(second.status, 200);
      const out = await call(s.base, 'POST', '/api/v1/vault/auth/logout', { token: u.token });
      assert.equal(out.status, 200, out.text);
      assertEnvelope(out, true);
      const after = await call(s.base, 'GET', '/api/v1/vault/auth/profile', { token: u.token });
      assert.equal(after.status, 401);
      assert.equal((await call(s.base, 'POST', '/api/v1/vault/auth/logout', { token: u.token })).status, 401);
      assert.equal((await call(s.base, 'GET', '/api/v1/vault/auth/profile', { token: second.body.data.token })).status, 200);
    });

    it('registers, refuses duplicates by field and logs in with any of name, e-mail or phone', async () => {
      const reg = (body) => call(s.base, 'POST', '/api/v1/vault/auth/register', { body });
      const first = await reg({ username: '  Alice ', email: 'Alice@Example.org', password: 'secret-1', phone: '13800000001' });
      assert.equal(first.status, 200, first.text);
      assert.equal(first.body.data.username, 'Alice');
      assert.equal(first.body.data.email, 'alice@example.org');
      assert.match(first.body.data.token, /^[A-Za-z0-9_-]{43}$/);
      const dupes = [
        [{ username: 'ALICE', email: 'other1@example.org' }, /用户名/],
        [{ username: 'bob1', email: 'ALICE@example.org' }, /邮箱/],
        [{ username: 'bob2', email: 'other2@example.org', phone: ' 13800000001 ' }, /手机号/],
      ];
      for (const [body, field] of dupes) {
        const r = await reg({ password: 'secret-1', ...body });
        assert.equal(r.status, 409, JSON.stringify(body));
        assertEnvelope(r, false);
        assert.match(r.body.message, field);
      }
      const bad = [{ username: 'x', email: 'x@example.org', password: 'secret-1' },
        { username: 'carol', email: 'no-at-sign', password: 'secret-1' },
        { username: 'carol', password: 'secret-1' },
        { username: 'carol', email: 'carol@example.org', password: '12345' }];
      for (const body of bad) assert.equal((await reg(body)).status, 400, JSON.stringify(body));
      for (const login of ['alice', 'ALICE@example.org', '13800000001']) {
        const r = await call(s.base, 'POST', '/api/v1/vault/auth/login', { body: { username: login, password: 'secret-1' } });
        assert.equal(r.status, 200, login);
        assert.equal(r.body.data.username, 'Alice');
        assert.ok(r.body.data.token);
      }
      const wrong = await call(s.base, 'POST', '/api/v1/vault/auth/login', { body: { username: 'alice', password: 'nope-nope' } });
      const unknown = await call(s.base, 'POST', '/api/v1/vault/auth/login', { body: { username: 'nobody-here', password: 'nope-nope' } });
      assert.equal(wrong.status, 400);
      assert.equal(unknown.status, 400);
      assert.equal(wrong.body.message, unknown.body.message);
    });

    it('answers 401 only for a missing, unknown or expired token', async () => {
      const u = await register(s.base);
      for (const [method, p, body] of AUTHENTICATED) {
        for (const token of [undefined, 'not-a-token', 'A'.repeat(43)]) {
          const r = await call(s.base, method, p, { token, body });
          assert.equal(r.status, 401, `${method} ${p} token=${token}`);
          assertEnvelope(r, false);
        }
        // A valid token never gets 401, whatever else is wrong with the request.
        const ok = await call(s.base, method, p, { token: u.token, body });
        assert.notEqual(ok.status, 401, `${method} ${p}: ${ok.text}`);
        assert.ok(ok.status < 500, `${method} ${p}: ${ok.text}`);
      }
      // Malformed bodies without a token are still 401: authentication comes first.
      const r = await call(s.base, 'POST', '/api/v1/vault/backup', { raw: '{broken' });
      assert.equal(r.status, 401);
    });

    it('compare-and-swap table for backup uploads', async () => {
      const A = cipherEnvelope(11), B = cipherEnvelope(12), C = cipherEnvelope(13);
      const shaA = sha256(JSON.stringify(A));
      const cases = [
        // stored, base, expected status, stored afterwards
        [null, undefined, 200, 'C'],
        [null, '', 200, 'C'],
        [null, shaA, 409, null],
        [null, 'ffff', 409, null],
        ['A', undefined, 200, 'C'],
        ['A', '', 409, 'A'],
        ['A', shaA, 200, 'C'],
        ['A', sha256(JSON.stringify(B)), 409, 'A'],
      ];
      for (const [stored, base, want, after] of cases) {
        const u = await register(s.base, 'cas');
        if (stored) assert.equal((await call(s.base, 'POST', '/api/v1/vault/backup', { token: u.token, body: { encryptedBlob: A } })).status, 200);
        const body = { encryptedBlob: C, itemCount: 3, identityCount: 1, clientVersion: `desktop-${APP_VERSION}` };
        if (base !== undefined) body.baseSha256 = base;
        const r = await call(s.base, 'POST', '/api/v1/vault/backup', { token: u.token, body });
        const label = `stored=${stored} base=${base}`;
        assert.equal(r.status, want, `${label}: ${r.text}`);
        assertEnvelope(r, want === 200);
        const now = await call(s.base, 'GET', '/api/v1/vault/backup', { token: u.token });
        assert.equal(now.status, 200);
        if (after === null) assert.equal(now.body.data.hasBackup, false, label);
        else {
          const expected = after === 'A' ? A : C;
          assert.deepEqual(now.body.data.encryptedBlob, expected, label);
          assert.equal(now.body.data.payloadSha256, sha256(JSON.stringify(expected)), label);
          if (want === 200) assert.equal(r.body.data.payloadSha256, now.body.data.payloadSha256);
        }
      }
    });

    it('keeps the uploaded envelope text byte for byte and answers metaOnly without it', async () => {
      const u = await register(s.base);
      const none = await call(s.base, 'GET', '/api/v1/vault/backup?metaOnly=1', { token: u.token });
      assert.equal(none.status, 200);
      assert.equal(none.body.data.hasBackup, false);
      // Unusual spacing and key order: the checksum is over exactly this text.
      const env = cipherEnvelope(21);
      const text = `{ "ciphertext" : "${env.ciphertext}",\n "iv":"${env.iv}", "salt": "${env.salt}", "format":"quillet-envelope" }`;
      const raw = `{"encryptedBlob":${text},"itemCount":7,"identityCount":2,"clientVersion":"desktop-${APP_VERSION}","baseSha256":""}`;
      const put = await call(s.base, 'POST', '/api/v1/vault/backup', { token: u.token, raw });
      assert.equal(put.status, 200, put.text);
      assert.equal(put.body.data.payloadSha256, sha256(text));
      const full = await call(s.base, 'GET', '/api/v1/vault/backup', { token: u.token });
      assert.ok(full.text.includes(text), 'stored text returned verbatim');
      assert.equal(full.body.data.payloadSha256, sha256(text));
      const meta = await call(s.base, 'GET', '/api/v1/vault/backup?metaOnly=1', { token: u.token });
      assert.equal(meta.body.data.hasBackup, true);
      assert.equal(meta.body.data.itemCount, 7);
      assert.equal(meta.body.data.identityCount, 2);
      assert.equal(meta.body.data.email, `${u.username}@example.org`);
      assert.ok(!('encryptedBlob' in meta.body.data));
      // The envelope may also arrive as its JSON text.
      const asText = await call(s.base, 'POST', '/api/v1/vault/backup', { token: u.token,
        body: { encryptedBlob: JSON.stringify(cipherEnvelope(22)), baseSha256: sha256(text) } });
      assert.equal(asText.status, 200, asText.text);
      assert.equal(asText.body.data.payloadSha256, sha256(JSON.stringify(cipherEnvelope(22))));
      const profile = await call(s.base, 'GET', '/api/v1/vault/auth/profile', { token: u.token });
      assert.equal(profile.body.data.backupSummary.hasBackup, true);
    });

    it('lets exactly one of 100 concurrent uploads on the same base win', async () => {
      const u = await register(s.base);
      const first = await call(s.base, 'POST', '/api/v1/vault/backup', { token: u.token, body: { encryptedBlob: cipherEnvelope(1), baseSha256: '' } });
      const base = first.body.data.payloadSha256;
      const uploads = Array.from({ length: 100 }, (_, i) => call(s.base, 'POST', '/api/v1/vault/backup', {
        token: u.token, body: { encryptedBlob: cipherEnvelope(1, 48 + 3 * (i + 1)), baseSha256: base } }));
      const results = await Promise.all(uploads);
      const winners = results.filter((r) => r.status === 200);
      assert.equal(winners.length, 1);
      assert.equal(results.filter((r) => r.status === 409).length, 99);
      const now = await call(s.base, 'GET', '/api/v1/vault/backup', { token: u.token });
      assert.equal(now.body.data.payloadSha256, winners[0].body.data.payloadSha256);
    });

    it('answers CORS preflights and marks every answer, errors included, for any origin', async () => {
      for (const p of ['/api/v1/vault/backup', '/api/v1/vault/auth/login', '/api/v1/vault/shared/x/rotate', '/api/v1/vault/nothing']) {
        const r = await fetch(s.base + p, { method: 'OPTIONS', headers: { Origin: 'quillet://app',
          'Access-Control-Request-Method': 'POST', 'Access-Control-Request-Headers': 'authorization,content-type' } });
        assert.equal(r.status, 204, p);
        assert.equal(r.headers.get('access-control-allow-origin'), '*');
        assert.match(r.headers.get('access-control-allow-methods'), /GET, POST, PUT, DELETE, OPTIONS/);
        assert.match(r.headers.get('access-control-allow-headers'), /Authorization, Content-Type/);
        assert.ok(Number(r.headers.get('access-control-max-age')) > 0);
      }
      const errors = [
        await call(s.base, 'GET', '/api/v1/vault/backup'),
        await call(s.base, 'GET', '/api/v1/vault/nope'),
        await call(s.base, 'POST', '/api/v1/vault/auth/login', { raw: '{' }),
        await call(s.base, 'POST', '/api/v1/vault/auth/login', { raw: 'x'.repeat(70 * 1024) }),
      ];
      assert.deepEqual(errors.map((r) => r.status), [401, 404, 400, 413]);
      for (const r of errors) {
        assert.equal(r.headers.get('access-control-allow-origin'), '*');
        assert.equal(r.headers.get('set-cookie'), null);
        assertEnvelope(r, false);
      }
    });

    it('refuses malformed JSON and wrong types with 400, never 500', async () => {
      const u = await register(s.base);
      const cases = [
        ['POST', '/api/v1/vault/auth/login', '{"username":"a","password":'],
        ['POST', '/api/v1/vault/auth/login', '[]'],
        ['POST', '/api/v1/vault/auth/login', 'null'],
        ['POST', '/api/v1/vault/auth/login', ''],
        ['POST', '/api/v1/vault/auth/login', '{"username":5,"password":"x"}'],
        ['POST', '/api/v1/vault/auth/register', '{"username":"abc","email":["a@b.c"],"password":"secret-1"}'],
        ['POST', '/api/v1/vault/auth/login', '{"username":"\\ud800","password":"x"}'],
        ['POST', '/api/v1/vault/auth/login', '"\xff\xfe"'],
        ['POST', '/api/v1/vault/backup', '{"encryptedBlob":"not json"}', true],
        ['POST', '/api/v1/vault/backup', '{"encryptedBlob":{"salt":"a","iv":"b","ciphertext":"c"}}', true],
        ['POST', '/api/v1/vault/backup', JSON.stringify({ encryptedBlob: cipherEnvelope(), itemCount: -1 }), true],
        ['POST', '/api/v1/vault/backup', JSON.stringify({ encryptedBlob: cipherEnvelope(), itemCount: 1.5 }), true],
        ['POST', '/api/v1/vault/backup', JSON.stringify({ encryptedBlob: cipherEnvelope(), baseSha256: 7 }), true],
        ['POST', '/api/v1/vault/backup', JSON.stringify({ encryptedBlob: { ...cipherEnvelope(), iterations: 9999 } }), true],
        ['POST', '/api/v1/vault/share', JSON.stringify({ envelope: shareEnvelope(), expiresIn: '3600', maxViews: 1 }), true],
        ['POST', '/api/v1/vault/share', JSON.stringify({ envelope: { ...shareEnvelope(), iter: 300000 }, expiresIn: 3600, maxViews: 1 }), true],
        ['POST', '/api/v1/vault/share', JSON.stringify({ envelope: shareEnvelope(), expiresIn: 59, maxViews: 1 }), true],
        ['POST', '/api/v1/vault/share', JSON.stringify({ envelope: shareEnvelope(), expiresIn: 30 * 86400 + 1, maxViews: 1 }), true],
        ['POST', '/api/v1/vault/share', JSON.stringify({ envelope: shareEnvelope(), expiresIn: 3600, maxViews: 0 }), true],
        ['POST', '/api/v1/vault/share', JSON.stringify({ envelope: shareEnvelope(), expiresIn: 3600, maxViews: 101 }), true],
        ['PUT', '/api/v1/vault/keys/me', JSON.stringify({ publicJwk: { ...publicJwk(), d: 'secret' }, encryptedPrivate: cipherEnvelope() }), true],
        ['PUT', '/api/v1/vault/keys/me', JSON.stringify({ publicJwk: { ...publicJwk(), crv: 'P-384' }, encryptedPrivate: cipherEnvelope() }), true],
        ['POST', '/api/v1/vault/shared', JSON.stringify({ blob: sealed(), wrappedKey: { ...wrappedKey(), ct: 'AAAA' } }), true],
        ['POST', '/api/v1/vault/shared', JSON.stringify({ blob: { v: 2, iv: sealed().iv, ct: sealed().ct }, wrappedKey: wrappedKey() }), true],
        ['POST', '/api/v1/vault/emergency', JSON.stringify({ granteeUsername: u.username, waitDays: 0, wrappedKey: wrappedKey(), grantorWrappedKey: wrappedKey(), snapshot: sealed() }), true],
        ['POST', '/api/v1/vault/emergency', JSON.stringify({ granteeUsername: u.username, waitDays: 91, wrappedKey: wrappedKey(), grantorWrappedKey: wrappedKey(), snapshot: sealed() }), true],
      ];
      for (const [method, p, raw, auth] of cases) {
        const r = await call(s.base, method, p, { raw, token: auth ? u.token : undefined });
        assert.equal(r.status, 400, `${p} ${raw.slice(0, 80)}: ${r.text}`);
        assertEnvelope(r, false);
      }
    });

    it('refuses bodies over each endpoint’s limit with 413 and accepts one just under', async () => {
      const u = await register(s.base);
      const MiB = 1024 * 1024;
      const pad = (n) => 'x'.repeat(n);
      const cases = [
        ['POST', '/api/v1/vault/backup', 16 * MiB],
        ['PUT', '/api/v1/vault/shared/v', 8 * MiB],
        ['POST', '/api/v1/vault/emergency', 8 * MiB],
        ['POST', '/api/v1/vault/share', 256 * 1024],
        ['POST', '/api/v1/vault/auth/profile', 64 * 1024],
      ];
      for (const [method, p, limit] of cases) {
        const r = await call(s.base, method, p, { token: u.token, raw: `{"pad":"${pad(limit)}"}` });
        assert.equal(r.status, 413, p);
        assertEnvelope(r, false);
      }
      // A backup of almost 16 MiB goes through.
      const big = cipherEnvelope(9, Math.floor((16 * MiB - 400) * 3 / 4));
      const r = await call(s.base, 'POST', '/api/v1/vault/backup', { token: u.token, body: { encryptedBlob: big } });
      assert.equal(r.status, 200, r.text.slice(0, 200));
    });

    it('counts share openings, withholds nothing but the key, and forgets used and expired shares', async () => {
      const owner = await register(s.base), other = await register(s.base);
      const make = async (maxViews, expiresIn = 3600, passphrase = false) => {
        // The test clock runs with the wall clock: the second may turn during the request.
        const from = s.clock.now() + expiresIn;
        const r = await call(s.base, 'POST', '/api/v1/vault/share', { token: owner.token,
          body: { envelope: shareEnvelope({ passphrase }), expiresIn, maxViews } });
        const to = s.clock.now() + expiresIn;
        assert.equal(r.status, 200, r.text);
        assert.match(r.body.data.id, /^[A-Za-z0-9_-]{22}$/);
        assert.equal(r.body.data.maxViews, maxViews);
        assert.ok(r.body.data.expiresAt >= from && r.body.data.expiresAt <= to, `${r.body.data.expiresAt} outside ${from}..${to}`);
        return r.body.data.id;
      };
      const open = (id) => call(s.base, 'GET', `/api/v1/vault/share/${id}/open`);
      const listed = async () => (await call(s.base, 'GET', '/api/v1/vault/share', { token: owner.token })).body.data.shares;

      const twice = await make(2, 3600, true);
      const entry = (await listed()).find((x) => x.id === twice);
      assert.deepEqual({ ...entry, expiresAt: 0 }, { id: twice, viewsLeft: 2, expiresAt: 0, needsPassphrase: true, maxViews: 2 });
      const o1 = await open(twice);
      assert.equal(o1.status, 200);
      assert.deepEqual(o1.body.data.envelope, shareEnvelope({ passphrase: true }));
      assert.equal(o1.body.data.viewsLeft, 1);
      assert.equal((await listed()).find((x) => x.id === twice).viewsLeft, 1);
      assert.equal((await open(twice)).status, 200);
      const gone = await open(twice);
      assert.equal(gone.status, 404);
      assertEnvelope(gone, false);
      assert.equal((await listed()).some((x) => x.id === twice), false);

      const expiring = await make(5, 60);
      s.clock.advance(61);
      assert.equal((await open(expiring)).status, 404);
      s.clock.advance(-61);  // back in time: the expired share was deleted, not just hidden
      assert.equal((await open(expiring)).status, 404);

      const revoked = await make(1);
      assert.equal((await call(s.base, 'DELETE', `/api/v1/vault/share/${revoked}`, { token: other.token })).status, 404);
      assert.equal((await call(s.base, 'DELETE', `/api/v1/vault/share/${revoked}`, { token: owner.token })).status, 200);
      assert.equal((await call(s.base, 'DELETE', `/api/v1/vault/share/${revoked}`, { token: owner.token })).status, 404);
      assert.equal((await open(revoked)).status, 404);
    });

    it('stores one key pair per account and hands out public keys as received', async () => {
      const u = await register(s.base), peer = await register(s.base);
      const empty = await call(s.base, 'GET', '/api/v1/vault/keys/me', { token: u.token });
      assert.equal(empty.status, 200);
      assert.deepEqual(empty.body.data, {});
      const jwkText = `{"y":"${publicJwk(30).y}", "x":"${publicJwk(30).x}","crv":"P-256","kty":"EC"}`;
      const put = (jwk, priv) => call(s.base, 'PUT', '/api/v1/vault/keys/me', { token: u.token,
        raw: `{"publicJwk":${jwk},"encryptedPrivate":${JSON.stringify(priv)}}` });
      assert.equal((await put(jwkText, cipherEnvelope(31))).status, 200);
      assert.equal((await put(JSON.stringify(publicJwk(30)), cipherEnvelope(32))).status, 200, 'same key, resealed');
      assert.equal((await put(JSON.stringify(publicJwk(40)), cipherEnvelope(33))).status, 409);
      const mine = await call(s.base, 'GET', '/api/v1/vault/keys/me', { token: u.token });
      assert.ok(mine.text.includes(`"publicJwk":${jwkText}`));
      assert.deepEqual(mine.body.data.encryptedPrivate, cipherEnvelope(32));
      const looked = await call(s.base, 'GET', `/api/v1/vault/keys/user/${encodeURIComponent(u.username.toUpperCase())}`, { token: peer.token });
      assert.equal(looked.status, 200);
      assert.equal(looked.body.data.username, u.username);
      assert.ok(looked.text.includes(jwkText));
      assert.equal((await call(s.base, 'GET', `/api/v1/vault/keys/user/${peer.username}`, { token: u.token })).status, 404);
      assert.equal((await call(s.base, 'GET', '/api/v1/vault/keys/user/no-such-user', { token: u.token })).status, 404);
    });

    it('enforces shared-vault roles, stale bases and key rotation for the exact members', async () => {
      const [owner, editor, viewer, stranger] = await Promise.all([1, 2, 3, 4].map(() => register(s.base, 'fam')));
      const as = (u, method, p, body) => call(s.base, method, p, { token: u.token, body });
      const created = await as(owner, 'POST', '/api/v1/vault/shared', { blob: sealed(1), wrappedKey: wrappedKey(1) });
      assert.equal(created.status, 200, created.text);
      const id = created.body.data.vaultId;
      const V = `/api/v1/vault/shared/${id}`;
      assert.equal((await as(editor, 'POST', `${V}/members`, { username: viewer.username, role: 'viewer', wrappedKey: wrappedKey(2) })).status, 404);
      assert.equal((await as(owner, 'POST', `${V}/members`, { username: editor.username, role: 'editor', wrappedKey: wrappedKey(2) })).status, 200);
      assert.equal((await as(owner, 'POST', `${V}/members`, { username: viewer.username.toUpperCase(), role: 'viewer', wrappedKey: wrappedKey(3) })).status, 200);
      assert.equal((await as(owner, 'POST', `${V}/members`, { username: viewer.username, role: 'viewer', wrappedKey: wrappedKey(3) })).status, 409);
      assert.equal((await as(owner, 'POST', `${V}/members`, { username: 'ghost-user', role: 'viewer', wrappedKey: wrappedKey(3) })).status, 404);
      assert.equal((await as(owner, 'POST', `${V}/members`, { username: stranger.username, role: 'owner', wrappedKey: wrappedKey(3) })).status, 400);
      assert.equal((await as(editor, 'POST', `${V}/members`, { username: stranger.username, role: 'viewer', wrappedKey: wrappedKey(4) })).status, 403);

      const list = await as(viewer, 'GET', '/api/v1/vault/shared');
      const entry = list.body.data.vaults.find((v) => v.vaultId === id);
      assert.equal(entry.role, 'viewer');
      assert.equal(entry.owner, owner.username);
      assert.deepEqual(entry.members.map((m) => [m.username, m.role]),
        [[owner.username, 'owner'], [editor.username, 'editor'], [viewer.username, 'viewer']]);

      const opened = await as(viewer, 'GET', V);
      assert.equal(opened.status, 200);
      assert.deepEqual(opened.body.data.wrappedKey, wrappedKey(3), 'each member gets the own wrapped key');
      assert.deepEqual(opened.body.data.blob, sealed(1));
      const sha1 = opened.body.data.blobSha;
      assert.equal(sha1, created.body.data.blobSha);
      assert.equal((await as(stranger, 'GET', V)).status, 404);
      assert.equal((await as(viewer, 'PUT', V, { blob: sealed(2), baseSha: sha1 })).status, 403);
      assert.equal((await as(stranger, 'PUT', V, { blob: sealed(2), baseSha: sha1 })).status, 404);
      const saved = await as(editor, 'PUT', V, { blob: sealed(2), baseSha: sha1 });
      assert.equal(saved.status, 200);
      assert.equal((await as(owner, 'PUT', V, { blob: sealed(3), baseSha: sha1 })).status, 409, 'stale base');
      const sha2 = saved.body.data.blobSha;

      assert.equal((await as(editor, 'DELETE', `${V}/members/${viewer.username}`)).status, 403);
      assert.equal((await as(owner, 'DELETE', `${V}/members/${owner.username}`)).status, 403);
      assert.equal((await as(editor, 'DELETE', `${V}/members/${editor.username}`)).status, 200, 'a member may leave');
      assert.equal((await as(editor, 'GET', V)).status, 404);

      const rotate = (wrappedKeys, baseSha = sha2) => as(owner, 'POST', `${V}/rotate`, { blob: sealed(5), baseSha, wrappedKeys });
      assert.equal((await rotate({ [owner.username]: wrappedKey(6) })).status, 409, 'a member is missing');
      assert.equal((await rotate({ [owner.username]: wrappedKey(6), [viewer.username]: wrappedKey(7), [editor.username]: wrappedKey(8) })).status, 409, 'a removed member');
      assert.equal((await rotate({ [owner.username]: wrappedKey(6), [viewer.username]: wrappedKey(7) }, sha1)).status, 409, 'stale base');
      assert.equal((await as(viewer, 'POST', `${V}/rotate`, { blob: sealed(5), baseSha: sha2, wrappedKeys: { x: wrappedKey(1) } })).status, 403);
      const rotated = await rotate({ [owner.username]: wrappedKey(6), [viewer.username.toUpperCase()]: wrappedKey(7) });
      assert.equal(rotated.status, 200, rotated.text);
      const afterRotation = await as(viewer, 'GET', V);
      assert.deepEqual(afterRotation.body.data.wrappedKey, wrappedKey(7));
      assert.deepEqual(afterRotation.body.data.blob, sealed(5));
      assert.deepEqual((await as(owner, 'GET', V)).body.data.wrappedKey, wrappedKey(6));

      assert.equal((await as(viewer, 'DELETE', V)).status, 403);
      assert.equal((await as(owner, 'DELETE', V)).status, 200);
      assert.equal((await as(viewer, 'GET', V)).status, 404);
      assert.equal((await as(owner, 'GET', '/api/v1/vault/shared')).body.data.vaults.some((v) => v.vaultId === id), false);
    });

    it('emergency access: approval after the waiting period, and no snapshot before it', async () => {
      const grantor = await register(s.base, 'grantor'), grantee = await register(s.base, 'grantee'), other = await register(s.base);
      const as = (u, method, p, body) => call(s.base, method, p, { token: u.token, body });
      const grant = { granteeUsername: grantee.username, waitDays: 3, wrappedKey: wrappedKey(1), grantorWrappedKey: wrappedKey(2), snapshot: sealed(3) };
      assert.equal((await as(grantor, 'POST', '/api/v1/vault/emergency', { ...grant, granteeUsername: grantor.username })).status, 400);
      assert.equal((await as(grantor, 'POST', '/api/v1/vault/emergency', { ...grant, granteeUsername: 'ghost' })).status, 404);
      assert.equal((await as(grantor, 'POST', '/api/v1/vault/emergency', grant)).status, 200);
      assert.equal((await as(grantor, 'POST', '/api/v1/vault/emergency', grant)).status, 409, 'one grant per pair');

      const received = async () => (await as(grantee, 'GET', '/api/v1/vault/emergency')).body.data.received[0];
      const granted = async () => (await as(grantor, 'GET', '/api/v1/vault/emergency')).body.data.granted[0];
      let g = await received();
      const id = g.id;
      const E = `/api/v1/vault/emergency/${id}`;
      assert.equal(g.status, 'idle');
      assert.equal(g.grantorUsername, grantor.username);
      for (const hidden of ['snapshot', 'wrappedKey', 'grantorWrappedKey']) assert.ok(!(hidden in g), hidden);
      const mine = await granted();
      assert.deepEqual(mine.grantorWrappedKey, wrappedKey(2));
      assert.equal(mine.granteeUsername, grantee.username);

      assert.equal((await as(other, 'POST', `${E}/request`)).status, 404);
      assert.equal((await as(grantor, 'POST', `${E}/request`)).status, 403);
      assert.equal((await as(grantor, 'POST', `${E}/approve`)).status, 409, 'nothing requested yet');
      const requestedAt = s.clock.now();
      assert.equal((await as(grantee, 'POST', `${E}/request`)).status, 200);
      g = await received();
      assert.equal(g.status, 'requested');
      assert.ok(Math.abs(g.availableAt - (requestedAt + 3 * 86400)) <= 2);
      assert.ok(!('snapshot' in g) && !('wrappedKey' in g));
      assert.equal((await as(grantee, 'POST', `${E}/approve`)).status, 403);

      assert.equal((await as(grantor, 'POST', `${E}/reject`)).status, 200);
      assert.equal((await received()).status, 'idle');
      assert.equal((await as(grantee, 'POST', `${E}/request`)).status, 200);
      s.clock.advance(3 * 86400 + 5);  // the grantor did nothing in time
      g = await received();
      assert.equal(g.status, 'approved');
      assert.deepEqual(g.snapshot, sealed(3));
      assert.deepEqual(g.wrappedKey, wrappedKey(1));
      assert.ok(!('grantorWrappedKey' in g));
      assert.equal((await granted()).status, 'approved');

      assert.equal((await as(grantee, 'PUT', `${E}/snapshot`, { snapshot: sealed(9) })).status, 403);
      assert.equal((await as(grantor, 'PUT', `${E}/snapshot`, { snapshot: sealed(8) })).status, 200);
      assert.deepEqual((await received()).snapshot, sealed(8));
      assert.equal((await as(grantor, 'POST', `${E}/reject`)).status, 200, 'the grantor can still take it back');
      g = await received();
      assert.equal(g.status, 'idle');
      assert.ok(!('snapshot' in g));

      assert.equal((await as(grantee, 'DELETE', E)).status, 403);
      assert.equal((await as(grantor, 'DELETE', E)).status, 200);
      assert.equal((await as(grantee, 'GET', '/api/v1/vault/emergency')).body.data.received.length, 0);
      s.clock.set(0);
    });

    it('changing the account password ends every other session and returns a new token', async () => {
      const u = await register(s.base);
      const second = (await call(s.base, 'POST', '/api/v1/vault/auth/login', { body: { username: u.username, password: u.password } })).body.data.token;
      const wrong = await call(s.base, 'POST', '/api/v1/vault/auth/password', { token: u.token, body: { oldPassword: 'wrong pass', newPassword: 'new secret' } });
      assert.equal(wrong.status, 400);
      assertEnvelope(wrong, false);
      const ok = await call(s.base, 'POST', '/api/v1/vault/auth/password', { token: u.token, body: { oldPassword: u.password, newPassword: 'new secret' } });
      assert.equal(ok.status, 200);
      const fresh = ok.body.data.token;
      for (const old of [u.token, second])
        assert.equal((await call(s.base, 'GET', '/api/v1/vault/auth/profile', { token: old })).status, 401);
      assert.equal((await call(s.base, 'GET', '/api/v1/vault/auth/profile', { token: fresh })).status, 200);
      assert.equal((await call(s.base, 'POST', '/api/v1/vault/auth/login', { body: { username: u.username, password: 'new secret' } })).status, 200);
    });

    it('profile: reads and updates, refuses taken e-mails', async () => {
      const u = await register(s.base), other = await register(s.base);
      const r = await call(s.base, 'POST', '/api/v1/vault/auth/profile', { token: u.token,
        body: { nickname: '小明', email: 'NEW@example.org', phone: '139', bio: '你好', avatarColor: 'rose' } });
      assert.equal(r.status, 200, r.text);
      const got = (await call(s.base, 'GET', '/api/v1/vault/auth/profile', { token: u.token })).body.data;
      assert.deepEqual([got.username, got.nickname, got.email, got.phone, got.bio, got.avatarColor],
        [u.username, '小明', 'new@example.org', '139', '你好', 'rose']);
      assert.deepEqual(got.backupSummary, { hasBackup: false, itemCount: 0, identityCount: 0 });
      const taken = await call(s.base, 'POST', '/api/v1/vault/auth/profile', { token: other.token, body: { email: 'new@example.org' } });
      assert.equal(taken.status, 409);
      assert.equal((await call(s.base, 'POST', '/api/v1/vault/auth/profile', { token: u.token, body: { avatarColor: 'black' } })).status, 400);
    });

    it('tokens expire after 30 days', async () => {
      const u = await register(s.base);
      s.clock.advance(29 * 86400);
      assert.equal((await call(s.base, 'GET', '/api/v1/vault/share', { token: u.token })).status, 200);
      s.clock.advance(2 * 86400);
      const r = await call(s.base, 'GET', '/api/v1/vault/share', { token: u.token });
      assert.equal(r.status, 401);
      assertEnvelope(r, false);
      s.clock.set(0);
    });
  });
}
