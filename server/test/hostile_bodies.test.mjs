// Bodies built to crash or fool the server: deep nesting, duplicate and escaped member names.
// Each is refused with 400 and the server keeps answering, on both storage backends.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { BACKENDS, freshServer } from './backends.mjs';
import { call, register, cipherEnvelope, wrappedKey, sealed, shareEnvelope, health } from './harness.mjs';

const nested = (depth, inner = '1') => '['.repeat(depth) + inner + ']'.repeat(depth);
for (const backend of BACKENDS) {
  describe(`hostile bodies on ${backend}`, () => {
    let s, alice, bob;
    before(async () => {
      s = await freshServer(backend);
      alice = await register(s.base, 'alice');
      bob = await register(s.base, 'bob');
    });
    after(async () => { await s?.stop(); });

    const grant = (over) => JSON.stringify({ granteeUsername: bob.username, waitDays: 7,
      wrappedKey: wrappedKey(), grantorWrappedKey: wrappedKey(), snapshot: sealed(), ...over });
    const withDeep = (depth) => JSON.stringify(wrappedKey()).replace(/}$/, `,"x":${nested(depth)}}`);

    // [what, method, path, raw body (built once the users exist)]
    const cases = [
      ['a backup nested 150 000 deep', 'POST', '/api/v1/vault/backup', () =>
        `{"encryptedBlob":${nested(150000)}}`],
      ['a backup envelope with a member nested 150 000 deep', 'POST', '/api/v1/vault/backup', () =>
        `{"encryptedBlob":${JSON.stringify(cipherEnvelope()).replace(/}$/, `,"x":${nested(150000)}}`)}}`],
      ['a grant whose wrapped key holds an array nested 80 000 deep', 'POST', '/api/v1/vault/emergency', () =>
        grant({ wrappedKey: '@' }).replace('"@"', withDeep(80000))],
      ['the same wrapped key sent as a string', 'POST', '/api/v1/vault/emergency', () =>
        grant({ wrappedKey: withDeep(80000) })],
      ['nesting just over the limit', 'POST', '/api/v1/vault/emergency', () =>
        grant({ wrappedKey: withDeep(70) })],
      ['an envelope twice, once with an escaped name', 'POST', '/api/v1/vault/share', () =>
        `{"envelope":${JSON.stringify(shareEnvelope())},"envel\\u006fpe":"not an envelope <b>","expiresIn":3600,"maxViews":1}`],
      ['the escaped name first', 'POST', '/api/v1/vault/share', () =>
        `{"envel\\u006fpe":"not an envelope <b>","envelope":${JSON.stringify(shareEnvelope())},"expiresIn":3600,"maxViews":1}`],
      ['a plain duplicate member', 'POST', '/api/v1/vault/share', () =>
        `{"envelope":${JSON.stringify(shareEnvelope())},"envelope":{"v":1},"expiresIn":3600,"maxViews":1}`],
      ['a duplicate inside the crypto object', 'POST', '/api/v1/vault/share', () =>
        `{"envelope":${JSON.stringify(shareEnvelope()).replace(/}$/, ',"\\u0069v":"<b>"}')},"expiresIn":3600,"maxViews":1}`],
    ];
    for (const [what, method, path, raw] of cases) {
      it(`refuses ${what} with 400 and keeps answering`, async () => {
        const r = await call(s.base, method, path, { token: alice.token, raw: raw() });
        assert.equal(r.status, 400, r.text.slice(0, 300));
        assert.equal(r.body?.success, false);
        assert.equal(await health(s.base), 200);
      });
    }

    it('stores nothing from the refused bodies', async () => {
      const shares = await call(s.base, 'GET', '/api/v1/vault/share', { token: alice.token });
      assert.equal(shares.status, 200);
      assert.deepEqual(shares.body.data.shares, []);
      const grants = await call(s.base, 'GET', '/api/v1/vault/emergency', { token: alice.token });
      assert.equal(grants.status, 200);
      assert.deepEqual(grants.body.data.granted, []);
      const backup = await call(s.base, 'GET', '/api/v1/vault/backup', { token: alice.token });
      assert.equal(backup.body.data.hasBackup, false);
    });

    it('still takes nesting within the limit and returns it byte for byte', async () => {
      const key = withDeep(40);
      const r = await call(s.base, 'POST', '/api/v1/vault/emergency', { token: alice.token, raw: grant({ wrappedKey: '@' }).replace('"@"', key) });
      assert.equal(r.status, 200, r.text);
      const list = await call(s.base, 'GET', '/api/v1/vault/emergency', { token: alice.token });
      assert.equal(list.status, 200);
      assert.equal(list.body.data.granted.length, 1);
      assert.equal(list.body.data.granted[0].id, r.body.data.id);
      assert.ok(list.text.includes(key.replace(/"x":.*$/, '')), 'the wrapped key comes back as sent');
      await call(s.base, 'DELETE', `/api/v1/vault/emergency/${r.body.data.id}`, { token: alice.token });
    });
  });
}

// Path parameters that cannot name anything: answered 404 before any query, on both backends.
for (const backend of BACKENDS) {
  describe(`hostile paths on ${backend}`, () => {
    let s, alice;
    before(async () => {
      s = await freshServer(backend);
      alice = await register(s.base, 'alice');
    });
    after(async () => { await s?.stop(); });

    const paths = [
      ['GET', '/api/v1/vault/share/%FF/open'],
      ['GET', '/api/v1/vault/share/%C3%28/open'],
      ['GET', '/api/v1/vault/share/%ED%A0%80/open'],
      ['GET', '/api/v1/vault/share/a%00b/open'],
      ['GET', `/api/v1/vault/share/${'a'.repeat(65)}/open`],
      ['DELETE', '/api/v1/vault/share/%FF'],
      ['GET', '/api/v1/vault/keys/user/%FF'],
      ['GET', '/api/v1/vault/keys/user/%C0%AF'],
      ['GET', '/api/v1/vault/keys/user/a%0Ab'],
      ['GET', '/api/v1/vault/shared/%FF'],
      ['DELETE', '/api/v1/vault/shared/abc/members/%FE%FF'],
      ['POST', '/api/v1/vault/emergency/%FF/request'],
      ['DELETE', '/api/v1/vault/emergency/%E4%B8'],
    ];
    it('answers 404 for parameters that are not UTF-8 or not of their shape', async () => {
      for (const [method, p] of paths) {
        const r = await call(s.base, method, p, { token: alice.token });
        assert.equal(r.status, 404, `${method} ${p}: ${r.text.slice(0, 200)}`);
        assert.equal(r.body?.success, false);
      }
      assert.equal(await health(s.base), 200);
    });

    it('still finds names written in any script', async () => {
      const r = await call(s.base, 'GET', `/api/v1/vault/keys/user/${encodeURIComponent('张三')}`, { token: alice.token });
      assert.equal(r.status, 404, r.text);
      assert.match(r.body.message, /[\u4e00-\u9fff]/);
      assert.notEqual(r.body.message, '找不到这个接口', 'the route itself was reached');
    });
  });
}
