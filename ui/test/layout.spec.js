// The frameless window's own header and the narrow spots of the workspace, measured from element
// boxes and computed colours: the window buttons stay inside the window at every width from the
// minimum up, and the badges and buttons keep WCAG AA contrast (4.5:1) in both themes.
import { test, expect } from '../../tests/support/page-test.js';
import { openPage, openUnlockedVault } from './page-helpers.js';
import { makeItem } from './list-helpers.js';

const MIN_WIDTH = 1024; // the window's minimum width; 1380 is its default
const WIDTHS = [MIN_WIDTH, 1100, 1180, 1240, 1300, 1380, 1440, 1600, 1920];

// A busy header: 71 tools installed, a signed-in account with a long name, the longest sync mode.
async function busyHeader(page) {
  await page.evaluate(() => {
    const badge = document.getElementById('pluginMarketCountBadge');
    badge.textContent = '71';
    badge.classList.remove('hidden');
    document.getElementById('btnModeTools').classList.remove('hidden');
    document.getElementById('syncModeBadgeText').textContent = '自建服务器';
    document.getElementById('headerAccountSlot').innerHTML = '<span class="w-5 h-5 rounded-full bg-blue-500 text-white text-[10px] font-bold flex items-center justify-center">研</span>'
      + '<span id="headerAccountName" class="max-w-[120px] truncate">研发运维部门的长名字账号</span>';
  });
}

function headerReport() {
  const vw = document.documentElement.clientWidth;
  const header = document.getElementById('appHeader');
  const buttons = ['btnWinMin', 'btnWinMax', 'btnWinClose'].map((id) => {
    const el = document.getElementById(id);
    const r = el.getBoundingClientRect();
    const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
    return { id, left: r.left, right: r.right, width: r.width, hit: !!hit && el.contains(hit) };
  });
  const placeholder = document.getElementById('headerQuickSearchPlaceholder');
  return {
    vw, buttons,
    headerFits: header.scrollWidth <= header.clientWidth,
    placeholderWhole: placeholder.scrollWidth <= placeholder.clientWidth,
  };
}

for (const screen of ['workspace', 'lock screen']) {
  test(`${screen}: the window buttons are inside the window and clickable at every width`, async ({ page }) => {
    await page.setViewportSize({ width: WIDTHS[0], height: 720 });
    if (screen === 'workspace') await openUnlockedVault(page, [], { vaultView: true });
    else {
      await openPage(page);
      await expect(page.locator('#desktopVaultGate')).toBeVisible();
    }
    await busyHeader(page);
    for (const width of WIDTHS) {
      await page.setViewportSize({ width, height: 720 });
      const r = await page.evaluate(headerReport);
      for (const b of r.buttons) {
        expect(b.left, `${b.id} at ${width}`).toBeGreaterThanOrEqual(0);
        expect(b.right, `${b.id} at ${width}`).toBeLessThanOrEqual(r.vw + 0.5);
        expect(b.width, `${b.id} at ${width}`).toBeGreaterThanOrEqual(40);
        expect(b.hit, `${b.id} at ${width} is covered`).toBe(true);
      }
      expect(r.buttons[2].right, `close button at ${width}`).toBeGreaterThan(r.vw - 1);
      expect(r.headerFits, `header overflows at ${width}`).toBe(true);
      expect(r.placeholderWhole, `search placeholder cut at ${width}`).toBe(true);
    }
  });
}

// --- contrast ------------------------------------------------------------------------------

// Text and background of an element as the eye sees them: every translucent background up the
// tree composited over the page's, through a canvas (the colours may be oklch or oklab).
function contrastOf(el) {
  const canvas = document.createElement('canvas');
  canvas.width = canvas.height = 1;
  const ctx = canvas.getContext('2d', { willReadFrequently: true });
  const chain = [];
  for (let n = el; n; n = n.parentElement) chain.push(getComputedStyle(n).backgroundColor);
  ctx.fillStyle = '#fff';
  ctx.fillRect(0, 0, 1, 1);
  for (const c of chain.reverse()) { ctx.fillStyle = c; ctx.fillRect(0, 0, 1, 1); }
  const bg = [...ctx.getImageData(0, 0, 1, 1).data].slice(0, 3);
  ctx.fillStyle = getComputedStyle(el).color;
  ctx.fillRect(0, 0, 1, 1);
  const fg = [...ctx.getImageData(0, 0, 1, 1).data].slice(0, 3);
  const lum = (rgb) => {
    const [r, g, b] = rgb.map((v) => { const s = v / 255; return s <= 0.03928 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4; });
    return 0.2126 * r + 0.7152 * g + 0.0722 * b;
  };
  const [a, b] = [lum(fg), lum(bg)].sort((x, y) => y - x);
  return Math.round(((a + 0.05) / (b + 0.05)) * 100) / 100;
}

const ITEMS = [
  makeItem({ id: 'c-login', title: 'GitHub', vault: 'personal', fields: { username: 'octo', password: 'pw-1', url: 'https://github.com', totp: 'JBSWY3DPEHPK3PXP' } }),
  makeItem({ id: 'c-gone', title: 'Old', vault: 'ops', isDeleted: true, fields: { username: 'x', password: 'y' } }),
];

