// The share dialog against our real sync server: signed out, creating a link with its options,
// the list of live links, revoking (also of links already gone) and the failures the user sees.
import { test, expect } from '../../tests/support/page-test.js';
import { createRequire } from 'node:module';
import path from 'node:path';
import jsQR from 'jsqr';
import { openWorkspace, makeItem, lastToast } from './list-helpers.js';
import { recordToasts } from '../../tests/support/toasts.js';
import { createAccount, adoptSessionScript, call } from '../../tests/support/cloud.js';
import { useSyncServer, setupVault, unlockVault } from './page-helpers.js';

const require = createRequire(import.meta.url);
const core = require(path.resolve(process.env.QUILLET_BUILD || 'build', 'assets/quillet-core.js'));

test.use({ permissions: ['clipboard-read', 'clipboard-write'] });
test.describe.configure({ mode: 'serial' });

const ITEMS = [
  makeItem({ id: 's-full', title: 'Mail <b>account</b>', notes: 'recovery codes in the safe',
    fields: { username: 'ann@example.org', password: 'Pa55-word-ten', url: 'https://mail.example.org', totp: 'JBSWY3DPEHPK3PXP' } }),
  makeItem({ id: 's-plain', title: 'Router', type: 'wifi', fields: { ssid: 'home', wifi_password: 'abcd' } }),
];

const server = useSyncServer();

async function signedIn(page, account) {
  await recordToasts(page);
  const errors = await openWorkspace(page, ITEMS);
  await page.evaluate(([src, args]) => new Function(src).apply(null, args), [adoptSessionScript, [server.base, account.token, account.username]]);
  return errors;
}

const openShare = (page, id) => page.evaluate((i) => openSecureShareModal(i), id);
const toasts = (page) => page.evaluate(() => window.__toasts);
const linkParts = (link) => {
  const m = /^(http:\/\/127\.0\.0\.1:\d+)\/s\/([A-Za-z0-9_-]+)#([A-Za-z0-9_-]{43})$/.exec(link);
  return m && { base: m[1], id: m[2], key: m[3] };
};

test('the masked share text names the fields a share link of the item carries', async ({ page }) => {
  await openWorkspace(page, []);
  const items = [
    { id: 'a', title: 'Mail', fields: { url: 'https://mail.example', username: 'ann', password: 'Secret-pass-1' } },
    { id: 'b', title: 'Router', fields: { host: '10.0.0.1', admin_user: 'root', wifi_password: 'wifi-pass-22' } },
    { id: 'c', title: 'API', fields: { endpoint: 'https://api.example', user: 'svc', api_key: 'k-123456789' } },
    { id: 'd', title: 'Empty', fields: {} },
  ];
  const rows = await page.evaluate((list) => list.map((it) => {
    const p = QuilletCore.sharePayloadFromItem(it, { password: true });
    return { text: buildMaskedShareText(it).split('\n').slice(2, 5), want: [p.url || '-', p.username || '-', maskShareSecret(p.password)] };
  }), items);
  for (const r of rows) expect(r.text.map((l) => l.slice(l.indexOf('：') + 1))).toEqual(r.want);
  expect(rows.map((r) => r.text[2])).toEqual(['🔑 口令：Se********-1', '🔑 口令：wi********22', '🔑 口令：k-********89', '🔑 口令：-']);
});

test('signed out: the dialog explains why and leads to the sync dialog instead of a form', async ({ page }) => {
  await recordToasts(page);
  await openWorkspace(page, ITEMS);
  await openShare(page, 's-full');
  const modal = page.locator('#secureShareModal');
  await expect(modal).toBeVisible();
  await expect(modal.locator('#secureShareItemTitle')).toHaveText('Mail <b>account</b>');
  await expect(modal).toContainText('内容在本机加密后才上传。链接「#」后面是解密密钥，服务器拿不到。');
  await expect(page.locator('#shareCreateBtn')).toHaveCount(0);
  await expect(page.locator('#secureShareList')).toHaveCount(0);
  await page.click('text=去登录同步账号');
  await expect(modal).toBeHidden();
  await expect(page.locator('#syncSettingsModal')).toBeVisible();
});

