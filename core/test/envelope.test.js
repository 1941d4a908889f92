import { test } from 'node:test';
import assert from 'node:assert/strict';
import nodeCrypto from 'node:crypto';
import { encryptJson, encryptJsonBytes, prepareEnvelopeKey, decryptJson, isEnvelope, KDF_ITERATIONS, ENVELOPE_FORMAT, ENVELOPE_VERSION } from '../src/envelope.js';
import { bytesToBase64, base64ToBytes, bytesToBase64Url, base64UrlToBytes, bytesToHex, hexToBytes, bytesToBase64Portable, base64ToBytesPortable } from '../src/encoding.js';

// An independent writer/reader built on node:crypto (OpenSSL), for interoperability.
function nodeSeal(value, password, { iterations = KDF_ITERATIONS, encode = 'base64' } = {}) {
  const salt = nodeCrypto.randomBytes(16);
  const iv = nodeCrypto.randomBytes(12);
  const key = nodeCrypto.pbkdf2Sync(password, salt, iterations, 32, 'sha256');
  const c = nodeCrypto.createCipheriv('aes-256-gcm', key, iv);
  const ct = Buffer.concat([c.update(JSON.stringify(value), 'utf8'), c.final(), c.getAuthTag()]);
  return { salt: salt.toString(encode), iv: iv.toString(encode), ciphertext: ct.toString(encode), iterations };
}

function nodeOpen(env, password) {
  const salt = Buffer.from(env.salt, 'base64');
  const iv = Buffer.from(env.iv, 'base64');
  const data = Buffer.from(env.ciphertext, 'base64');
  const key = nodeCrypto.pbkdf2Sync(password, salt, env.iterations, 32, 'sha256');
  const d = nodeCrypto.createDecipheriv('aes-256-gcm', key, iv);
  d.setAuthTag(data.subarray(data.length - 16));
  return JSON.parse(Buffer.concat([d.update(data.subarray(0, data.length - 16)), d.final()]).toString('utf8'));
}

const VALUE = { items: [{ id: 'a', title: '银行 🏦', password: 'p"w\\' }], n: [1, 2.5, null, true] };

test('envelopes interoperate with node:crypto in both directions', async () => {
  const env = await encryptJson(VALUE, '主密码 pass');
  assert.deepEqual(Object.keys(env), ['format', 'version', 'kdf', 'iterations', 'cipher', 'salt', 'iv', 'ciphertext']);
  assert.equal(env.format, ENVELOPE_FORMAT);
  assert.equal(env.version, ENVELOPE_VERSION);
  assert.equal(env.kdf, 'PBKDF2-HMAC-SHA256');
  assert.equal(env.cipher, 'AES-256-GCM');
  assert.equal(env.iterations, 600000);
  assert.equal(Buffer.from(env.salt, 'base64').length, 16);
  assert.equal(Buffer.from(env.iv, 'base64').length, 12);
  assert.deepEqual(nodeOpen(env, '主密码 pass'), VALUE);

  const foreign = { format: ENVELOPE_FORMAT, version: 1, ...nodeSeal(VALUE, 'other', { iterations: 10000 }) };
  assert.deepEqual(await decryptJson(JSON.stringify(foreign), 'other'), VALUE);
});

test('every encryption is fresh and any JSON value round-trips', async () => {
  const a = await encryptJson('same', 'pw');
  const b = await encryptJson('same', 'pw');
  assert.notEqual(a.salt, b.salt);
  assert.notEqual(a.iv, b.iv);
  assert.notEqual(a.ciphertext, b.ciphertext);
  for (const v of ['same', 42, [1, 'x'], { k: 'v' }]) {
    assert.deepEqual(await decryptJson(await encryptJson(v, 'pw'), 'pw'), v);
  }
  // Plaintext is the compact JSON text: 16 bytes of tag after it.
  assert.equal(Buffer.from(a.ciphertext, 'base64').length, JSON.stringify('same').length + 16);
});

