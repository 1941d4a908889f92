// Site recognition, the autofill fragment, the login bar's buttons, and identity presets editing.
import { test, expect } from '../../tests/support/page-test.js';
import { openWorkspace, makeItem, lastToast } from './list-helpers.js';
import { recordToasts } from '../../tests/support/toasts.js';

test('site recognition and the autofill fragment', async ({ page }) => {
  await openWorkspace(page, []);
  const r = await page.evaluate(() => {
    const meta = [
      ['https://www.GitHub.com/login', 'x'], ['http://accounts.google.com/', 'Mail'], ['https://colab.research.google.com/', ''],
      ['https://login.microsoftonline.com/', 'Office'], ['https://example.org/', '阿里云 控制台'], ['not a url', ''],
      ['https://intranet.local:8443/', 'Wiki'],
    ].map(([u, t]) => window.detectWebsiteBrandMeta(u, t));
    const decode = (url) => {
      const frag = new URL(url).hash.slice(1);
      return { frag, token: frag.split('ql_autofill=')[1] };
    };
    const withFrag = window.buildAutofillBridgeUrl('https://app.example.com/#/login', '用户', 'p+/w?', '123456');
    const plain = window.buildAutofillBridgeUrl('https://app.example.com/a', 'u', '', '');
    return {
      meta,
      withFrag: decode(withFrag),
      refs: [window.newAutofillReference(), window.newAutofillReference()],
      plain: decode(plain).frag.startsWith('ql_autofill='),
      unchanged: [window.buildAutofillBridgeUrl('', 'u', 'p', ''), window.buildAutofillBridgeUrl('nope', 'u', 'p', ''),
        window.buildAutofillBridgeUrl('https://a.example/', '', '', '1')],
    };
  });
  expect(r.meta.map((m) => [m.hostname, m.isHttps, m.brandName, m.isTwoStepLogin])).toEqual([
    ['github.com', true, 'GitHub', false],
    ['accounts.google.com', false, 'Google 通行证', true],
    ['colab.research.google.com', true, 'Google Colab', true],
    ['login.microsoftonline.com', true, 'login.microsoftonline.com', true],
    ['example.org', true, '阿里云', false],
    ['', false, '目标网站', false],
    ['intranet.local', true, 'intranet.local', false],
  ]);
  expect(r.withFrag.frag.startsWith('/login&ql_autofill=')).toBe(true);
  // Only a random reference: no account, password or code in the address.
  expect(r.withFrag.token).toMatch(/^ql_[0-9a-f]{32}$/);
  expect(decodeURIComponent(r.withFrag.frag)).not.toMatch(/用户|p\+\/w\?|123456/);
  // Each hand-off gets its own reference.
  for (const ref of r.refs) expect(ref).toMatch(/^ql_[0-9a-f]{32}$/);
  expect(r.refs[0]).not.toBe(r.refs[1]);
  expect(r.plain).toBe(true);
  expect(r.unchanged).toEqual(['', 'nope', 'https://a.example/']);
});

test('the login bar offers the second-step button for two-step sites and nothing in the trash', async ({ page }) => {
  const google = makeItem({ id: 'g', title: 'Google', fields: { url: 'https://accounts.google.com', username: 'me@gmail.com', password: 'pw' } });
  const binned = makeItem({ id: 'b', title: 'Old', isDeleted: true, fields: { url: 'https://example.com', username: 'u', password: 'p' } });
  await openWorkspace(page, [google, binned]);
  const labels = await page.evaluate(() => {
    const item = window.vaultItems.find((i) => i.id === 'g');
    const site = window.detectWebsiteBrandMeta(item.fields.url, item.title);
    const div = document.createElement('div');
    div.innerHTML = window.buildAutoLoginActionButtonsHtml(item, site, 'me@gmail.com', 'pw');
    const trash = window.buildAutoLoginActionButtonsHtml(window.vaultItems[1], site, 'u', 'p');
    return { buttons: [...div.querySelectorAll('button')].map((b) => b.textContent), trash };
  });
  expect(labels.buttons).toEqual(['🚀 跳转并自动登录', '⌨️ 键入账密↵', '2️⃣ 键入密码↵']);
  expect(labels.trash).toBe('');
  await page.evaluate(() => window.launchWebsiteWithAutofill('nope'));
  await expect.poll(() => lastToast(page)).toContain('⚠️ 当前条目未配置有效网址 (URL)');
});

const iso = (d) => new Date(Date.UTC(2026, 0, d)).toISOString();

