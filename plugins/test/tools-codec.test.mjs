// Logic of the encoding and security tools, cross-checked against node:crypto and Buffer.
import test from 'node:test';
import assert from 'node:assert/strict';
import nodeCrypto from 'node:crypto';
import fc from 'fast-check';
import { bytesToBase64, base64ToBytes, bytesToBase64Url } from '../kit/bytes.js';
import { convert } from '../tools/base64-codec/logic.js';
import { decodeJwt, timeClaims } from '../tools/jwt-inspector/logic.js';
import { hashText } from '../tools/crypto-hasher/logic.js';
import { randomInt, generatePassword, uuidV4, generateBatch, SETS } from '../tools/password-batch-generator/logic.js';
import { generateRecords, toSql, toCsv } from '../tools/mock-data-generator/logic.js';
import { decodePixels, darkModules, coreEncoder } from '../tools/qrcode-tool/logic.js';
import { encodeEntities, decodeEntities } from '../tools/html-entity-codec/logic.js';
import { encode as uEncode, decode as uDecode } from '../tools/unicode-chinese-codec/logic.js';
import { textToHex, hexToText } from '../tools/hex-string-codec/logic.js';
import { encodeMorse, decodeMorse } from '../tools/morse-codec/logic.js';
import { shift, rot13, rot47, bruteForce } from '../tools/caesar-rot13-cipher/logic.js';
import { encryptText, decryptText, PREFIX } from '../tools/aes-crypto-studio/logic.js';

test('base64 helpers agree with Buffer for any bytes and reject malformed input', () => {
  fc.assert(fc.property(fc.uint8Array({ maxLength: 64 }), (b) => {
    const std = Buffer.from(b).toString('base64');
    assert.equal(bytesToBase64(b), std);
    assert.equal(bytesToBase64Url(b), Buffer.from(b).toString('base64url'));
    assert.deepEqual([...base64ToBytes(std)], [...b]);
    assert.deepEqual([...base64ToBytes(std.replace(/=+$/, ''))], [...b]);
  }));
  for (const bad of ['a', 'ab=c', 'a*bc', 'abcde']) assert.throws(() => base64ToBytes(bad), bad);
  assert.equal(convert('b64-encode', '你好'), '5L2g5aW9');
  assert.throws(() => convert('url-decode', '%E4%BD'), /URL 编码格式错误/);
  assert.equal(convert('url-decode', 'a+b%20c'), 'a b c');
});

test('JWT: time claims and the JWE form', () => {
  const seg = (o) => Buffer.from(JSON.stringify(o)).toString('base64url');
  const t = `${seg({ alg: 'RS256' })}.${seg({ exp: 2000, nbf: 3000, iat: 1000 })}.sig`;
  assert.deepEqual(decodeJwt(t).payload, { exp: 2000, nbf: 3000, iat: 1000 });
  assert.deepEqual(timeClaims(decodeJwt(t).payload, 2500 * 1000).map((r) => r[2]), ['', '尚未生效', '已过期']);
  assert.throws(() => decodeJwt('a.b.c.d.e'), /JWE/);
});

test('hashes and HMACs match node:crypto', async () => {
  for (const text of ['', 'abc', '中文 and emoji 😀'.repeat(50)]) {
    const r = await hashText(text);
    for (const { alg, hex } of r) assert.equal(hex, nodeCrypto.createHash(alg.replace('-', '').toLowerCase()).update(text).digest('hex'), alg);
    const m = await hashText(text, { hmacKey: '密钥' });
    for (const { alg, hex } of m) assert.equal(hex, nodeCrypto.createHmac(alg.slice(5).replace('-', '').toLowerCase(), '密钥').update(text).digest('hex'), alg);
  }
});