test('a link with passphrase and chosen fields: result, QR, list entry, and what the server holds', async ({ page }) => {
  const account = await createAccount(server.base, { prefix: 'share' });
  const errors = await signedIn(page, account);
  await openShare(page, 's-full');
  await expect(page.locator('#secureShareList')).toHaveText('没有未失效的分享链接。');
  // Options: password ticked, two-step secret and notes offered unticked for this item.
  await expect(page.locator('#shareOptBase')).toBeChecked();
  await expect(page.locator('#shareOptBase')).toBeDisabled();
  await expect(page.locator('#shareOptPassword')).toBeChecked();
  await expect(page.locator('#shareOptTotp')).not.toBeChecked();
  await expect(page.locator('#shareOptNotes')).not.toBeChecked();
  await expect(page.locator('#shareLifetime')).toHaveValue('86400');
  await expect(page.locator('#shareMaxViews')).toHaveValue('1');

  await page.uncheck('#shareOptPassword');
  await page.check('#shareOptNotes');
  await page.selectOption('#shareLifetime', '3600');
  await page.selectOption('#shareMaxViews', '5');
  await page.fill('#sharePassphrase', '  open sesame  ');
  await page.click('#shareCreateBtn');
  await expect(page.locator('#secureShareResult')).toBeVisible();
  await expect(page.locator('#secureShareValidity')).toHaveText(/^最多能打开 5 次，(60 分钟|1 小时)后自动失效。$/);
  await expect(page.locator('#secureSharePassNote')).toHaveText('记得把访问口令用另一个渠道告诉对方。');
  const link = await page.inputValue('#secureShareLink');
  const parts = linkParts(link);
  expect(parts, link).toBeTruthy();
  expect(parts.base).toBe(server.base);

  // The QR code says the link, both as the shown SVG and as the enlarged canvas.
  const svg = page.locator('#secureShareQr svg');
  await expect(svg).toHaveAttribute('aria-label', '分享链接二维码');
  await expect(svg).toHaveAttribute('width', '168');
  await page.click('#secureShareQr');
  await expect(page.locator('#secureShareQrZoom')).toBeVisible();
  const img = await page.evaluate(() => {
    const c = document.getElementById('secureShareQrCanvas');
    const d = c.getContext('2d').getImageData(0, 0, c.width, c.height);
    return { w: d.width, h: d.height, data: Array.from(d.data) };
  });
  expect(jsQR(Uint8ClampedArray.from(img.data), img.w, img.h)?.data).toBe(link);
  await page.click('#secureShareQrZoom');
  await expect(page.locator('#secureShareQrZoom')).toBeHidden();

  await page.click('text=复制链接');
  expect(await page.evaluate(() => navigator.clipboard.readText())).toBe(link);
  await expect.poll(() => lastToast(page)).toBe('已复制分享链接');

  // The list: remembered title, views, remaining time and the passphrase mark.
  const row = page.locator(`[data-share-row="${parts.id}"]`);
  await expect(row).toContainText('Mail <b>account</b>');
  await expect(row).toContainText(/还能开 5 次 · (60 分钟|1 小时)后失效 · 有口令/);

  // The server holds an envelope that needs the key and the trimmed passphrase, with the
  // chosen fields only; the key never reached it.
  const opened = await call(server.base, 'GET', `/api/v1/vault/share/${parts.id}/open`);
  expect(opened.status).toBe(200);
  expect(opened.text).not.toContain(parts.key);
  const env = opened.body.data.envelope;
  await expect(core.openShareEnvelope(env, parts.key, '')).rejects.toMatchObject({ code: 'SHARE_NEED_PASSPHRASE' });
  expect(await core.openShareEnvelope(env, parts.key, 'open sesame')).toEqual({
    title: 'Mail <b>account</b>', username: 'ann@example.org', url: 'https://mail.example.org', notes: 'recovery codes in the safe',
  });
  await page.click('[data-action="refreshDesktopShareList"]');
  await expect(row).toContainText('还能开 4 次');
  expect(errors).toEqual([]);
});

