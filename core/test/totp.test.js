import { test } from 'node:test';
import assert from 'node:assert/strict';
import { totpCode, base32ToBytes } from '../src/totp.js';

// RFC 6238 appendix B: the SHA-1 key "12345678901234567890", as base32, 8-digit codes cut to 6.
const RFC_KEY = 'GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ';
const RFC = [[59, '287082'], [1111111109, '081804'], [1111111111, '050471'], [1234567890, '005924'], [2000000000, '279037'], [20000000000, '353130']];

test('codes of the RFC 6238 test vectors, with the seconds left in their step', async () => {
  for (const [t, code] of RFC) {
    assert.deepEqual(await totpCode(RFC_KEY, t * 1000), { code, remaining: 30 - (t % 30) }, `t=${t}`);
  }
});

test('one secret however it is written: spaces, hyphens, lower case, padding, an otpauth link', async () => {
  const want = await totpCode(RFC_KEY, 59_000);
  for (const s of [RFC_KEY.toLowerCase(), 'GEZD GNBV GY3T QOJQ GEZD GNBV GY3T QOJQ', 'GEZD-GNBV-GY3T-QOJQ-GEZD-GNBV-GY3T-QOJQ',
    `${RFC_KEY}====`, `otpauth://totp/Acme:ann?secret=${RFC_KEY.toLowerCase()}&issuer=Acme`]) {
    assert.deepEqual(await totpCode(s, 59_000), want, s);
  }
});

test('a secret that is not base32 gives no code rather than one from the letters that decoded', async () => {
  // "JBSWY3DPEHPK3PXP" with a 0, 1, 8 or 9 typed in: the old page skipped the digit and showed a code.
  for (const s of ['', '   ', '!!!', '1', '0189', 'JBSWY3DPEHPK3PXP0', 'JBSW1Y3DPEHPK3PXP', 'otpauth://totp/x', 'otpauth://totp/x?secret=']) {
    assert.equal(await totpCode(s, 59_000), null, JSON.stringify(s));
    assert.equal(base32ToBytes(s), null, JSON.stringify(s));
  }
  assert.deepEqual([...base32ToBytes('MZXW6===')], [0x66, 0x6f, 0x6f]);
});
