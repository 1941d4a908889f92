import { test, expect } from '../../tests/support/page-test.js';
import { testNow, testDaysAgo, itemTime } from '../../tests/support/test-clock.js';
import { recordToasts, lastRecordedToast } from '../../tests/support/toasts.js';
import http from 'node:http';
import crypto from 'node:crypto';

const login = (id, password, extra = {}) => ({ id, type: 'login', title: id, vault: '', fields: { url: 'https://example.org', username: `${id}@x.test`, password }, ...extra });
const STRONG = (n) => `Str0ng!Pass-${n}-Zq`;

function findingsOf(report) {
  const out = {};
  for (const [id, list] of Object.entries(report.itemFindings)) out[id] = list.map((f) => `${f.type}:${f.title}:${f.detail}`);
  return out;
}

const lastToast = lastRecordedToast;

test.beforeEach(async ({ page }) => {
  await recordToasts(page);
  await page.goto('/index.html');
});

async function audit(page, items, setup = '') {
  return page.evaluate(([list, code]) => {
    vaultItems = list;
    if (code) new Function(code)();
    const r = runDesktopWatchtowerAudit();
    return { score: r.score, grade: r.grade, totalCount: r.totalCount, riskItemCount: r.riskItemCount, dismissedItemCount: r.dismissedItemCount, itemFindings: Object.fromEntries(Object.entries(r.itemFindings).map(([k, v]) => [k, v.map(({ item, ...f }) => f)])), dismissed: Object.keys(r.dismissedFindings) };
  }, [items, setup]);
}

test('each audit rule reports exactly its own cases', async ({ page }) => {
  // The month after the page's "now" (the test clock), as a card writes it.
  const now = new Date(testNow());
  const nextMonth = now.getMonth() === 11 ? `1/${now.getFullYear() + 1}` : `${now.getMonth() + 2}/${now.getFullYear()}`;
  const cases = [
    { name: 'nine characters with four classes are weak by length', items: [login('a', 'Ab1!efghi')], expect: { a: ['weak:弱口令风险:密码长度 9 位（字符集复杂度 4/4），易遭彩虹表或字典撞库破解'] } },
    { name: 'twelve lower-case letters are weak by variety', items: [login('a', 'abcdefghijkl')], expect: { a: ['weak:弱口令风险:密码长度 12 位（字符集复杂度 1/4），易遭彩虹表或字典撞库破解'] } },
    { name: 'twelve letters and digits pass', items: [login('a', 'abcdef123456')], expect: {} },
    {
      name: 'two live copies are reused, a trashed third does not count',
      items: [login('a', STRONG(1)), login('b', STRONG(1)), login('c', STRONG(1), { isDeleted: true })],
      expect: { a: ['reused:跨站口令复用:与其他 1 个条目共用相同密码，一处泄露将引发连锁撞库'], b: ['reused:跨站口令复用:与其他 1 个条目共用相同密码，一处泄露将引发连锁撞库'] },
    },
    {
      name: 'secure notes are neither weak nor grouped',
      items: [{ id: 'n', type: 'secure-note', title: 'n', fields: { password: 'x' } }, { id: 'm', type: 'secure-note', title: 'm', fields: { password: 'x' } }],
      expect: {},
    },
    {
      name: 'cards: 12/99 is fine, 1/20 expired, next month expiring',
      items: [
        { id: 'c1', type: 'credit-card', title: 'c1', fields: { expiry: '12/99' } },
        { id: 'c2', type: 'credit-card', title: 'c2', fields: { expiry: '1/20' } },
        { id: 'c3', type: 'credit-card', title: 'c3', fields: { expiry: nextMonth } },
        { id: 'c4', type: 'credit-card', title: 'c4', fields: { expiry: '13/30' } },
      ],
      expect: {
        c2: ['expiring:卡片已过期:有效期至 1/20，请及时更新换卡信息'],
        c3: [`expiring:卡片即将到期:有效期至 ${nextMonth}，请及时更新换卡信息`],
      },
    },
    {
      name: 'plain HTTP: private LAN and loopback pass, an upper-case scheme to a public host does not',
      items: [
        { id: 'r', type: 'server', title: 'r', totpDisabled: true, fields: { admin_url: 'http://192.168.1.1/admin', password: STRONG(2) } },
        { id: 'l', type: 'login', title: 'l', totpDisabled: true, fields: { url: 'http://localhost:8080', password: STRONG(3) } },
        { id: 'p', type: 'login', title: 'p', totpDisabled: true, fields: { url: 'HTTP://shop.example.com/login', password: STRONG(4) } },
      ],
      expect: { p: ['http:未加密 HTTP 明文链接:访问地址 (HTTP://shop.example.com/login) 未启用 HTTPS TLS 加密，易被中间人嗅探'] },
    },
    {
      name: 'a password older than a year is old',
      items: [login('o', STRONG(5), { passwordChangedAt: '2020-01-01T00:00:00.000Z', totpDisabled: true })],
      expect: { o: [expect.stringMatching(/^old:密码很久没换:这个密码已经用了 \d+ 天（超过一年），重要账号建议定期更换$/)] },
    },
  ];
  for (const c of cases) {
    const r = await audit(page, c.items);
    expect(findingsOf(r), c.name).toEqual(c.expect);
  }
});

