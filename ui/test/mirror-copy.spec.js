// The cloud-drive mirror copy is shared with another computer: a save never writes over a copy
// that changed since this page last read it, and a copy under another master password is
// left untouched unless the user chooses to replace it.
import { test, expect } from '../../tests/support/page-test.js';
import { recordToasts } from '../../tests/support/toasts.js';

const MIRROR = '/home/u/Dropbox/QuilletSync';
const MIRROR_FILE = `${MIRROR}/vault_items.json`;

// A host stand-in with files in memory: the data directory's vault file and the mirror copy,
// the mirror status with the content's checksum, and the change event of the mirror watch.
async function openWithHost(page) {
  await recordToasts(page);
  await page.addInitScript(([mirrorFile]) => {
    const files = {};
    window.__files = files;
    window.__writes = [];
    const listeners = {};
    window.__emitHost = (event, payload) => { for (const h of listeners[event] || []) h(payload); };
    const hex = (buf) => Array.from(new Uint8Array(buf), (b) => b.toString(16).padStart(2, '0')).join('');
    const sha = async (t) => hex(await crypto.subtle.digest('SHA-256', new TextEncoder().encode(t)));
    const fileOf = (p) => (String(p).endsWith('.json') ? String(p) : `${String(p).replace(/\/$/, '')}/vault_items.json`);
    window.__QUILLET_SHELL__ = {
      async invoke(cmd, args = {}) {
        switch (cmd) {
          case 'get_local_storage_info':
            return { data_dir: '/data', vault_items_path: '/data/vault_items.json', exe_instance_id: 'copy-1' };
          case 'load_local_vault_json':
            return args.customPath ? files[fileOf(args.customPath)] ?? null : files['/data/vault_items.json'] ?? null;
          case 'save_local_vault_json':
            files['/data/vault_items.json'] = args.dataJson;
            if (args.mirrorPath) {
              files[fileOf(args.mirrorPath)] = args.dataJson;
              window.__writes.push(fileOf(args.mirrorPath));
            }
            return '/data/vault_items.json';
          case 'inspect_mirror_vault_file': {
            const t = files[fileOf(args.path)];
            return {
              targetDir: args.path, vaultFile: fileOf(args.path), dirExists: true, fileExists: t != null,
              fileSize: t ? t.length : 0, modifiedEpochMs: 0, sha256: t == null ? '' : await sha(t), fileId: t == null ? '' : `id-${t.length}`,
            };
          }
          case 'watch_mirror_folder':
            window.__watched = args.path ?? null;
            return null;
          default:
            return null;
        }
      },
      listen(event, handler) {
        (listeners[event] ||= []).push(handler);
        return () => {};
      },
    };
    void mirrorFile;
  }, [MIRROR_FILE]);
  await page.goto('/index.html');
  await page.waitForFunction(() => window.__quilletBootDone === true && window.desktopStorageInitialized === true);
  await expect(page.locator('#desktopVaultGate')).toHaveAttribute('data-gate-mode', 'setup');
  const phrase = await page.inputValue('#desktopGateInput');
  await page.click('#desktopGateSubmit');
  await page.waitForFunction(() => window.desktopVaultUnlocked === true && !window.desktopGateBusy, null, { timeout: 60_000 });
  await page.evaluate(async ([dir]) => {
    const p = getDesktopClientPrefs();
    p.mirrorPath = dir;
    p.autoMirrorSync = true;
    setEffectiveSyncMode('cloud_drive', true);
    vaultItems = [{ id: 'mine', type: 'login', title: '本机条目', vault: 'personal', isFavorite: false, updatedAt: '2026-01-01 10:00', fields: { username: 'a', password: 'pa' }, notes: '' }];
    await persistDesktopVaultStrict();
  }, [MIRROR]);
  await expect.poll(() => page.evaluate(() => window.__writes.length)).toBeGreaterThan(0);
  return phrase;
}

// The other computer's copy: the current mirror content merged with its own item, encrypted
// under `password`, written by its cloud client.
async function otherComputerWrites(page, password, item) {
  await page.evaluate(async ([file, pass, rec]) => {
    const C = QuilletCore;
    let doc = { items: [], identityPresets: [], extras: {} };
    try { doc = C.readVaultDocument(await C.decryptJson(JSON.parse(window.__files[file]), pass)); } catch { /* another password */ }
    const next = C.createVaultDocument([...doc.items, rec], doc.identityPresets, doc.extras);
    window.__files[file] = JSON.stringify(await C.encryptJson(next, pass));
  }, [MIRROR_FILE, password, item]);
  return page.evaluate((file) => window.__files[file], MIRROR_FILE);
}

