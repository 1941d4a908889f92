import { test } from 'node:test';
import assert from 'node:assert/strict';
import nodeCrypto from 'node:crypto';
import { sharePayloadFromItem, createShareEnvelope, openShareEnvelope, buildShareUrl, SHARE_PASSPHRASE_ITERATIONS } from '../src/share.js';

const PAYLOAD = { title: '公司邮箱 ✉️', username: 'li.lei@example.cn', url: 'https://mail.example.cn', password: 'p"a\\ss 密码' };

// An independent reader on node:crypto: the link key (and passphrase) as the format fixes them.
function nodeOpen(env, keyText, passphrase) {
  const linkKey = Buffer.from(keyText, 'base64url');
  const key = env.salt
    ? nodeCrypto.pbkdf2Sync(Buffer.concat([linkKey, Buffer.from([0]), Buffer.from(passphrase, 'utf8')]), Buffer.from(env.salt, 'base64url'), env.iter, 32, 'sha256')
    : linkKey;
  const data = Buffer.from(env.ct, 'base64url');
  const d = nodeCrypto.createDecipheriv('aes-256-gcm', key, Buffer.from(env.iv, 'base64url'));
  d.setAuthTag(data.subarray(data.length - 16));
  return JSON.parse(Buffer.concat([d.update(data.subarray(0, data.length - 16)), d.final()]).toString('utf8'));
}