test('JSON already in UTF-8 seals to the same envelope, given as bytes or written while the key is derived', async () => {
  const bytes = new TextEncoder().encode(JSON.stringify(VALUE));
  let calls = 0;
  for (const plain of [bytes, () => { calls++; return bytes; }]) {
    const env = await encryptJsonBytes(plain, '主密码 pass');
    assert.deepEqual(Object.keys(env), ['format', 'version', 'kdf', 'iterations', 'cipher', 'salt', 'iv', 'ciphertext']);
    assert.equal(env.iterations, KDF_ITERATIONS);
    assert.deepEqual(nodeOpen(env, '主密码 pass'), VALUE);
  }
  assert.equal(calls, 1);
  await assert.rejects(encryptJsonBytes(() => { calls++; return bytes; }, ''), { message: '缺少加密口令' });
  assert.equal(calls, 1);
  await assert.rejects(encryptJsonBytes(() => JSON.stringify(VALUE), 'pw'), TypeError);
});

test('a key derived ahead seals one envelope that opens with the password, and only one', async () => {
  const bytes = new TextEncoder().encode(JSON.stringify(VALUE));
  const [k1, k2] = await Promise.all([prepareEnvelopeKey('主密码 pass'), prepareEnvelopeKey('主密码 pass')]);
  const a = await encryptJsonBytes(bytes, '主密码 pass', k1);
  const b = await encryptJsonBytes(() => bytes, '主密码 pass', k2);
  for (const env of [a, b]) {
    assert.deepEqual(Object.keys(env), ['format', 'version', 'kdf', 'iterations', 'cipher', 'salt', 'iv', 'ciphertext']);
    assert.deepEqual(nodeOpen(env, '主密码 pass'), VALUE);
  }
  assert.equal(a.salt, Buffer.from(k1.salt).toString('base64'));
  assert.notEqual(a.salt, b.salt);
  // Used once: a second envelope under the same salt and key is refused.
  await assert.rejects(encryptJsonBytes(bytes, '主密码 pass', k1), /already used/);
  await assert.rejects(prepareEnvelopeKey(''), { message: '缺少加密口令' });
});

test('older forms are read: the extension form and hexadecimal fields', async () => {
  const extDefault = { schema: 1, saved_at: 'x', ...nodeSeal(VALUE, 'pw') };
  delete extDefault.iterations;
  assert.deepEqual(await decryptJson(extDefault, 'pw'), VALUE);

  const hex = nodeSeal(VALUE, 'pw', { iterations: 10000, encode: 'hex' });
  hex.iterations = '10000'; // numeric text counts
  hex.ciphertext = hex.ciphertext.toUpperCase();
  assert.deepEqual(await decryptJson(hex, 'pw'), VALUE);
  // The same hexadecimal fields under the current format are read as base64 and fail to authenticate.
  await assert.rejects(decryptJson({ ...hex, format: ENVELOPE_FORMAT }, 'pw'), (e) => e.name === 'OperationError');
});

test('iteration count: text, default, bounds', async () => {
  for (const iterations of [10000, 5000000]) {
    const env = nodeSeal('x', 'pw', { iterations });
    assert.equal(await decryptJson(env, 'pw'), 'x');
  }
  const env = nodeSeal('x', 'pw');
  for (const iterations of [undefined, '600000', 'abc', 600000.5]) {
    assert.equal(await decryptJson({ ...env, iterations }, 'pw'), 'x');
  }
});

