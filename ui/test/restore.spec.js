// Restoring an encrypted backup on another computer keeps what was saved, so that the restored
// copy and the original merge without either losing anything, in whichever order they meet.
import { test, expect } from '../../tests/support/page-test.js';
import { setupVault } from './page-helpers.js';

const DAY = 24 * 60 * 60 * 1000;
const BACKUP_PASS = 'backup-pass-2027';

const GAME_TYPE = {
  id: 'ctype_game', title: '游戏账号', col: 1, icon: 'layers', isCustom: true,
  fields: [
    { key: 'url', label: '网址/平台', type: 'text' },
    { key: 'username', label: '账号/ID', type: 'text' },
    { key: 'password', label: '登录密码', type: 'password' },
    { key: 'email', label: '绑定手机/邮箱', type: 'text' },
  ],
};
const SPACE = { id: 'space_games', name: '游戏', icon: 'folder-lock', color: 'blue', sub: '' };

// Device A's vault: a custom type with its own labels, a space of the user's own, an item of
// that type with two attachments in that space, an item without notes in no space.
async function fillDeviceA(page, savedAt) {
  await page.evaluate(async ([type, space, at]) => {
    customItemTypes = [type];
    customVaults = [...customVaults, space];
    const attachment = (id, name) => ({ id, name, type: 'text/plain', size: 3, data: btoa(name.slice(0, 3)), addedAt: at });
    vaultItems = [
      { id: 'game1', type: type.id, title: '原神', vault: space.id, isFavorite: true, updatedAt: '', fields: { url: 'https://game.example', username: 'player', password: 'g-pass', email: 'p@mail.example' },
        notes: '主号', attachments: [attachment('att1', 'a.txt'), attachment('att2', 'b.txt')], tags: ['游戏'] },
      { id: 'plain1', type: 'login', title: 'Plain', vault: '', isFavorite: false, updatedAt: '', fields: { username: 'u', password: 'p', url: '' }, notes: '' },
    ];
    await persistDesktopVaultStrict();
  }, [GAME_TYPE, SPACE, new Date(savedAt).toISOString()]);
  // The records as saved carry the time of that save; the test's backup is "older" by moving
  // them back, as a backup made a month ago would be.
  await page.evaluate(async (at) => {
    const doc = buildDesktopVaultDocument();
    for (const r of doc.items) r.updatedAt = at;
    applyDesktopVaultDocument(doc);
    await persistDesktopVaultStrict();
  }, new Date(savedAt).toISOString());
}

const backupOf = (page) => page.evaluate(async (pass) => {
  const doc = buildDesktopVaultDocument();
  return JSON.stringify(await QuilletCore.encryptJson({ ...doc, client: 'desktop', exportedAt: new Date().toISOString() }, pass));
}, BACKUP_PASS);

async function restoreOn(page, text) {
  await page.evaluate(() => openImportModal());
  await page.setInputFiles('#importFileInput', { name: 'Quillet_encrypted.qlvault', mimeType: 'application/octet-stream', buffer: Buffer.from(text) });
  await page.fill('#appPromptInput', BACKUP_PASS);
  await page.click('#appPromptOkBtn');
  await expect(page.locator('#importReviewBadge')).toHaveText('共解析 2 条 (有效待导入 2 条)', { timeout: 20_000 });
  await page.click('#importConfirmBtn');
  await expect(page.locator('#appNoticeBody')).toContainText('成功导入 2 个密码凭据条目');
  await page.evaluate(() => { closeAppNoticeModal?.(); return window.desktopPersistChain; });
}

// What must survive, read from a document as every client sees it.
function summary(doc) {
  const byId = Object.fromEntries(doc.items.filter((r) => !r.tombstone).map((r) => [r.id, r]));
  const types = doc.extras?.desktop?.customItemTypes || [];
  const spaces = (doc.extras?.spaces?.list || []).map((s) => s.id);
  return {
    ids: Object.keys(byId).sort(),
    game: byId.game1 && {
      type: byId.game1.type, vault: byId.game1.vault, notes: byId.game1.notes, password: byId.game1.password,
      email: byId.game1.fields?.email, attachments: (byId.game1.attachments || []).map((a) => a.name), updatedAt: byId.game1.updatedAt,
    },
    plain: byId.plain1 && { vault: byId.plain1.vault, notes: byId.plain1.notes, updatedAt: byId.plain1.updatedAt },
    typeLabels: (types.find((t) => t.id === GAME_TYPE.id)?.fields || []).map((f) => f.label),
    hasSpace: spaces.includes(SPACE.id),
  };
}

test('restore keeps each record and the custom types and spaces; merged with the original in either order, nothing is lost and the newer edit wins', async ({ browser }) => {
  test.setTimeout(180_000);
  const a = await (await browser.newContext()).newPage();
  const b = await (await browser.newContext()).newPage();
  await setupVault(a);
  const savedAt = Date.now() - 30 * DAY;
  await fillDeviceA(a, savedAt);
  const backup = await backupOf(a);

  // B is a fresh install: the backup is restored there.
  await setupVault(b);
  await restoreOn(b, backup);
  const savedIso = new Date(savedAt).toISOString();
  const restored = summary(await b.evaluate(() => buildDesktopVaultDocument()));
  expect(restored).toEqual({
    ids: ['game1', 'plain1'],
    game: { type: GAME_TYPE.id, vault: SPACE.id, notes: '主号', password: 'g-pass', email: 'p@mail.example', attachments: ['a.txt', 'b.txt'], updatedAt: savedIso },
    plain: { vault: '', notes: '', updatedAt: savedIso },
    typeLabels: ['网址/平台', '账号/ID', '登录密码', '绑定手机/邮箱'],
    hasSpace: true,
  });
  // The detail pane shows the type's own labels and the saved time in the local format.
  await b.evaluate(() => { selectedItemId = 'game1'; renderVaultWorkspace(); });
  const pane = b.locator('#vaultDetailPane');
  await expect(pane).toContainText('绑定手机/邮箱');
  await expect(pane).not.toContainText('field_');
  const shown = await b.evaluate((t) => formatLocalDateTime(new Date(t)), savedAt);
  await expect(pane).toContainText(`最近修改：${shown}`);

  // Meanwhile A changed the item's password. Both orders of merging A's and B's copies keep
  // A's change, both attachments, the type with its labels, the space and the notes.
  await a.evaluate(async () => {
    vaultItems.find((i) => i.id === 'game1').fields.password = 'g-pass-2';
    await persistDesktopVaultStrict();
  });
  const docA = await a.evaluate(() => buildDesktopVaultDocument());
  const docB = await b.evaluate(() => buildDesktopVaultDocument());
  for (const [local, remote] of [[docA, docB], [docB, docA]]) {
    const merged = summary(await a.evaluate(([l, r]) => QuilletCore.mergeVaultDocuments(l, r), [local, remote]));
    expect(merged.game).toMatchObject({ password: 'g-pass-2', attachments: ['a.txt', 'b.txt'], type: GAME_TYPE.id, vault: SPACE.id, notes: '主号', email: 'p@mail.example' });
    expect(merged.plain).toEqual({ vault: '', notes: '', updatedAt: savedIso });
    expect(merged.typeLabels).toEqual(restored.typeLabels);
    expect(merged.hasSpace).toBe(true);
  }
});
