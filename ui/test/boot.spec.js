import { test, expect } from '../../tests/support/page-test.js';
import { openPage, setupVault } from './page-helpers.js';

test('page loads in browser-preview mode with the vault core and the layout', async ({ page }) => {
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await openPage(page);
  expect(await page.evaluate(() => typeof QuilletCore)).toBe('object');
  expect(await page.evaluate(() => !!window.__QUILLET_SHELL__)).toBe(false);
  for (const id of ['appHeader', 'vaultSidebar', 'vaultListColumn', 'vaultDetailPane', 'identityWorkspace', 'toolsWorkspace', 'modalHost']) {
    await expect(page.locator(`#${id}`)).toHaveCount(1);
  }
  expect(await page.evaluate(() => [VAULT_ITEM_TYPES.length, getAllDesktopItemTypes().length])).toEqual([22, 22]);
  expect(errors).toEqual([]);
});

test.describe('stored theme from the first frame', () => {
  for (const [stored, theme] of [['dark', 'dark'], ['slate', 'slate'], ['neon', 'light']]) {
    test(`${stored} → ${theme}`, async ({ page }) => {
      await page.addInitScript((value) => {
        localStorage.setItem('tarnwick_theme', value);
        // Captured when <body> is first inserted: before any paint of the page content.
        new MutationObserver((_, obs) => {
          if (!document.body) return;
          window.__firstFrame = [document.documentElement.getAttribute('data-theme'), document.documentElement.classList.contains('dark')];
          obs.disconnect();
        }).observe(document, { childList: true, subtree: true });
      }, stored);
      await page.goto('/index.html');
      expect(await page.evaluate(() => window.__firstFrame)).toEqual([theme, theme === 'dark']);
      const bg = await page.evaluate(() => getComputedStyle(document.body).backgroundColor);
      expect(bg).toBe({ light: 'rgb(241, 245, 249)', dark: 'rgb(22, 24, 29)', slate: 'rgb(220, 232, 225)' }[theme]);
    });
  }

  test('switching theme persists it and marks the header button', async ({ page }) => {
    await openPage(page);
    await page.click('[data-action="setTheme"][data-theme-name="dark"]');
    await expect(page.locator('html')).toHaveClass(/dark/);
    await expect(page.locator('[data-theme-name="dark"]')).toHaveClass(/ql-theme-on/);
    await page.reload();
    await expect(page.locator('html')).toHaveAttribute('data-theme', 'dark');
  });
});

test('custom type field labels map to keys and kinds', async ({ page }) => {
  await openPage(page);
  const cases = [
    ['邮箱, 手机号, 密码', [['email', 'text'], ['phone', 'text'], ['password', 'password']]],
    ['账号, PIN', [['username', 'text'], ['password', 'password']]],
    ['', [['url', 'text'], ['username', 'text'], ['password', 'password']]],
    [null, [['url', 'text'], ['username', 'text'], ['password', 'password']]],
    ['网址/平台，账号/ID、登录密码,, 绑定手机/邮箱', [['url', 'text'], ['username', 'text'], ['password', 'password'], ['field_3', 'text']]],
    ['备注, 地址, API Key, a, b, Secret Token', [['field_0', 'text'], ['field_1', 'text'], ['password', 'password'], ['field_3', 'text'], ['field_4', 'text'], ['field_5', 'password']]],
    ['User Mail', [['email', 'text']]],
  ];
  for (const [answer, expected] of cases) {
    const got = await page.evaluate((a) => buildCustomTypeFields(a).map((f) => [f.key, f.type]), answer);
    expect(got, String(answer)).toEqual(expected);
  }
});

