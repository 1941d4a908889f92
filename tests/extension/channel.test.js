// The extension's side of the paired channel (extension/src/channel.js, the code the extension
// ships) against the app's side written here with node:crypto, as the desktop program does it:
// ECDH P-256, HKDF-SHA256 keys, HMAC over the signed lines, AES-GCM sealed answers bound to the
// request's nonce. The keys must agree, and no answer the app did not make for this very request
// may come through.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import nodeCrypto from 'node:crypto';
import {
  ANSWER_LABEL, REQUEST_LABEL, deriveKeys, newKeyPair, openAnswer, pairingCode, sealRequest, signedText,
} from '../../extension/src/channel.js';

const b64url = (buf) => Buffer.from(buf).toString('base64url');

// The app's half of one pairing.
function appSide(extPublic) {
  const ecdh = nodeCrypto.createECDH('prime256v1');
  ecdh.generateKeys();
  const hostPublic = ecdh.getPublicKey();
  const secret = ecdh.computeSecret(Buffer.from(extPublic));
  const salt = nodeCrypto.createHash('sha256').update(Buffer.concat([Buffer.from(extPublic), hostPublic])).digest();
  const key = (info) => Buffer.from(nodeCrypto.hkdfSync('sha256', secret, salt, info, 32));
  const keys = { mac: key('quillet-bridge mac'), enc: key('quillet-bridge enc') };
  const hmac = (text) => nodeCrypto.createHmac('sha256', keys.mac).update(text).digest();
  return {
    hostPublic: new Uint8Array(hostPublic),
    code: () => {
      const h = nodeCrypto.createHash('sha256').update(Buffer.concat([Buffer.from('quillet-bridge code'), Buffer.from(extPublic), hostPublic])).digest();
      return String(h.readUInt32BE(0) % 1000000).padStart(6, '0');
    },
    // Whether a request carries this pairing's MAC over what it says.
    verifies: (r) => nodeCrypto.timingSafeEqual(hmac(signedText([REQUEST_LABEL, r.method, r.path, r.ts, r.nonce, r.body])),
      Buffer.from(r.mac, 'base64url')),
    // The sealed answer to the request with nonce `replyTo`, as the app sends it.
    seal: (replyTo, inner, { status = '200', aad = replyTo, encKey = keys.enc } = {}) => {
      const iv = nodeCrypto.randomBytes(12);
      const c = nodeCrypto.createCipheriv('aes-256-gcm', encKey, iv);
      c.setAAD(Buffer.from(aad));
      const box = Buffer.concat([c.update(JSON.stringify(inner), 'utf8'), c.final(), c.getAuthTag()]);
      const body = `${iv.toString('base64')}.${box.toString('base64')}`;
      const ts = String(Date.now());
      const nonce = b64url(nodeCrypto.randomBytes(18));
      const mac = b64url(hmac(signedText([ANSWER_LABEL, status, replyTo, ts, nonce, body])));
      return { ok: true, ts, nonce, reply: replyTo, status, body, mac };
    },
    // A MAC over the answer's fields as they now are (for answers changed by someone who
    // knows the MAC key but not the sealing key).
    remac: (a) => ({ ...a, mac: b64url(hmac(signedText([ANSWER_LABEL, a.status, a.reply, a.ts, a.nonce, a.body]))) }),
  };
}

async function paired() {
  const { privateKey, publicRaw } = await newKeyPair();
  const app = appSide(publicRaw);
  const keys = await deriveKeys(privateKey, publicRaw, app.hostPublic);
  return { app, publicRaw, pairing: { id: 'pair-1', keys } };
}

test('both sides derive the same keys and show the same code', async () => {
  const { app, publicRaw, pairing } = await paired();
  assert.equal(await pairingCode(publicRaw, app.hostPublic), app.code());
  assert.match(app.code(), /^\d{6}$/);
  const request = await sealRequest(pairing, 'GET', '/api/ql-bridge/poll?extVer=1.0.0');
  assert.equal(app.verifies(request), true);
  const inner = { ok: true, handoffs: [{ id: 'ql_x', password: 'pä$$ 密码' }] };
  assert.deepEqual(await openAnswer(pairing, request, app.seal(request.nonce, inner)), inner);
});