for (const theme of ['light', 'dark']) {
  test(`${theme} theme: the named badges and buttons keep 4.5:1`, async ({ page }) => {
    await page.setViewportSize({ width: 1380, height: 860 });
    await openUnlockedVault(page, ITEMS, { vaultView: true });
    await page.evaluate((t) => { setTheme(t); selectVaultItem('c-login'); }, theme);
    const targets = {
      '2FA badge': () => [...document.querySelectorAll('#vaultList span')].find((s) => s.textContent === '2FA'),
      '私人 badge': () => [...document.querySelectorAll('#vaultList span')].find((s) => s.textContent === '私人'),
      '复制动态码': () => document.querySelector('[data-action="copy-totp-code"]'),
      'Unicode typing badge': () => [...document.querySelectorAll('#vaultDetailPane span')].filter((s) => s.textContent.startsWith('⌨️ 原生 Unicode 键入模式')).pop(),
    };
    const ratios = {};
    for (const [name, find] of Object.entries(targets)) {
      await expect.poll(() => page.evaluate((src) => !!(0, eval)(src)(), `(${find})`), { message: name }).toBe(true);
      ratios[name] = await page.evaluate(([src, measure]) => (0, eval)(measure)((0, eval)(src)()), [`(${find})`, `(${contrastOf})`]);
    }
    await page.evaluate(() => filterVaultView('trash'));
    ratios['清空'] = await page.evaluate((measure) => (0, eval)(measure)(document.querySelector('[data-action="emptyTrashNow"]')), `(${contrastOf})`);
    // The plugin market: its title, a tool card's name and an unchosen filter tab.
    await page.evaluate(() => openPluginMarketplaceModal());
    await expect(page.locator('[data-plugin-card] .font-bold, [data-plugin-card] .font-semibold').first()).toBeVisible();
    const market = {
      'market title': () => document.getElementById('pluginMarketTitle'),
      'tool card name': () => document.querySelector('[data-plugin-card] .font-bold, [data-plugin-card] .font-semibold'),
      'market filter tab': () => [...document.querySelectorAll('#pluginMarketModal button')].find((b) => b.textContent.startsWith('未安装')),
    };
    for (const [name, find] of Object.entries(market)) {
      ratios[name] = await page.evaluate(([src, measure]) => (0, eval)(measure)((0, eval)(src)()), [`(${find})`, `(${contrastOf})`]);
    }
    // The sync dialog is a light panel in every theme: its plain buttons and labels must not
    // take the dark theme's light text.
    await page.keyboard.press('Escape');
    await page.evaluate(() => { openSyncSettingsModal(); inspectSyncMode('self_hosted'); });
    await expect(page.locator('#syncSelfHostBox')).toBeVisible();
    const sync = {
      'sync 测试连接': () => document.querySelector('#syncSettingsModal [data-action="testSelfHostConnection"]'),
      'sync 个人资料': () => document.querySelector('#syncSettingsModal [data-action="syncOpenProfile"]'),
      'sync 刷新': () => document.getElementById('syncRemoteRefresh'),
      'sync auto-sync label': () => document.getElementById('syncAutoCloudToggle').closest('label'),
    };
    for (const [name, find] of Object.entries(sync)) {
      ratios[name] = await page.evaluate(([src, measure]) => (0, eval)(measure)((0, eval)(src)()), [`(${find})`, `(${contrastOf})`]);
    }
    for (const [name, ratio] of Object.entries(ratios)) expect(ratio, `${name} in ${theme}: ${ratio}`).toBeGreaterThanOrEqual(4.5);
  });
}

// --- narrow spots ----------------------------------------------------------------------------

test('trash summary: "清空" stays on one line and the view name whole; every space pill whole', async ({ page }) => {
  await openUnlockedVault(page, ITEMS, { vaultView: true });
  for (const width of [MIN_WIDTH, 1380, 1920]) {
    await page.setViewportSize({ width, height: 760 });
    await page.evaluate(() => filterVaultView('trash'));
    const r = await page.evaluate(() => {
      const btn = document.querySelector('[data-action="emptyTrashNow"]');
      const name = document.querySelector('#vaultListSummary .truncate');
      const col = document.getElementById('vaultCategoryPills').getBoundingClientRect();
      const pills = [...document.querySelectorAll('#vaultCategoryPills button')].map((b) => {
        const p = b.getBoundingClientRect();
        return { text: b.textContent.trim(), inside: p.left >= col.left - 0.5 && p.right <= col.right + 0.5 };
      });
      return {
        lines: btn.getClientRects().length, height: btn.getBoundingClientRect().height,
        lineHeight: parseFloat(getComputedStyle(btn).lineHeight) || 16,
        name: name.textContent, nameWhole: name.scrollWidth <= name.clientWidth, pills,
      };
    });
    expect(r.lines, `清空 at ${width}`).toBe(1);
    expect(r.height, `清空 at ${width}`).toBeLessThan(r.lineHeight * 1.5);
    expect(r.name).toContain('废纸篓');
    expect(r.nameWhole, `view name cut at ${width}`).toBe(true);
    expect(r.pills.map((p) => p.text).join(' ')).toContain('研发运维');
    for (const p of r.pills) expect(p.inside, `pill ${p.text} cut at ${width}`).toBe(true);
  }
});