const mirrorTitles = (page, password) => page.evaluate(async ([file, pass]) => {
  const C = QuilletCore;
  try {
    const doc = C.readVaultDocument(await C.decryptJson(JSON.parse(window.__files[file]), pass));
    return C.visible(doc.items).map((r) => r.title).sort();
  } catch {
    return 'another master password';
  }
}, [MIRROR_FILE, password]);
const localTitles = (page) => page.evaluate(() => vaultItems.map((i) => i.title).sort());

test('a save after the other computer changed the copy merges it first: both changes end in the vault and in the copy', async ({ page }) => {
  test.setTimeout(120_000);
  const phrase = await openWithHost(page);
  expect(await page.evaluate(() => window.__watched)).toBe(MIRROR);
  const recent = new Date().toISOString();
  await otherComputerWrites(page, phrase, { id: 'theirs', category: 'web', title: '另一台电脑的条目', username: 'b', password: 'pb', url: '', totpKey: '', notes: '', updatedAt: recent });
  // This computer edits before it has read the copy back: starring an item saves.
  await page.evaluate(async () => {
    vaultItems[0].isFavorite = true;
    await persistDesktopVaultStrict();
  });
  await expect.poll(() => localTitles(page), { timeout: 30_000 }).toEqual(['另一台电脑的条目', '本机条目']);
  await expect.poll(() => mirrorTitles(page, phrase), { timeout: 30_000 }).toEqual(['另一台电脑的条目', '本机条目']);
  expect(await page.evaluate(() => vaultItems.find((i) => i.id === 'mine').isFavorite)).toBe(true);

  // A change arriving while nothing is being saved: the host's watch tells the page.
  await otherComputerWrites(page, phrase, { id: 'third', category: 'web', title: '第三条', username: 'c', password: 'pc', url: '', totpKey: '', notes: '', updatedAt: recent });
  await page.evaluate(() => window.__emitHost('ql-mirror-changed', { vaultFile: '' }));
  await expect.poll(() => localTitles(page), { timeout: 30_000 }).toEqual(['另一台电脑的条目', '本机条目', '第三条']);
  // Reading a copy that adds nothing this computer lacks writes nothing back.
  await page.evaluate(() => reconcileMirrorCopy());
  const writes = await page.evaluate(() => window.__writes.length);
  await page.evaluate(() => window.__emitHost('ql-mirror-changed', { vaultFile: '' }));
  await page.evaluate(() => reconcileMirrorCopy());
  expect(await page.evaluate(() => window.__writes.length)).toBe(writes);
});

test('a copy under another master password is never merged or overwritten without the user\'s choice', async ({ page }) => {
  test.setTimeout(120_000);
  const phrase = await openWithHost(page);
  const foreign = await otherComputerWrites(page, 'another-master-password-1', { id: 'x', category: 'web', title: '别处', username: '', password: 'p', url: '', totpKey: '', notes: '', updatedAt: new Date().toISOString() });
  await page.evaluate(async () => {
    vaultItems[0].title = '本机改名';
    await persistDesktopVaultStrict();
  });
  // Noticed in the background: the header shows it; nothing is merged or written.
  const mark = page.locator('#syncFailMark');
  await expect(mark).toBeVisible({ timeout: 30_000 });
  await expect(mark).toHaveAttribute('title', '同步失败：网盘镜像文件使用的是另一个主口令：未合并，也未覆盖');
  const dialog = page.locator('#appConfirmTitle');
  await expect(dialog).toBeHidden();
  // Its click asks; keeping the copy leaves it as it is, and later saves leave it alone.
  await mark.click();
  await expect(dialog).toBeVisible();
  await expect(dialog).toContainText('远程数据使用的是另一个主口令');
  await page.click('#appConfirmCancelBtn');
  await page.evaluate(async () => {
    vaultItems[0].title = '再改一次';
    await persistDesktopVaultStrict();
  });
  await page.evaluate(() => window.desktopPersistChain);
  expect(await page.evaluate((f) => window.__files[f], MIRROR_FILE)).toBe(foreign);
  expect(await localTitles(page)).toEqual(['再改一次']);
  await expect(dialog).toBeHidden();
  await expect(mark).toBeVisible();

  // The manual write asks again; confirming replaces the copy with this computer's vault.
  await page.evaluate(() => { syncLocalToMirrorFolder(false); });
  await expect(dialog).toBeVisible({ timeout: 30_000 });
  await page.click('#appConfirmOkBtn');
  await expect.poll(() => mirrorTitles(page, phrase), { timeout: 30_000 }).toEqual(['再改一次']);
  await expect(mark).toBeHidden();
});
