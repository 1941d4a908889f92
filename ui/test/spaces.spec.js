import { test, expect } from '../../tests/support/page-test.js';
import { lastRecordedToast } from '../../tests/support/toasts.js';
import { openUnlockedVault } from './page-helpers.js';

const lastToast = lastRecordedToast;

const ITEMS = [
  { id: 'a', type: 'login', title: 'A', vault: 'family', fields: { username: 'a', password: 'x' } },
  { id: 'b', type: 'login', title: 'B', vault: '', space: 'family', fields: {} },
  { id: 't', type: 'login', title: 'T', vault: 'family', isDeleted: true, fields: {} },
  { id: 'o', type: 'server', title: 'O', vault: 'ops', fields: {} },
  { id: 'w', type: 'login', title: 'W', vault: 'company', fields: {} },
];

async function openVault(page, items = ITEMS) {
  await openUnlockedVault(page, items);
  await page.evaluate(() => {
    setAppMode('vault');
    updateVaultSwitcherUI();
    renderVaultCategoryPills();
    renderVaultList();
  });
}

test('normalising ids, the preset rule and display names', async ({ page }) => {
  await page.goto('/index.html');
  const r = await page.evaluate(() => ({
    ids: [['', 'ops'], [' work ', ''], ['all', ''], ['default', 'x'], ['company', ''], ['', ''], ['space_1', '']].map(([v, s]) => normalizeVaultCategoryId(v, s)),
    list: ensureDefaultSpacesPresent([
      { id: 'space_9', name: ' 客户 ' },
      { id: 'company', name: '公司A', color: 'amber' },
      { id: 'work', name: '公司B' },
      { id: 'x', name: '全部' },
      { id: '', name: 'nameless' },
      'junk',
      { id: 'space_2', name: '副业' },
    ], ['family']).map((v) => `${v.id}:${v.name}:${v.isDefault}`),
  }));
  expect(r.ids).toEqual(['ops', 'work', '', '', 'work', '', 'space_1']);
  expect(r.list).toEqual(['personal:私人:false', 'work:公司A:false', 'ops:研发运维:false', 'space_9:客户:false', 'space_2:副业:false']);
  const names = await page.evaluate(() => {
    customVaults = [{ id: 'personal', name: '私密库' }, { id: 'work', name: '公司保险库' }, { id: 'space_1', name: '<i>x</i>' }];
    return ['', 'personal', 'work', 'company', 'space_1', 'family', 'ops', 'finance', 'space_zz'].map(getSpaceDisplayName);
  });
  expect(names).toEqual(['未归类', '私密库', '公司', '公司', '<i>x</i>', '家人', '研发运维', '金融资产', 'space_zz']);
});

test('deleting the family preset unassigns its items (trash too) and creating 家人 again re-uses the id', async ({ page }) => {
  await openVault(page);
  await page.evaluate(() => selectVaultFilter('family'));
  page.evaluate(() => deleteCustomVault('family'));
  await expect(page.locator('#appConfirmModal')).toBeVisible();
  await expect(page.locator('#appConfirmBody')).toHaveText('归属分类【家人】下当前有 3 条凭据。');
  await expect(page.locator('#appConfirmOkBtn')).toHaveText('确认删除分类');
  await page.locator('#appConfirmOkBtn').click();
  await expect.poll(() => page.evaluate(() => customVaults.map((v) => v.id).join())).toBe('personal,work,ops');
  const after = await page.evaluate(() => ({
    items: vaultItems.map((i) => [i.id, i.vault, 'space' in i]),
    deleted: deletedBuiltinSpaceIds, mirror: localStorage.getItem('tarnwick_deleted_builtin_spaces'),
    filter: currentVaultFilter, stamp: typeof desktopSpacesDeleted.family,
  }));
  expect(after).toEqual({
    items: [['a', '', false], ['b', '', false], ['t', '', false], ['o', 'ops', false], ['w', 'company', false]],
    deleted: ['family'], mirror: '["family"]', filter: 'all', stamp: 'string',
  });
  // The dropdown now offers the presets back.
  await page.locator('#vault-switcher-card').click();
  await expect(page.locator('#vault-switcher-dropdown')).toContainText('恢复预设分类（私人/公司/家人/运维）');
  await page.locator('#vault-switcher-dropdown [data-action="new-vault-space"]').click();
  await expect(page.locator('#vault-manage-modal')).toBeVisible();
  await expect(page.locator('#vault-manage-title')).toHaveText('新建归属分类');
  await page.locator('#vault-manage-name').fill('家人');
  await page.locator('#vault-manage-submit').click();
  await expect.poll(() => lastToast(page)).toBe('✅ 归属分类「家人」已保存');
  const created = await page.evaluate(() => ({
    ids: customVaults.map((v) => v.id), fam: customVaults.find((v) => v.id === 'family'),
    deleted: deletedBuiltinSpaceIds, mirror: localStorage.getItem('tarnwick_deleted_builtin_spaces'), filter: currentVaultFilter,
  }));
  expect(created.ids).toEqual(['personal', 'work', 'ops', 'family']);
  expect(created.fam).toMatchObject({ name: '家人', sub: '家庭宽带、父母长辈与共享会员账号', color: 'blue', icon: 'briefcase', isDefault: false });
  expect([created.deleted, created.mirror, created.filter]).toEqual([[], '[]', 'family']);
  await expect(page.locator('#vault-manage-modal')).toBeHidden();
});

