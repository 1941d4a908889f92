// Signing and verification of packages, packs and runtimes: what the build writes must verify
// with the page's WebCrypto check, and any change to it must not.
import test, { after } from 'node:test';
import assert from 'node:assert/strict';
import crypto from 'node:crypto';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { loadSigningKey, signPackageObject, signBytes } from '../kit/sign.mjs';
import { verifyPluginPackageText, verifyRuntime, splitSignedPackageText } from '../kit/verify.js';

const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'ql-sign-'));
after(() => fs.rmSync(tmp, { recursive: true, force: true }));
const key = loadSigningKey({ devDir: path.join(tmp, 'dev') });
const other = loadSigningKey({ devDir: path.join(tmp, 'other') });
const pkg = { format: 'quillet-plugin-v1', id: 'demo-tool', code: 'QuilletRegisterPlugin({id:"demo-tool",render(){}}); // 你好 "\\u2028"', requiresPdf: false };
const signed = signPackageObject(pkg, key.privateKey);

test('a signed package verifies and parses to the same object plus its signature', async () => {
  assert.equal(await verifyPluginPackageText(signed, key.publicKeyB64), true);
  const { signature, ...rest } = JSON.parse(signed);
  assert.deepEqual(rest, pkg);
  assert.match(signature, /^[A-Za-z0-9+/]{86}==$/);
  // Re-serialising the parsed object gives back the exact signed text (packs rely on this).
  assert.equal(JSON.stringify(JSON.parse(signed)), signed);
  // Trailing blanks after the object (an editor's final newline) do not matter.
  assert.equal(await verifyPluginPackageText(`${signed}\n`, key.publicKeyB64), true);
});

test('tampered, unsigned, re-signed elsewhere or malformed packages fail', async () => {
  const sig = JSON.parse(signed).signature;
  const flippedSig = sig.slice(0, 10) + (sig[10] === 'A' ? 'B' : 'A') + sig.slice(11);
  const cases = [
    ['one byte of the code changed', signed.replace('render(){}', 'render(){ }')],
    ['a member added before the signature', signed.replace('"requiresPdf":false', '"requiresPdf":true')],
    ['the signature changed', signed.replace(sig, flippedSig)],
    ['no signature member', JSON.stringify(pkg)],
    ['signature not the last member', JSON.stringify({ signature: sig, ...pkg })],
    ['an empty signature', signed.replace(sig, '')],
    ['signed by another key', signPackageObject(pkg, other.privateKey)],
    ['not JSON', signed.slice(1)],
    ['a duplicated signature member overriding the last one', signed.replace('{', `{"signature":"${flippedSig}",`).replace(`,"signature":"${sig}"}`, `,"signature":"${sig}"}`)],
    ['not a text', null],
  ];
  for (const [what, text] of cases) {
    assert.equal(await verifyPluginPackageText(text, key.publicKeyB64), false, what);
  }
  assert.equal(await verifyPluginPackageText(signed, ''), false, 'no public key');
  assert.equal(await verifyPluginPackageText(signed, 'not base64!'), false, 'a broken public key');
});

test('the signed bytes are the text without its signature member', () => {
  const parts = splitSignedPackageText(signed);
  assert.equal(parts.signedText, JSON.stringify(pkg));
  const ok = crypto.verify('sha256', Buffer.from(parts.signedText), { key: crypto.createPublicKey(key.privateKey), dsaEncoding: 'ieee-p1363' },
    Buffer.from(parts.signature, 'base64'));
  assert.equal(ok, true);
});

test('runtimes verify against their detached signature only when unchanged', async () => {
  const code = 'window.jsQR = function(){ return "二维码"; };';
  const sig = signBytes(Buffer.from(code), key.privateKey);
  assert.equal(await verifyRuntime(code, sig, key.publicKeyB64), true);
  assert.equal(await verifyRuntime(`${code} `, sig, key.publicKeyB64), false);
  assert.equal(await verifyRuntime(code.replace('二', '三'), sig, key.publicKeyB64), false);
  assert.equal(await verifyRuntime(code, '', key.publicKeyB64), false);
  assert.equal(await verifyRuntime(code, sig, other.publicKeyB64), false);
  assert.equal(await verifyRuntime(code, `${sig}\n`, key.publicKeyB64), true, 'a .sig file may end with a newline');
});

test('the development key is made once and reused; a given key file wins', () => {
  const again = loadSigningKey({ devDir: path.join(tmp, 'dev') });
  assert.equal(again.publicKeyB64, key.publicKeyB64);
  assert.equal(fs.statSync(path.join(tmp, 'dev', 'dev-signing-key.pem')).mode & 0o777, 0o600);
  const file = path.join(tmp, 'official.pem');
  fs.writeFileSync(file, crypto.generateKeyPairSync('ec', { namedCurve: 'P-256' }).privateKey.export({ type: 'pkcs8', format: 'pem' }));
  const official = loadSigningKey({ keyFile: file, devDir: path.join(tmp, 'dev') });
  assert.notEqual(official.publicKeyB64, key.publicKeyB64);
  assert.equal(official.source, 'file');
  const rsa = path.join(tmp, 'rsa.pem');
  fs.writeFileSync(rsa, crypto.generateKeyPairSync('rsa', { modulusLength: 2048 }).privateKey.export({ type: 'pkcs8', format: 'pem' }));
  assert.throws(() => loadSigningKey({ keyFile: rsa, devDir: tmp }), /P-256/);
});