test('two-factor reminders: known sites always, others only with the switch, never with a code or the editor flag', async ({ page }) => {
  const items = [
    login('gh', STRONG(1), { fields: { url: 'https://github.com/login', password: STRONG(1) } }),
    login('plain', STRONG(2)),
    login('flagged', STRONG(3), { totpDisabled: true }),
    login('coded', STRONG(4), { fields: { url: 'https://github.com', password: STRONG(4), totp: 'JBSWY3DPEHPK3PXP' } }),
    { id: 'card', type: 'credit-card', title: 'card', fields: {} },
  ];
  const off = await audit(page, items);
  expect(Object.keys(off.itemFindings)).toEqual(['gh']);
  expect(off.itemFindings.gh[0]).toMatchObject({ type: 'no2fa', severity: 'warning', title: '可以开两步验证' });
  expect(off.itemFindings.gh[0].detail).toMatch(/^GitHub 支持用验证器 App 做两步验证/);
  const on = await audit(page, items, 'setDesktop2faAuditEnabled(true);');
  expect(Object.keys(on.itemFindings).sort()).toEqual(['gh', 'plain']);
  expect(on.itemFindings.plain[0].title).toBe('未启用 2FA 双因子认证');
  expect(await page.evaluate(() => [localStorage.getItem('tarnwick_enable_2fa_audit'), getDesktopClientPrefs().enable2faAudit, window.__toasts.at(-1)]))
    .toEqual(['1', true, '🛡️ 已开启「未绑定 2FA 双因子认证」巡检提醒']);
});

// Edits in place that keep the object and its minute-resolution edit time still change the report.
const IN_PLACE_EDITS = [
  ['address fixed to https', { fields: { url: 'http://shop.example' } }, (it) => { it.fields.url = 'https://shop.example'; }, 'http', null],
  ['address moved to http', {}, (it) => { it.fields.url = 'http://shop.example'; }, null, 'http'],
  ['card expiry passed', { type: 'credit-card', fields: { cardNumber: '4111', expiry: '12/99' } }, (it) => { it.fields.expiry = '01/20'; }, null, 'expiring'],
  ['two-factor secret added', { fields: { url: 'https://github.com' } }, (it) => { it.fields.totp = 'JBSWY3DPEHPK3PXP'; }, 'no2fa', null],
  ['type changed to a note', { fields: { url: 'http://shop.example' }, type: 'login' }, (it) => { it.type = 'secure-note'; it.fields = { content: 'x' }; }, 'http', null],
];

test('an edit in the same minute is audited anew', async ({ page }) => {
  for (const [name, shape, edit, before, after] of IN_PLACE_EDITS) {
    const item = { id: 'e', type: 'login', title: 'E', updatedAt: '2026-03-01 10:00', totpDisabled: false,
      ...shape, fields: { username: 'u', password: STRONG(1), ...(shape.fields || {}) } };
    const types = await page.evaluate(([it, code]) => {
      vaultItems = [it];
      const first = (runDesktopWatchtowerAudit().itemFindings.e || []).map((f) => f.type);
      new Function('it', code)(vaultItems[0]);
      const second = (runDesktopWatchtowerAudit().itemFindings.e || []).map((f) => f.type);
      return { first, second };
    }, [item, `(${edit.toString()})(it)`]);
    if (before) expect(types.first, name).toContain(before);
    if (before) expect(types.second, name).not.toContain(before);
    if (after) expect(types.first, name).not.toContain(after);
    if (after) expect(types.second, name).toContain(after);
  }
});