test('random choices are unbiased and rejection sampling retries', () => {
  // A source that first yields values above the rejection limit must not fold them into the range.
  const seq = [0xffffffff, 0xfffffffe, 7];
  const fake = (a) => { a[0] = seq.shift(); return a; };
  assert.equal(randomInt(10, fake), 7);
  const counts = new Array(6).fill(0);
  for (let i = 0; i < 60000; i++) counts[randomInt(6)]++;
  for (const c of counts) assert.ok(c > 9000 && c < 11000, `counts ${counts}`);
  fc.assert(fc.property(fc.integer({ min: 4, max: 64 }), fc.subarray(Object.keys(SETS), { minLength: 1 }), (len, sets) => {
    const p = generatePassword({ length: len, sets, excludeAmbiguous: true });
    assert.equal(p.length, len);
    for (const s of sets) assert.ok([...p].some((c) => SETS[s].includes(c)), `${s} in ${p}`);
    assert.doesNotMatch(p, /[Il1O0o]/);
  }));
  assert.match(uuidV4(), /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
  assert.equal(new Set(generateBatch({ kind: 'uuid', count: 200 })).size, 200);
  assert.throws(() => generatePassword({ length: 3, sets: ['upper', 'lower', 'digits', 'symbols'] }), /长度/);
  assert.throws(() => generateBatch({ count: 0 }), /数量/);
});

test('mock data: SQL and CSV output escape what they must', () => {
  const recs = [{ 姓名: "O'Neil", 年龄: 30, 地址: '北京, "东城"' }];
  assert.equal(toSql(recs, 't'), "INSERT INTO t (姓名, 年龄, 地址) VALUES ('O''Neil', 30, '北京, \"东城\"');");
  assert.equal(toCsv(recs), '姓名,年龄,地址\nO\'Neil,30,"北京, ""东城"""');
  const many = generateRecords(['phone', 'email', 'date'], 50);
  for (const r of many) {
    assert.match(r.手机号, /^1[3-9]\d{9}$/);
    assert.match(r.日期, /^20\d\d-\d\d-\d\d$/);
  }
});

test('QR helpers: the core encoder is optional; no code found is an error', () => {
  assert.equal(coreEncoder({}), null);
  const enc = coreEncoder({ QuilletCore: { qrEncode: () => ({ size: 2, modules: [[true, false], [false, true]] }) } });
  assert.deepEqual(darkModules(enc('x'), 1), { cells: [[1, 1], [2, 2]], side: 4 });
  assert.throws(() => decodePixels(() => null, new Uint8ClampedArray(4), 1, 1), /未在图片中找到/);
  assert.throws(() => decodePixels(undefined, null, 0, 0), /jsQR/);
});

test('entities, code points and hex: round trips for any text', () => {
  fc.assert(fc.property(fc.string({ unit: 'grapheme', maxLength: 40 }), (s) => {
    assert.equal(decodeEntities(encodeEntities(s, 'all')).text, s);
    assert.equal(decodeEntities(encodeEntities(s, 'named')).text, s);
    for (const form of ['js', 'es6', 'html-hex', 'html-dec']) assert.equal(uDecode(uEncode(s, form, { asciiToo: false })), s, form);
    assert.equal(hexToText(textToHex(s, 'plain')), s);
    assert.equal(textToHex(s, 'plain'), Buffer.from(s).toString('hex'));
  }));
  assert.equal(encodeEntities('<script>"x" & \'y\''), '&lt;script&gt;&quot;x&quot; &amp; &#39;y&#39;');
  assert.equal(decodeEntities('&amp;lt;').text, '&lt;', 'decoding is one level only');
  assert.equal(decodeEntities('&constructor; &toString;').text, '&constructor; &toString;');
  assert.throws(() => hexToText('c3'), /UTF-8/);
  assert.throws(() => hexToText('zz'), /非十六进制/);
});

test('Morse and Caesar', () => {
  assert.equal(decodeMorse(encodeMorse('Hello, World 2024?')), 'HELLO, WORLD 2024?');
  assert.throws(() => decodeMorse('...---...'), /无法识别/);
  assert.equal(rot13(rot13('Round Trip!')), 'Round Trip!');
  assert.equal(rot47('Hello'), 'w6==@');
  assert.equal(shift('Zz', 27), 'Aa');
  assert.equal(bruteForce(shift('attack at dawn while the enemy sleeps', 11))[0].shift, 11);
});

test('AES: output decrypts with node:crypto, node output decrypts here, tampering fails', async () => {
  const it = 1000;
  const text = await encryptText('机密 🔐', 'pw', { iterations: it });
  assert.ok(text.startsWith(PREFIX));
  const raw = Buffer.from(text.slice(PREFIX.length), 'base64');
  const key = nodeCrypto.pbkdf2Sync('pw', raw.subarray(0, 16), it, 32, 'sha256');
  const d = nodeCrypto.createDecipheriv('aes-256-gcm', key, raw.subarray(16, 28));
  d.setAuthTag(raw.subarray(raw.length - 16));
  assert.equal(Buffer.concat([d.update(raw.subarray(28, raw.length - 16)), d.final()]).toString(), '机密 🔐');

  const salt = nodeCrypto.randomBytes(16); const iv = nodeCrypto.randomBytes(12);
  const c = nodeCrypto.createCipheriv('aes-256-gcm', nodeCrypto.pbkdf2Sync('口令', salt, it, 32, 'sha256'), iv);
  const ct = Buffer.concat([c.update('from node'), c.final(), c.getAuthTag()]);
  const fromNode = PREFIX + Buffer.concat([salt, iv, ct]).toString('base64');
  assert.equal(await decryptText(fromNode, '口令', { iterations: it }), 'from node');

  await assert.rejects(decryptText(fromNode, '错误', { iterations: it }), /口令错误/);
  const flipped = Buffer.concat([salt, iv, ct]); flipped[30] ^= 1;
  await assert.rejects(decryptText(PREFIX + flipped.toString('base64'), '口令', { iterations: it }), /口令错误或密文已被改动/);
  await assert.rejects(decryptText('QLAES1:AAAA', '口令'), /太短/);
  await assert.rejects(decryptText('hello', '口令'), /QLAES1:/);
});
