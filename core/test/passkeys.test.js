import { test } from 'node:test';
import assert from 'node:assert/strict';
import { verifyRegistrationResponse, verifyAuthenticationResponse } from '@simplewebauthn/server';
import {
  passkeyCreate, passkeyGet, passkeyRpIdAllowed, passkeyItemFromRecord, passkeysFor, cborEncode, ecdsaRawToDer,
  PASSKEY_AAGUID, PASSKEY_RPID,
} from '../src/passkeys.js';
import { SAFE_ID_RE } from '../src/document.js';

const ORIGIN = 'https://login.example.com';
const b64u = (s) => Buffer.from(s, 'base64url');

test('relying-party check', () => {
  const cases = [
    ['login.example.com', ORIGIN, true],
    ['Example.COM', ORIGIN, true],
    ['com', ORIGIN, false],
    ['other.example.com', ORIGIN, false],
    ['ample.com', ORIGIN, false],
    ['example.com', 'http://example.com', false],
    ['localhost', 'http://localhost:3000', true],
    ['app.localhost', 'http://app.localhost', true],
    ['', ORIGIN, false],
    ['example.com', 'not a url', false],
    ['example.com', 'ftp://example.com', false],
  ];
  for (const [rp, origin, want] of cases) assert.equal(passkeyRpIdAllowed(rp, origin), want, `${rp} @ ${origin}`);
});

test('registration and assertion pass an independent WebAuthn verifier', async () => {
  const req = { origin: ORIGIN, rpId: 'Example.com', rpName: 'Example', userId: 'dXNlci0xMjM', challenge: 'Y2hhbGxlbmdlLTE', userName: 'alice', userDisplayName: 'Alice', crossOrigin: false };
  const { record, response } = await passkeyCreate(req);
  assert.equal(record.rpId, 'example.com');
  assert.equal(record.alg, -7);
  assert.deepEqual(Object.keys(record.privateKeyJwk).sort(), ['crv', 'd', 'kty', 'x', 'y']);
  assert.deepEqual(JSON.parse(b64u(response.clientDataJSON)), { type: 'webauthn.create', challenge: req.challenge, origin: ORIGIN, crossOrigin: false });
  assert.deepEqual(response.transports, ['hybrid', 'internal']);

  const authData = b64u(response.authenticatorData);
  assert.equal(authData[32], 0x5d);
  assert.equal(authData.readUInt32BE(33), 0);
  assert.equal(authData.subarray(37, 53).toString('latin1'), PASSKEY_AAGUID);
  assert.equal(authData.readUInt16BE(53), 16);
  assert.equal(authData.length, 37 + 16 + 2 + 16 + 77); // COSE key of two 32-byte coordinates: 77 bytes

  const reg = await verifyRegistrationResponse({
    response: { id: response.id, rawId: response.rawId, type: response.type, authenticatorAttachment: response.authenticatorAttachment, clientExtensionResults: {}, response: { clientDataJSON: response.clientDataJSON, attestationObject: response.attestationObject, authenticatorData: response.authenticatorData, publicKey: response.publicKey, publicKeyAlgorithm: response.publicKeyAlgorithm, transports: response.transports } },
    expectedChallenge: req.challenge,
    expectedOrigin: ORIGIN,
    expectedRPID: 'example.com',
    requireUserVerification: true,
  });
  assert.equal(reg.verified, true);
  const info = reg.registrationInfo;
  assert.equal(info.fmt, 'none');
  assert.equal(info.credential.id, response.id);
  assert.equal(info.credential.counter, 0);
  assert.equal(info.credentialDeviceType, 'multiDevice');
  assert.equal(info.credentialBackedUp, true);
  assert.equal(info.aaguid.replace(/-/g, ''), Buffer.from(PASSKEY_AAGUID, 'latin1').toString('hex'));

  for (const challenge of ['Zmlyc3Q', 'c2Vjb25k']) {
    const get = { origin: 'https://www.example.com', rpId: 'example.com', challenge, crossOrigin: false };
    const assertion = await passkeyGet(get, record);
    const ad = b64u(assertion.authenticatorData);
    assert.equal(ad.length, 37);
    assert.equal(ad[32], 0x1d);
    assert.equal(ad.readUInt32BE(33), 0);
    assert.equal(assertion.userHandle, req.userId);
    const auth = await verifyAuthenticationResponse({
      response: { id: assertion.id, rawId: assertion.rawId, type: assertion.type, authenticatorAttachment: 'platform', clientExtensionResults: {}, response: { clientDataJSON: assertion.clientDataJSON, authenticatorData: assertion.authenticatorData, signature: assertion.signature, userHandle: assertion.userHandle } },
      expectedChallenge: challenge,
      expectedOrigin: 'https://www.example.com',
      expectedRPID: 'example.com',
      credential: info.credential,
      requireUserVerification: true,
    });
    assert.equal(auth.verified, true);
    assert.equal(auth.authenticationInfo.newCounter, 0);
  }
  // A record without a user handle answers null.
  assert.equal((await passkeyGet({ origin: ORIGIN, rpId: 'example.com', challenge: 'x' }, { ...record, userHandle: '' })).userHandle, null);
});