test('identity presets: normalising, the chip rule and editing', async ({ page }) => {
  await openWorkspace(page, []);
  await page.evaluate((p) => { window.identityPresets = window.normalizeDesktopIdentityPresets(p); }, {
    emails: [{ value: 'a@x.cn', updatedAt: iso(1) }, { value: 'A@X.CN' }, '  ', { value: 'b@x.cn', isDefault: true, updatedAt: iso(2) },
      { value: 'c@x.cn', isDefault: true, updatedAt: iso(3) }],
    phones: ['13800000001', '13800000002', { value: '13800000003', isDefault: true }],
    usernames: ['alpha', 'beta', 'gamma'],
  });
  const state = await page.evaluate(() => window.identityPresets);
  expect(state.emails.map((e) => [e.value, e.isDefault])).toEqual([['a@x.cn', false], ['b@x.cn', false], ['c@x.cn', true]]);

  const chips = await page.evaluate(() => {
    const div = document.createElement('div');
    div.innerHTML = window.renderIdentityQuickChipsHtml('someInput', 'all');
    return [...div.querySelectorAll('.ql-identity-chip')].map((c) => c.dataset.value);
  });
  expect(chips).toEqual(['c@x.cn', 'a@x.cn', 'b@x.cn', '13800000003', '13800000001', '13800000002', 'alpha', 'beta']);

  await page.evaluate(() => window.setAppMode('identities', { skipGate: true }));
  const emailId = state.emails[0].id;
  // Editing to the same value in other letter case: allowed, no tombstone.
  await page.evaluate((id) => window.editDesktopIdentityPreset('emails', id), emailId);
  await page.fill('#identityPresetEditValue', 'A@X.CN');
  await page.click('[data-action="identity-edit-save"]');
  await expect.poll(() => lastToast(page)).toContain('✅ 常用身份及用途备注已保存');
  expect(await page.evaluate(() => (window.desktopPresetTombstones || []).length)).toBe(0);
  // Editing to another entry's value is refused.
  await page.evaluate((id) => window.editDesktopIdentityPreset('emails', id), emailId);
  await page.fill('#identityPresetEditValue', 'B@x.cn');
  await page.click('[data-action="identity-edit-save"]');
  await expect.poll(() => lastToast(page)).toContain('⚠️ 同分类下已存在相同身份内容');
  await page.click('[data-action="identity-edit-cancel"]');

  // Adding a value that exists in other case is refused; deleting the default promotes the first.
  await page.fill('#identity-add-value-emails', 'C@X.cn');
  await page.click('[data-action="identity-add"][data-list="emails"]');
  await expect.poll(() => lastToast(page)).toContain('⚠️ 该条目已存在，无需重复添加');
  const cId = (await page.evaluate(() => window.identityPresets.emails.find((e) => e.isDefault).id));
  await page.evaluate((id) => window.deleteDesktopIdentityPreset('emails', id), cId);
  const after = await page.evaluate(() => window.identityPresets.emails.map((e) => [e.value, e.isDefault]));
  expect(after).toEqual([['A@X.CN', true], ['b@x.cn', false]]);
  expect(await page.evaluate(() => window.desktopPresetTombstones.length)).toBe(1);

  // Search matching only a purpose note keeps that entry.
  await page.evaluate(() => { window.identityPresets.phones[0].label = '银行专用'; window.onDesktopIdentitySearchInput('银行'); });
  await expect(page.locator('#identity-summary')).toHaveText('筛选命中 1 / 8 项');
});

test.describe('identity centre input', () => {
  test.use({ permissions: ['clipboard-read', 'clipboard-write'] });

  test('ordinary copy, searching with spaces and an input method, Escape anywhere, clearing the purpose', async ({ page }) => {
    await recordToasts(page);
    await openWorkspace(page, []);
    await page.evaluate(() => {
      window.identityPresets = window.normalizeDesktopIdentityPresets({ phones: [{ value: '+86 139 0000 0000', label: '工作' }, '13800000001'], emails: ['a@x.cn'] });
      window.setAppMode('identities', { skipGate: true });
      window.__toasts = [];
    });

    // "复制" is an ordinary copy: the value on the clipboard, no secret toast, no wipe countdown.
    await page.locator('[data-action="identity-copy"]').first().click();
    await expect.poll(() => page.evaluate(() => navigator.clipboard.readText())).toBe('a@x.cn');
    expect(await page.evaluate(() => window.__toasts)).not.toContain('🔐 敏感机密已复制！30 秒后将自动安全清零剪贴板');
    await expect(page.locator('#clipboardCountdownBar')).toBeHidden();

    // Spaces can be typed, and the text with spaces finds the entry.
    const box = page.locator('#identity-search-input');
    await box.click();
    await page.keyboard.type('+86 139 0000');
    await expect(box).toHaveValue('+86 139 0000');
    await expect(page.locator('#identity-summary')).toHaveText('筛选命中 1 / 3 项');
    await box.fill('');

    // During a composition the box is neither replaced nor filtered; the committed text filters.
    const composed = await page.evaluate(() => {
      const input = document.getElementById('identity-search-input');
      input.dispatchEvent(new CompositionEvent('compositionstart', { bubbles: true }));
      input.value = 'gong';
      input.dispatchEvent(new InputEvent('input', { bubbles: true, isComposing: true, data: 'gong' }));
      const sameNode = document.getElementById('identity-search-input') === input;
      const summaryWhileComposing = document.getElementById('identity-summary').textContent;
      input.value = '工作';
      input.dispatchEvent(new CompositionEvent('compositionend', { bubbles: true, data: '工作' }));
      return { sameNode, summaryWhileComposing, after: document.getElementById('identity-summary').textContent, value: input.value };
    });
    expect(composed).toEqual({ sameNode: true, summaryWhileComposing: '共 3 项常用身份', after: '筛选命中 1 / 3 项', value: '工作' });

    // The edit dialog: "清空用途" leaves the page's address alone; Escape closes it with the focus anywhere.
    await page.evaluate(() => window.editDesktopIdentityPreset('phones', window.identityPresets.phones[0].id));
    const modal = page.locator('#identityPresetEditModal');
    await expect(modal).toBeVisible();
    const before = await page.evaluate(() => location.href);
    await page.click('[data-action="identity-edit-clear-label"]');
    await expect(page.locator('#identityPresetEditLabel')).toHaveValue('');
    expect(await page.evaluate(() => location.href)).toBe(before);
    await modal.locator('input[type="checkbox"]').first().focus();
    await page.keyboard.press('Escape');
    await expect(modal).toBeHidden();
    expect(await page.evaluate(() => window.identityPresets.phones[0].label)).toBe('工作');
  });
});