test('score, floor and grade', async ({ page }) => {
  const ten = Array.from({ length: 10 }, (_, i) => login(`w${i}`, 'abc', { totpDisabled: true }));
  const r = await audit(page, ten);
  expect([r.score, r.grade, r.riskItemCount]).toEqual([15, '高危 · 亟需整改', 10]);
  const empty = await audit(page, []);
  expect([empty.score, empty.grade]).toEqual([100, '极佳 · 坚如Tessik']);
  const one = await audit(page, [login('a', 'Abcdefgh12!x', { totpDisabled: true }), login('b', 'abc', { totpDisabled: true })]);
  expect([one.score, one.grade]).toEqual([88, '良好 · 建议加固']);
  // A repeated audit is served from memory, but never across a change to the items.
  const scores = await page.evaluate(() => {
    const s = () => runDesktopWatchtowerAudit().score;
    const out = [s(), s()];
    vaultItems[1].fields.password = 'Abcdefgh12!y';
    out.push(s());
    vaultItems[1].fields.password = 'Abcdefgh12!x';
    out.push(s());
    vaultItems[1].isDeleted = true;
    out.push(s());
    vaultItems = [...vaultItems, { id: 'z', type: 'login', title: 'z', totpDisabled: true, fields: { password: 'zz' } }];
    out.push(s());
    return out;
  });
  expect(scores).toEqual([88, 88, 100, 80, 100, 88]);
});

test('silencing by flag or stored map takes an item out of the score but keeps it in its detail bar', async ({ page }) => {
  const items = [login('a', 'abc', { totpDisabled: true }), login('b', 'xyz', { totpDisabled: true }), login('c', 'qwe', { totpDisabled: true, fields: { url: 'https://c.example', password: 'qwe' } }), login('d', 'zzz', { totpDisabled: true })];
  const before = await audit(page, items);
  expect(before.score).toBe(100 - 4 * 12);
  await page.evaluate(() => localStorage.setItem('tarnwick_dismissed_watchtower_v1', JSON.stringify({ b: 'all', c: 'qwe:3|https://c.example', d: 'zzz:9|other' })));
  const r = await audit(page, items, "vaultItems[0].watchtowerDismissed = true;");
  expect([r.score, r.dismissedItemCount, r.dismissed.sort(), Object.keys(r.itemFindings)]).toEqual([100 - 12, 3, ['a', 'b', 'c'], ['d']]);
  const bar = await page.evaluate(() => renderWatchtowerDetailBar(vaultItems[0]));
  expect(bar).toContain('已忽略该条目的 1 项 Watchtower 安全建议');
  expect(bar).toContain('恢复提醒');
  // Restoring lifts both the flag and the map entry.
  await page.evaluate(async () => { await restoreAllDismissedWatchtower(); });
  const after = await audit(page, await page.evaluate(() => vaultItems));
  expect(after.score).toBe(100 - 4 * 12);
  expect(await page.evaluate(() => localStorage.getItem('tarnwick_dismissed_watchtower_v1'))).toBe('{}');
});

test('dashboard and detail bar: rows, silencing with ×, one-click replacement archives the old password', async ({ page }) => {
  // A month old: weak, but well inside the password-age rule.
  const stamp = itemTime(testDaysAgo(30));
  await page.evaluate((stamp) => {
    vaultItems = [
      { id: 'w', type: 'login', title: '<b>Weak</b>', totpDisabled: true, updatedAt: stamp, fields: { url: 'https://w.example', username: 'u', password: 'abc' } },
      { id: 'ok', type: 'login', title: 'Fine', totpDisabled: true, fields: { url: 'https://ok.example', username: 'u', password: 'Sup3r-Strong-Passw0rd!' } },
    ];
    const box = document.createElement('div');
    box.id = 'wt-fixture';
    box.innerHTML = renderWatchtowerDashboard();
    document.body.prepend(box);
  }, stamp);
  const dash = page.locator('#watchtower-dashboard');
  await expect(dash.locator('#watchtower-score')).toHaveText('88');
  await expect(dash).toContainText('已扫描当前保管库 2 项数字资产，发现 1 项潜在安全建议（纯本地零知识静态分析）');
  await expect(dash).toContainText('泄露检查需要联网，点右边按钮手动检查；不点不会联网');
  await expect(dash.locator('[data-tile="pwned"] [data-role="tile-value"]')).toHaveText('未检查');
  await expect(dash.locator('[data-finding-type="weak"]')).toContainText('<b>Weak</b>');
  await expect(dash.locator('#watchtower-breach-btn')).toHaveText('检查密码泄露');

  const detail = await page.evaluate(() => renderWatchtowerDetailBar(vaultItems[0]));
  expect(detail).toContain('Watchtower 发现 1 项安全隐患');
  expect(detail).toContain('<b>弱口令风险</b>：密码长度 3 位');
  expect(detail).toContain('一键生成强密码替换');
  expect(await page.evaluate(() => renderWatchtowerDetailBar(vaultItems[1]))).toContain('PASS · 100pts');

  await dash.locator('[data-action="watchtower-upgrade"]').click();
  await expect.poll(() => lastToast(page)).toBe('⚡ 已生成 20 位高熵密码并自动复制，旧密码已归档至最近 3 次记录！');
  const item = await page.evaluate(() => vaultItems[0]);
  expect(item.fields.password).toHaveLength(20);
  expect(item.fields.password).not.toMatch(/[Il0O1]/);
  expect(item.passwordHistory).toEqual([{ password: 'abc', changedAt: stamp }]);
  expect(item.updatedAt).not.toBe(stamp);

  await page.evaluate(() => { vaultItems[0].fields.password = 'abc'; document.getElementById('wt-fixture').innerHTML = renderWatchtowerDashboard(); });
  await page.locator('#watchtower-dashboard [data-action="watchtower-dismiss"]').click();
  await expect.poll(() => lastToast(page)).toBe('🛡️ 已关闭该条目的 Watchtower 安全提醒（可在详情底部随时恢复）');
  await page.evaluate(() => { document.getElementById('wt-fixture').innerHTML = renderWatchtowerDashboard(); });
  await expect(dash.locator('#watchtower-score')).toHaveText('100');
  await expect(dash).toContainText('全库安全体检满分通过');
  await expect(dash).toContainText('（已手动忽略 1 个条目的提醒）');
  await expect(dash.locator('[data-action="watchtower-restore-all"]')).toHaveText('恢复已忽略提醒 (1)');
});