test('revoking from the result and the list; a link gone already still counts as revoked', async ({ page }) => {
  const account = await createAccount(server.base, { prefix: 'revoke' });
  // Made on another device: the server holds no title for it.
  const other = await core.createShareEnvelope({ title: 'x', username: 'u', url: '' }, '');
  const made = await call(server.base, 'POST', '/api/v1/vault/share', { token: account.token, body: { envelope: other.envelope, expiresIn: 259200, maxViews: 3 } });
  expect(made.status).toBe(200);
  await signedIn(page, account);
  await openShare(page, 's-plain');
  await expect(page.locator('#shareOptTotp')).toHaveCount(0);
  await expect(page.locator('#shareOptNotes')).toHaveCount(0);
  const otherRow = page.locator(`[data-share-row="${made.body.data.id}"]`);
  await expect(otherRow).toContainText('（其他设备分享的）');
  await expect(otherRow).toContainText('还能开 3 次 · 3 天后失效');
  await expect(otherRow).not.toContainText('有口令');

  await page.click('#shareCreateBtn');
  await expect(page.locator('#secureShareValidity')).toHaveText(/^对方打开一次后链接就失效。(24 小时|1 天)后自动失效。$/);
  const { id } = linkParts(await page.inputValue('#secureShareLink'));
  await page.click('text=撤回这个链接');
  await expect(page.locator('#secureShareRevoked')).toHaveText('链接已撤回。');
  await expect(page.locator('#secureShareLink')).toHaveCount(0);
  expect(await toasts(page)).toContain('已撤回，这个链接再也打不开了');
  expect((await call(server.base, 'GET', `/api/v1/vault/share/${id}/open`)).status).toBe(404);
  await expect(page.locator(`[data-share-row="${id}"]`)).toHaveCount(0);

  // Revoked elsewhere meanwhile (404 here): reported as revoked all the same.
  expect((await call(server.base, 'DELETE', `/api/v1/vault/share/${made.body.data.id}`, { token: account.token })).status).toBe(200);
  await page.evaluate(() => { window.__toasts = []; });
  await otherRow.locator('text=撤回').click();
  await expect.poll(() => toasts(page)).toContain('已撤回，这个链接再也打不开了');
  await expect(page.locator('#secureShareList')).toHaveText('没有未失效的分享链接。');
});

test('failures: expired login signs out, unreachable server, and nothing is shown as done', async ({ page }) => {
  const account = await createAccount(server.base, { prefix: 'fail' });
  await signedIn(page, account);
  await openShare(page, 's-full');
  await expect(page.locator('#secureShareList')).toHaveText('没有未失效的分享链接。');
  // The token is revoked on the server: the next call answers 401 and signs this copy out.
  await page.evaluate(() => { getDesktopCloudSession().token = 'not-a-valid-token'; });
  await page.click('#shareCreateBtn');
  await expect.poll(() => toasts(page)).toContain('生成分享链接失败：登录已过期，请重新登录后再同步');
  await expect(page.locator('#shareCreateBtn')).toBeEnabled();
  await expect(page.locator('#shareCreateBtn')).toHaveText('生成加密链接');
  await expect(page.locator('#secureShareResult')).toHaveCount(0);
  expect(await page.evaluate(() => [getDesktopCloudSession().token, isDesktopCloudLoggedIn()])).toEqual(['', false]);

  // A server that is not there: the list and the revocation say so.
  await page.evaluate(() => { const s = getDesktopCloudSession(); s.token = 'tok'; s.base = 'http://127.0.0.1:9'; });
  await page.click('[data-action="refreshDesktopShareList"]');
  await expect(page.locator('#secureShareList')).toHaveText('读取失败：无法连接同步服务器，请检查网络或服务器地址');
  await page.evaluate(() => { window.__toasts = []; revokeDesktopShare('abc'); });
  await expect.poll(() => toasts(page)).toEqual(['撤回失败：无法连接同步服务器，请检查网络或服务器地址']);
});