test('the space dialog refuses bad names, fills templates and edits in place', async ({ page }) => {
  await openVault(page);
  await page.evaluate(() => openVaultManageModal());
  for (const [name, toast] of [
    ['  ', '⚠️ 请填写归属分类名称（如：私人 / 公司 / 家人）！'],
    ['全部', '⚠️ 「全部」为系统默认总览分类，请使用其他分类名称'],
    ['研发运维', '⚠️ 归属分类「研发运维」已存在，可直接选用'],
  ]) {
    await page.locator('#vault-manage-name').fill(name);
    await page.locator('#vault-manage-submit').click();
    await expect.poll(() => lastToast(page)).toBe(toast);
  }
  await page.getByRole('button', { name: '👵 父母长辈' }).click();
  await expect(page.locator('#vault-manage-name')).toHaveValue('父母长辈');
  await expect(page.locator('#vault-manage-sub')).toHaveValue('父母医保、手机营业厅与常用服务');
  await expect(page.locator('#vault-manage-colors [aria-pressed="true"]')).toContainText('金黄');
  await expect(page.locator('#vault-manage-icons [aria-pressed="true"]')).toContainText('父母团队');
  await page.locator('#vault-manage-name').fill('<b>爸妈</b>');
  await page.locator('#vault-manage-submit').click();
  const made = await page.evaluate(() => customVaults.at(-1));
  expect(made).toMatchObject({ name: '<b>爸妈</b>', color: 'amber', icon: 'users' });
  expect(made.id).toMatch(/^space_\d+$/);
  await expect(page.locator('#spaceSwitcher')).toContainText('<b>爸妈</b>');
  await expect(page.locator('#spaceSwitcher')).toContainText('自定义');
  await expect(page.locator('#vaultCategoryPills')).toContainText('<b>爸妈</b> 0');

  // Edit a recovered preset: fields change, the recovered mark goes.
  await page.evaluate(() => { customVaults.find((v) => v.id === 'ops').recovered = true; openVaultManageModal('ops'); });
  await expect(page.locator('#vault-manage-title')).toHaveText('编辑归属分类：研发运维');
  await expect(page.locator('#vault-manage-submit')).toHaveText('保存修改');
  await page.locator('#vault-manage-sub').fill('');
  await page.locator('#vault-manage-submit').click();
  const ops = await page.evaluate(() => customVaults.find((v) => v.id === 'ops'));
  expect(ops.sub).toBe('');
  expect('recovered' in ops).toBe(false);
  // Backdrop click and Escape close; Enter in the name saves.
  await page.evaluate(() => openVaultManageModal());
  await page.locator('#vault-manage-modal').click({ position: { x: 5, y: 5 } });
  await expect(page.locator('#vault-manage-modal')).toBeHidden();
  await page.evaluate(() => openVaultManageModal());
  await page.keyboard.press('Escape');
  await expect(page.locator('#vault-manage-modal')).toBeHidden();
  await page.evaluate(() => openVaultManageModal());
  await page.locator('#vault-manage-name').fill('客户');
  await page.locator('#vault-manage-name').press('Enter');
  await expect(page.locator('#vault-manage-modal')).toBeHidden();
  expect(await page.evaluate(() => customVaults.at(-1).name)).toBe('客户');
});