test('relying-party refusals carry their code and texts', async () => {
  await assert.rejects(passkeyCreate({ origin: 'https://evil.test', rpId: 'example.com', challenge: 'x' }), { code: PASSKEY_RPID, message: '网站要求的 rpId 和当前网址不匹配' });
  const { record } = await passkeyCreate({ origin: ORIGIN, rpId: 'example.com', challenge: 'x' });
  const refused = [
    [{ origin: 'https://evil.test', rpId: 'evil.test', challenge: 'x' }, record],
    [{ origin: 'https://a.example.com', rpId: 'a.example.com', challenge: 'x' }, record],
    [{ origin: ORIGIN, rpId: 'example.com', challenge: 'x' }, null],
  ];
  for (const [req, rec] of refused) await assert.rejects(passkeyGet(req, rec), { code: PASSKEY_RPID, message: '这个通行密钥不属于当前网站' });
});

test('DER signatures: zero byte for a high first byte, leading zeros dropped', () => {
  const r = new Uint8Array(32).fill(0x11);
  r[0] = 0x80;
  const s = new Uint8Array(32).fill(0x22);
  s[0] = 0;
  s[1] = 0;
  s[2] = 0x05;
  const der = Buffer.from(ecdsaRawToDer(new Uint8Array([...r, ...s])));
  assert.equal(der[0], 0x30);
  assert.equal(der[1], der.length - 2);
  assert.deepEqual([...der.subarray(2, 5)], [0x02, 33, 0x00]);
  assert.equal(der[5], 0x80);
  const sAt = 2 + 2 + 33;
  assert.deepEqual([...der.subarray(sAt, sAt + 3)], [0x02, 30, 0x05]);
  const zero = Buffer.from(ecdsaRawToDer(new Uint8Array(64)));
  assert.deepEqual([...zero], [0x30, 6, 0x02, 1, 0, 0x02, 1, 0]);
});

test('CBOR subset', () => {
  const cases = [
    [0, '00'], [23, '17'], [24, '1818'], [255, '18ff'], [256, '190100'], [65536, '1a00010000'],
    [-1, '20'], [-7, '26'], [-25, '3818'],
    ['a', '6161'], [new Uint8Array([1, 2]), '420102'], [[1, 'x'], '82016178'],
    [new Map([[1, 2], [-1, 1]]), 'a201022001'], [{ fmt: 'none' }, 'a163666d74646e6f6e65'],
  ];
  for (const [v, hex] of cases) assert.equal(Buffer.from(cborEncode(v)).toString('hex'), hex, String(v));
  for (const bad of [1.5, true, null, undefined, 2 ** 32]) assert.throws(() => cborEncode(bad), { message: 'CBOR: 不支持的类型' });
});

test('passkey items and choosing credentials for a request', async () => {
  const { record } = await passkeyCreate({ origin: ORIGIN, rpId: 'example.com', rpName: '', userName: '', userDisplayName: 'Bob', challenge: 'x' });
  const item = passkeyItemFromRecord(record);
  assert.equal(item.id, 'pk_' + record.credentialId.slice(0, 16));
  assert.match(item.id, SAFE_ID_RE);
  assert.deepEqual([item.category, item.title, item.username, item.password, item.totpKey, item.url], ['passkey', 'example.com', 'Bob', '', '', 'https://example.com']);
  assert.equal(item.notes, '通行密钥（由Tessik浏览器扩展创建，登录时自动使用）');
  assert.equal(item.passkey, record);

  const other = { id: 'o', passkey: { ...record, credentialId: 'other' } };
  const items = [item, { ...item, id: 't', isDeleted: true }, { id: item.id, tombstone: true }, { id: 'w', passkey: { ...record, rpId: 'x.com' } }, other, { id: 'plain' }];
  assert.deepEqual(passkeysFor(items, 'EXAMPLE.com').map((i) => i.id), [item.id, 'o']);
  assert.deepEqual(passkeysFor(items, 'example.com', ['other']).map((i) => i.id), ['o']);
  assert.deepEqual(passkeysFor(items, 'example.com', []).length, 2);
  assert.equal(Buffer.byteLength(PASSKEY_AAGUID, 'latin1'), 16);
});
