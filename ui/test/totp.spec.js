import { test, expect } from '../../tests/support/page-test.js';
import { execFileSync } from 'node:child_process';

// RFC 6238 appendix B, SHA-1 key "12345678901234567890" (last six of the eight digits).
const RFC_SECRET = 'GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ';
const RFC_VECTORS = [
  [59, '287082', 1],
  [1111111109, '081804', 1],
  [1111111111, '050471', 29],
  [1234567890, '005924', 30],
  [2000000000, '279037', 10],
  [20000000000, '353130', 10],
];

test.beforeEach(async ({ page }) => {
  await page.goto('/index.html');
});

test('codes and remaining time follow the RFC 6238 vectors', async ({ page }) => {
  for (const [t, code, remaining] of RFC_VECTORS) {
    await page.clock.setFixedTime(t * 1000);
    const r = await page.evaluate((s) => computeTotpCode(s), RFC_SECRET);
    expect(r, `t=${t}`).toEqual({ code, remaining });
  }
});

test('every accepted way of writing a secret gives oathtool\'s code', async ({ page }) => {
  const t = 1765000000;
  const secret = 'JBSWY3DPEHPK3PXPJBSWY3DP';
  const expected = execFileSync('oathtool', ['--totp', '-b', secret, '-N', `@${t}`], { encoding: 'utf8' }).trim();
  await page.clock.setFixedTime(t * 1000);
  const items = [
    { fields: { totp: secret } },
    { fields: { totp: 'jbsw y3dp ehpk 3pxp jbsw y3dp' } },
    { fields: { totp: '' }, totpKey: secret },
    { fields: { totpKey: `otpauth://totp/Acme:ann?secret=${secret.toLowerCase()}&issuer=Acme&digits=8` } },
    { fields: { totp: `OTPAUTH://totp/x?secret=${secret}` } },
    { fields: { totp: `${secret}====` } },
  ];
  const codes = await page.evaluate(async (list) => Promise.all(list.map(async (it) => {
    const r = await computeTotpCode(extractTotpSecret(it));
    return r && r.code;
  })), items);
  expect(codes).toEqual(items.map(() => expected));
});

test('unusable secrets give no code', async ({ page }) => {
  const r = await page.evaluate(async () => [
    await computeTotpCode(''), await computeTotpCode('!!!'), await computeTotpCode('1'),
    // A valid secret with a digit mistyped into it is refused, not decoded around the digit.
    await computeTotpCode('JBSWY3DPEHPK3PXP0'), await computeTotpCode('JBSW1Y3DPEHPK3PXP'),
    Array.from(base32ToBytes('MZXW6===')), extractTotpSecret({ fields: {} }),
  ]);
  expect(r).toEqual([null, null, null, null, null, [102, 111, 111], '']);
});

test('the widget shows the code, the countdown and turns red in the last five seconds', async ({ page }) => {
  const cases = [
    { t: 1234567890, code: '005 924', secs: '30s', width: '100%', red: false },
    { t: 2000000005, code: '279 037', secs: '5s', width: '17%', red: true },
  ];
  for (const c of cases) {
    await page.clock.setFixedTime(c.t * 1000);
    await page.evaluate((s) => {
      vaultItems = [{ id: 'i1', type: 'login', title: 'A', fields: { totp: s } }, { id: 'bad', type: 'login', title: 'B', fields: { totp: '0189' } }];
      document.getElementById('totp-fixture')?.remove();
      const box = document.createElement('div');
      box.id = 'totp-fixture';
      box.innerHTML = renderTotpWidget(vaultItems[0]);
      document.body.append(box);
      return refreshActiveDetailTotp();
    }, RFC_SECRET);
    await expect(page.locator('#detail-totp-code')).toHaveText(c.code);
    await expect(page.locator('#detail-totp-remaining')).toHaveText(c.secs);
    const bar = page.locator('#detail-totp-bar');
    expect(await bar.evaluate((el) => el.style.width)).toBe(c.width);
    expect(await bar.evaluate((el) => el.classList.contains('bg-red-500'))).toBe(c.red);
  }
  await page.evaluate(() => {
    document.getElementById('totp-fixture').innerHTML = renderTotpWidget(vaultItems[1]);
    return refreshActiveDetailTotp();
  });
  await expect(page.locator('#detail-totp-code')).toHaveText('密钥格式无效');
});