test('remembered titles keep the 300 newest; masked copy; a lock closes the dialog and forgets the link', async ({ page }) => {
  const account = await createAccount(server.base, { prefix: 'titles' });
  await signedIn(page, account);
  // Titles an earlier version kept in Web Storage, in the clear: the next title joins them inside
  // the encrypted vault and the stored key goes.
  await page.evaluate(() => {
    desktopMasterPass = 'titles-master-1';
    const old = {};
    for (let i = 0; i < 300; i++) old[`old${i}`] = { title: `t${i}`, at: 1000 + i };
    localStorage.setItem('ql_share_titles_v1', JSON.stringify(old));
  });
  await openShare(page, 's-full');
  await page.click('#shareCreateBtn');
  await expect(page.locator('#secureShareResult')).toBeVisible();
  await expect.poll(() => page.evaluate(() => localStorage.getItem('ql_share_titles_v1'))).toBeNull();
  const { id } = linkParts(await page.inputValue('#secureShareLink'));
  const saved = await page.evaluate(async () => {
    const doc = await QuilletCore.decryptJson(JSON.parse(localStorage.getItem('tarnwick_vault_envelope')), 'titles-master-1');
    return { titles: doc.extras.shareTitles.titles, storage: Object.values(localStorage).join('\n') };
  });
  expect(Object.keys(saved.titles)).toHaveLength(300);
  expect(saved.titles.old0).toBeUndefined();
  expect(saved.titles.old1).toEqual({ title: 't1', at: 1001 });
  expect(saved.titles[id].title).toBe('Mail <b>account</b>');
  expect(saved.storage).not.toContain('Mail <b>account</b>');
  expect(saved.storage).not.toContain('"t1"');
  // The list names the link from the vault's titles.
  await expect(page.locator(`[data-share-row="${id}"]`)).toContainText('Mail <b>account</b>');

  // Masked copy: no server, first and last two characters of a ten-plus character secret;
  // a secret of four characters is not given away.
  await page.click('#secureShareMaskedBtn');
  await expect(page.locator('#secureShareModal')).toBeHidden();
  expect(await page.evaluate(() => navigator.clipboard.readText())).toBe([
    '【Tessik密码本 Quillet 凭据分享】', '📌 标题：Mail <b>account</b>', '🌐 地址：https://mail.example.org',
    '👤 账号：ann@example.org', '🔑 口令：Pa********en', '🛡️ 零知识端到端安全凭据 · 请阅后即焚',
  ].join('\n'));
  expect(await page.evaluate(() => [maskShareSecret('0123456789'), maskShareSecret('abcd'), maskShareSecret('')]))
    .toEqual(['01********89', '********', '-']);
  await openShare(page, 's-plain');
  await page.click('#secureShareMaskedBtn');
  expect(await page.evaluate(() => navigator.clipboard.readText())).toContain('🔑 口令：********\n');
  expect(await page.evaluate(() => navigator.clipboard.readText())).toContain('🌐 地址：-\n');

  await openShare(page, 's-full');
  await page.fill('#sharePassphrase', 'typed secret');
  await page.click('#shareCreateBtn');
  await expect(page.locator('#secureShareResult')).toBeVisible();
  await page.click('#secureShareQr');
  await page.evaluate(() => lockDesktopVaultNow());
  await expect(page.locator('#secureShareModal')).toBeHidden();
  await expect(page.locator('#secureShareQrZoom')).toBeHidden();
  expect(await page.evaluate(() => document.getElementById('secureShareModal').innerHTML.includes('/s/'))).toBe(false);
});

test('titles an earlier version left in Web Storage move into the vault at the next unlock', async ({ page }) => {
  const phrase = await setupVault(page);
  await page.evaluate(() => localStorage.setItem('ql_share_titles_v1', JSON.stringify({ a1: { title: '网银 U 盾', at: 5 }, b2: { title: '家庭路由器', at: 6 } })));
  await unlockVault(page, phrase);
  await expect.poll(() => page.evaluate(() => localStorage.getItem('ql_share_titles_v1'))).toBeNull();
  const doc = await page.evaluate((p) => QuilletCore.decryptJson(JSON.parse(localStorage.getItem('tarnwick_vault_envelope')), p), phrase);
  expect(doc.extras.shareTitles.titles).toEqual({ a1: { title: '网银 U 盾', at: 5 }, b2: { title: '家庭路由器', at: 6 } });
  // Locked, the page holds them no more; the next unlock reads them from the vault.
  await page.evaluate(() => lockDesktopVaultNow());
  expect(await page.evaluate(() => JSON.stringify(desktopForeignExtras) + Object.values(localStorage).join(''))).not.toContain('网银');
  await unlockVault(page, phrase);
  expect(await page.evaluate(() => desktopForeignExtras.shareTitles.titles.b2.title)).toBe('家庭路由器');
});