test('breach check asks a local range service with hash prefixes only', async ({ page }) => {
  const sha1 = (s) => crypto.createHash('sha1').update(s).digest('hex').toUpperCase();
  const leaked = sha1('hunter2-Leaked!');
  const down = sha1('down-Server-42!');
  const seen = [];
  const server = http.createServer((req, res) => {
    const cors = { 'access-control-allow-origin': '*', 'access-control-allow-headers': 'Add-Padding' };
    if (req.method === 'OPTIONS') { res.writeHead(204, cors); res.end(); return; }
    seen.push({ url: req.url, padding: req.headers['add-padding'] });
    const prefix = req.url.split('/').pop();
    if (prefix === down.slice(0, 5)) { res.writeHead(503, cors); res.end(); return; }
    const body = prefix === leaked.slice(0, 5) ? `0000000000000000000000000000000000A:0\r\n${leaked.slice(5).toLowerCase()}:1234567\r\n` : 'FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF:3\n';
    res.writeHead(200, { ...cors, 'content-type': 'text/plain' });
    res.end(body);
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  const { port } = server.address();
  try {
    await page.addInitScript((base) => { window.__QUILLET_SETTINGS__ = { BREACH_RANGE_BASE: base }; }, `http://127.0.0.1:${port}/range/`);
    await page.goto('/index.html');
    await page.evaluate(() => {
      vaultItems = [
        { id: 'a', type: 'login', title: 'A', totpDisabled: true, fields: { password: 'hunter2-Leaked!' } },
        { id: 'b', type: 'login', title: 'B', totpDisabled: true, fields: { password: 'down-Server-42!' } },
        { id: 'c', type: 'login', title: 'C', totpDisabled: true, fields: { password: 'Clean-Passw0rd-99' } },
        { id: 'n', type: 'secure-note', title: 'N', fields: { password: 'skipped-note-secret' } },
        { id: 't', type: 'login', title: 'T', isDeleted: true, fields: { password: 'trashed-Secret-1' } },
      ];
    });
    await page.evaluate(() => runDesktopPwnedCheck());
    await expect.poll(() => lastToast(page)).toBe('⚠️ 有 1 个密码出现在公开泄露数据里，请尽快更换');
    expect(seen.map((s) => s.padding)).toEqual(['true', 'true', 'true']);
    expect(seen.every((s) => /^\/range\/[0-9A-F]{5}$/.test(s.url))).toBe(true);
    const r = await page.evaluate(() => {
      const rep = runDesktopWatchtowerAudit();
      const box = document.createElement('div');
      box.innerHTML = renderWatchtowerDashboard();
      return { pwned: rep.pwnedList.map((i) => i.id), detail: rep.itemFindings.a.find((f) => f.type === 'pwned').detail, text: box.textContent };
    });
    expect(r.pwned).toEqual(['a']);
    expect(r.detail).toBe('这个密码在公开的泄露数据里出现过 1,234,567 次，别人可以直接拿来试，请尽快更换');
    expect(r.text).toMatch(/泄露检查：\d{4}-\d\d-\d\d \d\d:\d\d 查过 2 个密码，1 个没查成（网络问题）/);
    expect(r.text).toContain('重新检查泄露');
    // Locking forgets the counts.
    expect(await page.evaluate(() => { forgetWatchtowerBreachCounts(); return runDesktopWatchtowerAudit().pwnedList.length; })).toBe(0);
  } finally {
    server.close();
  }
});