test('share envelopes: the exact shape, and node:crypto opens them with and without a passphrase', async () => {
  const plain = await createShareEnvelope(PAYLOAD);
  assert.deepEqual(Object.keys(plain.envelope), ['v', 'iv', 'ct']);
  assert.equal(plain.envelope.v, 1);
  assert.equal(plain.needsPassphrase, false);
  assert.match(plain.key, /^[A-Za-z0-9_-]{43}$/);
  assert.equal(Buffer.from(plain.envelope.iv, 'base64url').length, 12);
  assert.deepEqual(nodeOpen(plain.envelope, plain.key), PAYLOAD);

  const locked = await createShareEnvelope(PAYLOAD, '电话里说的口令');
  assert.deepEqual(Object.keys(locked.envelope), ['v', 'iv', 'ct', 'salt', 'iter']);
  assert.equal(locked.envelope.iter, SHARE_PASSPHRASE_ITERATIONS);
  assert.equal(SHARE_PASSPHRASE_ITERATIONS, 300000);
  assert.equal(Buffer.from(locked.envelope.salt, 'base64url').length, 16);
  assert.equal(locked.needsPassphrase, true);
  assert.deepEqual(nodeOpen(locked.envelope, locked.key, '电话里说的口令'), PAYLOAD);
  assert.doesNotMatch(JSON.stringify(locked.envelope) + JSON.stringify(plain.envelope), /li\.lei|密码|p\\"a/);
});

test('opening: round trips, and each wrong input gets its own code and words', async () => {
  const plain = await createShareEnvelope(PAYLOAD);
  const locked = await createShareEnvelope(PAYLOAD, 'open sesame');
  const other = await createShareEnvelope(PAYLOAD);
  assert.deepEqual(await openShareEnvelope(plain.envelope, plain.key), PAYLOAD);
  // A passphrase given for a share without one is ignored.
  assert.deepEqual(await openShareEnvelope(JSON.stringify(plain.envelope), plain.key, 'anything'), PAYLOAD);
  assert.deepEqual(await openShareEnvelope(locked.envelope, locked.key, 'open sesame'), PAYLOAD);

  const badKey = { code: 'SHARE_BAD_KEY', message: '链接不完整：缺少或损坏了「#」后面的密钥' };
  const wrongKey = { code: 'SHARE_DECRYPT_FAILED', message: '链接里的密钥不对，无法解开' };
  const wrongPass = { code: 'SHARE_DECRYPT_FAILED', message: '访问口令不对' };
  const need = { code: 'SHARE_NEED_PASSPHRASE', message: '这个分享设置了访问口令' };
  const cases = [
    ['fragment lost a character', plain.envelope, plain.key.slice(0, -1), undefined, badKey],
    ['no fragment', plain.envelope, '', undefined, badKey],
    ['fragment with a stray character', plain.envelope, plain.key.slice(0, 20) + '%' + plain.key.slice(21), undefined, badKey],
    ['key of 33 bytes', plain.envelope, Buffer.alloc(33, 7).toString('base64url'), undefined, badKey],
    ['bad key beats a missing passphrase', locked.envelope, 'abc', undefined, badKey],
    ['another share\'s key', plain.envelope, other.key, undefined, wrongKey],
    ['ciphertext altered', { ...plain.envelope, ct: (plain.envelope.ct[0] === 'A' ? 'B' : 'A') + plain.envelope.ct.slice(1) }, plain.key, undefined, wrongKey],
    ['not an envelope', { v: 1 }, plain.key, undefined, wrongKey],
    ['passphrase missing', locked.envelope, locked.key, undefined, need],
    ['passphrase empty', locked.envelope, locked.key, '', need],
    ['passphrase wrong', locked.envelope, locked.key, 'open sesame!', wrongPass],
    ['right passphrase, wrong key', locked.envelope, other.key, 'open sesame', wrongPass],
    ['iteration count absurd', { ...locked.envelope, iter: 2 ** 40 }, locked.key, 'open sesame', wrongPass],
  ];
  for (const [name, env, key, pass, want] of cases) await assert.rejects(openShareEnvelope(env, key, pass), want, name);
});

test('an envelope without iter opens with 300000', async () => {
  const locked = await createShareEnvelope(PAYLOAD, 'pp');
  const { iter, ...rest } = locked.envelope;
  assert.equal(iter, 300000);
  assert.deepEqual(await openShareEnvelope(rest, locked.key, 'pp'), PAYLOAD);
});

test('payload from an item: flat fields first, typed fields after, options exact', () => {
  const item = { title: 'NAS', username: '', url: '', password: '', totpKey: '', notes: '', fields: { user: 'admin', admin_user: 'root', host: '10.0.0.2', endpoint: 'x', api_key: 'k-1', wifi_password: 'w', totp: 'JBSWY3DP', notes: '机房' } };
  assert.deepEqual(sharePayloadFromItem(item, {}), { title: 'NAS', username: 'admin', url: '10.0.0.2', password: 'k-1' });
  assert.deepEqual(sharePayloadFromItem(item, { password: false, totp: true, notes: true }), { title: 'NAS', username: 'admin', url: '10.0.0.2', totp: 'JBSWY3DP', notes: '机房' });
  assert.equal('password' in sharePayloadFromItem(item, { password: false }), false);
  // Anything but false includes the password; only true includes the others.
  assert.deepEqual(Object.keys(sharePayloadFromItem({ title: 'a', password: 'p', totpKey: 't', notes: 'n' }, { password: 0, totp: 1, notes: 'yes' })), ['title', 'username', 'url', 'password']);
  assert.deepEqual(sharePayloadFromItem({ title: 'x', username: 'flat', fields: { username: 'typed' } }), { title: 'x', username: 'flat', url: '', password: '' });
  assert.deepEqual(sharePayloadFromItem(null), { title: '', username: '', url: '', password: '' });
});

test('share links: one slash before s, the id encoded, the key after #', () => {
  const cases = [
    ['https://vault.example.com', 'abc', 'https://vault.example.com/s/abc#KEY'],
    ['https://vault.example.com///', 'abc', 'https://vault.example.com/s/abc#KEY'],
    ['http://127.0.0.1:8080/base/', 'a b/c?d#e', 'http://127.0.0.1:8080/base/s/a%20b%2Fc%3Fd%23e#KEY'],
  ];
  for (const [base, id, want] of cases) assert.equal(buildShareUrl(base, id, 'KEY'), want);
});