test('custom types: create through the two prompts, refuse a built-in title, delete turns items into logins', async ({ page }) => {
  await setupVault(page);
  const create = async (name, fields) => {
    await page.evaluate(() => { openCustomTypeCreatePrompt(); });
    await page.fill('#appPromptInput', name);
    await page.click('#appPromptOkBtn');
    if (fields === undefined) return;
    await expect(page.locator('#appPromptTitle')).toHaveText('Tessik密码本提示 · 配置专属字段（可选）');
    await page.fill('#appPromptInput', fields);
    await page.click('#appPromptOkBtn');
  };
  await create('密码');
  await expect(page.locator('#appToast')).toHaveText('⚠️ 该凭据类型已存在');
  await create('门禁卡', '卡号, 密码');
  await expect(page.locator('#appToast')).toHaveText('✅ 已新建凭据类型「门禁卡」');
  const type = await page.evaluate(() => customItemTypes[0]);
  expect(type).toMatchObject({ title: '门禁卡', icon: 'layers', col: 1, isCustom: true });
  expect(type.id).toMatch(/^ctype_\d+$/);
  expect(type.fields.map((f) => f.key)).toEqual(['username', 'password']);

  await page.evaluate((id) => {
    vaultItems.push(
      { id: 'a', type: id, title: 'A', fields: { username: '1' } },
      { id: 'b', type: id, title: 'B', fields: {} },
      { id: 'c', type: id, title: 'C', fields: {}, isDeleted: true },
    );
    deleteCustomItemType(id);
  }, type.id);
  await expect(page.locator('#appConfirmSubtitle')).toHaveText('当前有 2 条凭据使用该类型，删除后将转为「登录信息」');
  await page.click('#appConfirmOkBtn');
  await expect(page.locator('#appToast')).toHaveText('🗑️ 已移除自定义类型「门禁卡」');
  expect(await page.evaluate(() => [customItemTypes.length, vaultItems.map((i) => i.type), vaultItems[0].fields])).toEqual([0, ['login', 'login', 'login'], { username: '1' }]);
});

test('views: the workbench hides the gate, the vault brings it back while locked', async ({ page }) => {
  await openPage(page);
  const gate = page.locator('#desktopVaultGate');
  await expect(gate).toBeVisible();
  // The workbench button shows once a tool is installed.
  await expect(page.locator('#btnModeTools')).toBeHidden();
  await page.evaluate(() => {
    QuilletRegisterPlugin({ id: 'fixture-tool', render(body) { body.textContent = 'fixture'; } });
    refreshPluginBadges();
  });
  await page.click('#btnModeTools');
  await expect(gate).toBeHidden();
  await expect(page.locator('#viewTools')).toBeVisible();
  await expect(page.locator('#btnModeVaultLabel')).toHaveText('返回密码保险库');
  await expect(page.locator('#headerQuickSearchPlaceholder')).toHaveText('搜索已装插件或密码...');
  await page.click('#btnModeVault');
  await expect(gate).toBeVisible();
  await expect(page.locator('#btnModeVaultLabel')).toHaveText('密码保险库');
  expect(await page.evaluate(() => setAppMode('nonsense'))).toBe('vault');
});

test('the type grid lists every type in its column and escapes custom titles', async ({ page }) => {
  await openPage(page);
  const html = await page.evaluate(() => {
    customItemTypes = [{ id: 'ctype_1', title: '<img src=x onerror=alert(1)>', col: 2, icon: 'layers', badgeBg: '', fields: [], isCustom: true }];
    return renderTypeMatrixGrid();
  });
  expect(html).toContain('23 项类型');
  expect(html).not.toContain('<img src=x');
  expect(html).toContain('&lt;img src=x onerror=alert(1)&gt;');
});

test('icons: every name the page uses is drawn, and a name outside the built-in set still draws the library icon', async ({ page }) => {
  const warnings = [];
  page.on('console', (m) => { if (m.type() === 'warning' && /icon name was not found/.test(m.text())) warnings.push(m.text()); });
  await setupVault(page, { items: [
    { id: 'a', type: 'login', title: 'A', username: 'u', password: 'p', vault: 'personal' },
    { id: 'b', type: 'card', title: 'B', vault: 'personal' },
  ] });
  // The whole page, hidden dialogs included, plus every item type's row icon.
  const left = await page.evaluate(() => {
    renderLucideIcons();
    return [...document.querySelectorAll('i[data-lucide]')].map((el) => el.getAttribute('data-lucide'));
  });
  expect(left).toEqual([]);
  // Names the page's sources never mention (an icon and an alias of another): drawn on demand.
  const { icons } = await import('../../node_modules/lucide/dist/esm/lucide.mjs');
  for (const name of ['zodiac-leo', 'alarm-check', 'circle-help']) {
    const drawn = await page.evaluate((n) => {
      const host = document.createElement('div');
      host.innerHTML = `<i data-lucide="${n}" class="w-4 h-4"></i>`;
      document.body.append(host);
      renderLucideIcons(host);
      const svg = host.querySelector('svg');
      host.remove();
      return svg && { cls: svg.getAttribute('class'), d: [...svg.querySelectorAll('path')].map((p) => p.getAttribute('d')) };
    }, name);
    const pascal = name.replace(/(^|-)([a-z0-9])/g, (_, __, c) => c.toUpperCase());
    expect(drawn, name).toEqual({ cls: `lucide lucide-${name} w-4 h-4`, d: icons[pascal].filter(([tag]) => tag === 'path').map(([, a]) => a.d) });
  }
  expect(warnings).toEqual([]);
});