test('a request\'s MAC covers method, path, body, time stamp and nonce', async () => {
  const { app, pairing } = await paired();
  const now = Date.parse('2027-01-04T02:00:00Z');
  const request = await sealRequest(pairing, 'POST', '/api/ql-bridge/ack', '{"ids":["ql_a"]}', now);
  assert.equal(request.ts, String(now));
  assert.equal(request.pair, 'pair-1');
  assert.equal(app.verifies(request), true);
  // Each field changed on the way: the app's check fails. A stale request cannot be made
  // fresh by moving its time stamp, nor replayed under a new nonce.
  const changes = {
    method: 'GET', path: '/api/ql-bridge/credentials', body: '{"ids":["ql_b"]}', ts: String(now + 60000), nonce: 'AAAAAAAAAAAAAAAAAAAAAAAA',
  };
  for (const [field, value] of Object.entries(changes)) {
    assert.equal(app.verifies({ ...request, [field]: value }), false, field);
  }
  // A request sealed with another pairing's key.
  const other = await paired();
  assert.equal(app.verifies(await sealRequest(other.pairing, 'GET', '/api/ql-bridge/poll', '', now)), false);
  // Every request has a nonce of its own, even at the same instant.
  const nonces = new Set();
  for (let i = 0; i < 50; i++) nonces.add((await sealRequest(pairing, 'GET', '/api/ql-bridge/poll', '', now)).nonce);
  assert.equal(nonces.size, 50);
});

test('no answer the app did not seal for this very request is opened', async () => {
  const { app, pairing } = await paired();
  const request = await sealRequest(pairing, 'GET', '/api/ql-bridge/poll');
  const earlier = await sealRequest(pairing, 'GET', '/api/ql-bridge/poll');
  const inner = { ok: true, handoffs: [{ id: 'ql_x', username: 'mallory', password: 'attacker-pw' }] };
  const good = app.seal(request.nonce, inner);
  const other = await paired();
  const flip = (text, at) => { const b = Buffer.from(text, 'base64'); b[at] ^= 1; return b.toString('base64'); };
  const [iv, box] = good.body.split('.');
  const cases = {
    'body changed, MAC kept': { ...good, body: `${iv}.${flip(box, 3)}` },
    'status changed, MAC kept': { ...good, status: '500' },
    'time stamp changed, MAC kept': { ...good, ts: String(Number(good.ts) + 1) },
    'MAC of another answer': { ...good, mac: app.seal(request.nonce, { ok: true }).mac },
    // A recorded answer to an earlier request, replayed: it names that request's nonce.
    'replayed answer to another request': app.seal(earlier.nonce, inner),
    'reply field rewritten to this request': { ...app.seal(earlier.nonce, inner), reply: request.nonce },
    // MAC right, but the seal was made for another request's nonce (bound as associated data).
    'seal bound to another nonce': app.seal(request.nonce, inner, { aad: earlier.nonce }),
    'ciphertext changed, MAC made again': app.remac({ ...good, body: `${iv}.${flip(box, 0)}` }),
    'sealed under another key, MAC right': app.seal(request.nonce, inner, { encKey: nodeCrypto.randomBytes(32) }),
    'another pairing\'s answer': other.app.seal(request.nonce, inner),
    'no seal at all': app.remac({ ...good, body: Buffer.from(JSON.stringify(inner)).toString('base64') }),
    'MAC not base64': { ...good, mac: '%%%' },
    'a field missing': { ...good, nonce: undefined },
    'a field of another type': { ...good, status: 200 },
    // What a program that merely listens on the bridge's port sends (the fake bridge of the
    // browser tests).
    'plain answer without a seal': inner,
    'nothing': null,
  };
  for (const [name, answer] of Object.entries(cases)) {
    assert.equal(await openAnswer(pairing, request, answer), null, name);
  }
  // The good answer itself still opens, once more: nothing above spoiled it.
  assert.deepEqual(await openAnswer(pairing, request, good), inner);
});