test('switcher, dropdown and pills count live items and move the selection with the filter', async ({ page }) => {
  await openVault(page);
  await expect(page.locator('#vault-switcher-card')).toContainText('共 4 个凭据 · 支持按公司/私人筛选');
  await expect(page.locator('#vaultCategoryPills button').first()).toHaveText('全部 4');
  await expect(page.locator('#vaultCategoryPills [data-space-id="family"]')).toContainText('家人 2');
  await expect(page.locator('#vaultCategoryPills [data-space-id="work"]')).toContainText('公司 1');
  await page.locator('#vault-switcher-card').click();
  const dd = page.locator('#vault-switcher-dropdown');
  await expect(dd).toContainText('全部 + 4 个分类');
  await page.locator('#vaultDetailPane').click({ force: true, position: { x: 5, y: 5 } });
  await expect(dd).toBeHidden();

  await page.evaluate(() => { selectedItemId = 'o'; });
  await page.locator('#vaultCategoryPills [data-space-id="family"]').click();
  expect(await page.evaluate(() => [currentVaultFilter, selectedItemId])).toEqual(['family', 'a']);
  await expect(page.locator('#vault-switcher-card')).toContainText('共 2 个凭据 · 家庭宽带、父母长辈与共享会员账号');
  await expect(page.locator('#vault-switcher-card')).toContainText('常用');
  await page.evaluate(() => selectVaultFilter('personal'));
  expect(await page.evaluate(() => selectedItemId)).toBe(null);
  // Right click on a pill edits the space.
  await page.locator('#vaultCategoryPills [data-space-id="ops"]').click({ button: 'right' });
  await expect(page.locator('#vault-manage-title')).toHaveText('编辑归属分类：研发运维');
});

test('the pills row wraps so every pill is whole, and stays the same row when a pill is chosen and when counts change', async ({ page }) => {
  await page.setViewportSize({ width: 1100, height: 700 });
  await openVault(page);
  await page.evaluate(() => { customVaults.push({ id: 'space_1', name: '客户' }, { id: 'space_2', name: '副业' }); updateVaultSwitcherUI(); });
  const row = page.locator('#vaultCategoryPills > div');
  // Nothing to scroll sideways: a pill at the edge was cut, its scrollbar hidden until hovered.
  const whole = () => row.evaluate((el) => {
    const box = el.getBoundingClientRect();
    return el.scrollWidth <= el.clientWidth
      && [...el.children].every((p) => { const r = p.getBoundingClientRect(); return r.left >= box.left - 0.5 && r.right <= box.right + 0.5; });
  });
  expect(await whole()).toBe(true);
  // The row element itself is kept (only changed buttons are replaced), so nothing flashes.
  await row.evaluate((el) => { el.dataset.probe = 'kept'; });
  await page.locator('#vaultCategoryPills [data-space-id="space_2"]').click();
  await expect(page.locator('#vaultCategoryPills [data-space-id="space_2"]')).toHaveClass(/bg-blue-600/);
  await page.evaluate(() => { vaultItems.push({ id: 'n', type: 'login', title: 'N', vault: 'space_2', fields: {} }); updateVaultSwitcherUI(); });
  await expect(page.locator('#vaultCategoryPills [data-space-id="space_2"]')).toContainText('副业 1');
  expect(await row.evaluate((el) => el.dataset.probe)).toBe('kept');
  expect(await whole()).toBe(true);
});

test('deleting an empty space and restoring the presets', async ({ page }) => {
  await openVault(page, []);
  page.evaluate(() => deleteCustomVault('personal'));
  await expect(page.locator('#appConfirmBody')).toHaveText('确定要删除归属分类【私人】吗？');
  await expect(page.locator('#appConfirmSubtitle')).toHaveText('当前该分类下没有凭据');
  await page.locator('#appConfirmOkBtn').click();
  await expect.poll(() => page.evaluate(() => deletedBuiltinSpaceIds.join())).toBe('personal');
  await page.evaluate(() => restorePresetVaultSpaces());
  expect(await page.evaluate(() => [customVaults.map((v) => v.id).join(), deletedBuiltinSpaceIds.length, localStorage.getItem('tarnwick_deleted_builtin_spaces')]))
    .toEqual(['personal,work,family,ops', 0, '[]']);
  await expect.poll(() => lastToast(page)).toBe('✅ 已恢复默认常用归属分类（私人 / 公司 / 家人 / 研发运维）');
  page.evaluate(() => deleteCustomVault('all'));
  await expect(page.locator('#appNoticeModal')).toBeVisible();
  await expect(page.locator('#appNoticeBody')).toHaveText('「全部」是系统默认总览分类，不可编辑或删除。');
});