test('refusals come in order with their exact texts, before any key derivation', async () => {
  const good = nodeSeal('x', 'pw');
  const cases = [
    ['{not json', '密文信封不是合法的 JSON'],
    ['[1,2]', '密文信封缺少必要字段'],
    [[good.salt, good.iv, good.ciphertext], '密文信封缺少必要字段'],
    [42, '密文信封缺少必要字段'],
    [null, '密文信封缺少必要字段'],
    [{ salt: good.salt, iv: good.iv }, '密文信封缺少必要字段'],
    [{ ...good, ciphertext: 5 }, '密文信封缺少必要字段'],
    // Range wins over bad encoding: it is checked first.
    [{ ...good, iterations: 9999, salt: '***' }, '密文信封的迭代次数超出允许范围'],
    [{ ...good, iterations: '5000001' }, '密文信封的迭代次数超出允许范围'],
    [{ ...good, iterations: 0 }, '密文信封的迭代次数超出允许范围'],
    [{ ...good, iv: 'no*base64' }, '密文信封编码损坏'],
    [{ ...good, format: ENVELOPE_FORMAT, ciphertext: 'abc!' }, '密文信封编码损坏'],
  ];
  const subtle = globalThis.crypto.subtle;
  let derivations = 0;
  subtle.importKey = (...args) => {
    derivations++;
    return Object.getPrototypeOf(subtle).importKey.apply(subtle, args);
  };
  try {
    for (const [input, message] of cases) {
      await assert.rejects(decryptJson(input, 'pw'), { message }, JSON.stringify(input));
    }
  } finally {
    delete subtle.importKey;
  }
  assert.equal(derivations, 0);
  for (const pw of ['', undefined, null]) {
    await assert.rejects(encryptJson({ a: 1 }, pw), { message: '缺少加密口令' });
  }
});

test('a wrong password or altered data fails in the crypto layer and yields nothing', async () => {
  const env = await encryptJson(VALUE, 'right');
  const msgs = ['缺少加密口令', '密文信封不是合法的 JSON', '密文信封缺少必要字段', '密文信封的迭代次数超出允许范围', '密文信封编码损坏'];
  await assert.rejects(decryptJson(env, 'wrong'), (e) => e.name === 'OperationError' && !msgs.includes(e.message));
  const bytes = Buffer.from(env.ciphertext, 'base64');
  bytes[0] ^= 1;
  await assert.rejects(decryptJson({ ...env, ciphertext: bytes.toString('base64') }, 'right'), (e) => e.name === 'OperationError');
});

test('isEnvelope needs string ciphertext, iv and salt on a plain object', () => {
  assert.equal(isEnvelope({ ciphertext: '', iv: '', salt: '' }), true);
  for (const v of [null, [], 'x', { ciphertext: 'a', iv: 'b' }, { ciphertext: 'a', iv: 'b', salt: 1 }]) assert.equal(isEnvelope(v), false);
});

test('byte encodings match RFC 4648 and Node', () => {
  const big = nodeCrypto.randomBytes(100003); // spans several 32768-byte slices
  assert.equal(bytesToBase64(big), big.toString('base64'));
  assert.deepEqual(Buffer.from(base64ToBytes(big.toString('base64'))), big);
  assert.equal(bytesToBase64Url(big), big.toString('base64url'));
  assert.deepEqual(Buffer.from(base64UrlToBytes(big.toString('base64url'))), big);
  assert.equal(bytesToHex(new Uint8Array([0, 15, 255])), '000fff');
  assert.deepEqual([...hexToBytes('000FfF')], [0, 15, 255]);
  for (const bad of ['a', 'ab=c', 'ab c', '****', 'abcde', 'ab-_', 'QQ=', 'QQ===', 'é123']) {
    assert.throws(() => base64ToBytes(bad), bad);
    assert.throws(() => base64ToBytesPortable(bad), bad);
  }
  // The pure-script pair that web views without native base64 use.
  for (let n = 0; n < 40; n++) {
    const b = nodeCrypto.randomBytes(n);
    assert.equal(bytesToBase64Portable(b), b.toString('base64'));
    assert.deepEqual(Buffer.from(base64ToBytesPortable(b.toString('base64'))), b);
    assert.deepEqual(Buffer.from(base64ToBytesPortable(b.toString('base64').replace(/=+$/, ''))), b);
  }
  assert.equal(bytesToBase64Portable(big), big.toString('base64'));
  assert.deepEqual(Buffer.from(base64ToBytesPortable(big.toString('base64'))), big);
  // Non-zero trailing bits are still the bytes they spell.
  assert.deepEqual([...base64ToBytes('QR==')], [65]);
});

test('without WebCrypto the envelope says so', async () => {
  const desc = Object.getOwnPropertyDescriptor(globalThis, 'crypto');
  Object.defineProperty(globalThis, 'crypto', { value: undefined, configurable: true, writable: true });
  try {
    await assert.rejects(encryptJson({ a: 1 }, 'pw'), { message: '当前环境不支持 WebCrypto' });
    await assert.rejects(decryptJson({ salt: 'AAAA', iv: 'AAAA', ciphertext: 'AAAA' }, 'pw'), { message: '当前环境不支持 WebCrypto' });
  } finally {
    Object.defineProperty(globalThis, 'crypto', desc);
  }
});

// Texts a native decoder might read leniently: white space, the URL-safe alphabet, stray padding.
const LENIENT = ['QU JD', 'QUJD\nQUJD', 'QUJD QUJ', ' QUJD', 'QUJD\t', 'QUJ-', 'QU_D', '=QUJ', 'QUJD=QUJ', 'QUJD====', 'QUJDé', 'Q\u00a0JD'];

test('native base64 paths refuse what the portable decoder refuses', async () => {
  for (const bad of LENIENT) {
    assert.throws(() => base64ToBytes(bad), bad);
    assert.throws(() => base64ToBytesPortable(bad), bad);
  }
  // The standard Uint8Array methods (web views have them, Node 20 not yet) with their documented
  // leniency: ASCII white space skipped, missing padding taken.
  const had = [Uint8Array.fromBase64, Uint8Array.prototype.toBase64];
  Uint8Array.fromBase64 = function (text) {
    const s = String(text).replace(/[\t\n\f\r ]/g, '');
    if (!/^[A-Za-z0-9+/]*={0,2}$/.test(s) || s.replace(/=+$/, '').length % 4 === 1) throw new SyntaxError('bad base64');
    return new Uint8Array(Buffer.from(s, 'base64'));
  };
  Uint8Array.prototype.toBase64 = function () {
    return Buffer.from(this.buffer, this.byteOffset, this.byteLength).toString('base64');
  };
  try {
    const std = await import('../src/encoding.js?std');
    for (const bad of [...LENIENT, 'a', 'ab=c', '****', 'abcde', 'ab-_', 'QQ=', 'QQ===']) assert.throws(() => std.base64ToBytes(bad), bad);
    const big = nodeCrypto.randomBytes(100003);
    assert.equal(std.bytesToBase64(big), big.toString('base64'));
    assert.deepEqual(Buffer.from(std.base64ToBytes(big.toString('base64'))), big);
    for (let n = 0; n < 8; n++) assert.deepEqual(Buffer.from(std.base64ToBytes(nodeCrypto.randomBytes(n).toString('base64').replace(/=+$/, ''))).length, n);
  } finally {
    [Uint8Array.fromBase64, Uint8Array.prototype.toBase64] = had;
    if (!had[0]) delete Uint8Array.fromBase64;
    if (!had[1]) delete Uint8Array.prototype.toBase64;
  }
});

test('UTF-8 decoding gives what TextDecoder gives, on the fast path and off it', async () => {
  const { utf8Decode, utf8Encode } = await import('../src/encoding.js');
  const big = (s) => s.repeat(Math.ceil(70000 / s.length));
  const bytes = (...parts) => new Uint8Array(parts.flatMap((p) => (typeof p === 'string' ? [...utf8Encode(p)] : p)));
  const cases = [
    ['short', bytes('站点 🔑')],
    ['large ASCII', bytes(big('{"a":1},'))],
    ['large mixed', bytes(big('{"title":"站点 🔑 é","n":"\\u0000"},'))],
    ['byte-order mark first', bytes([0xef, 0xbb, 0xbf], big('x'))],
    ['invalid byte inside', bytes(big('ab'), [0xff], 'tail')],
    ['truncated character at the end', bytes(big('ab'), [0xe7, 0xab])],
    ['encoded surrogate', bytes(big('ab'), [0xed, 0xa0, 0x80])],
  ];
  const reference = new TextDecoder();
  for (const [name, b] of cases) assert.equal(utf8Decode(b), reference.decode(b), name);
  // A view into a larger buffer decodes only its own bytes.
  const whole = bytes('XX', big('中'), 'YY');
  assert.equal(utf8Decode(whole.subarray(2, whole.length - 2)), big('中'));
});
