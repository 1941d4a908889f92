// Server synchronisation of the page against our real sync server (SQLite, loopback): the
// merge, push and pull runs with their messages, automatic sync after saves, the foreign master
// password, an expired login, an unreachable server, the remote summary, opening the account's
// backup on a computer without a vault, and the master password change.
import { test, expect } from '../../tests/support/page-test.js';
import { testNow } from '../../tests/support/test-clock.js';
import { recordToasts, recordedToasts, clearRecordedToasts } from '../../tests/support/toasts.js';
import { startSyncServer, createAccount, adoptSessionScript } from '../../tests/support/cloud.js';
import { setupVault, vaultReady, useSyncServer } from './page-helpers.js';
import { makeItem } from './list-helpers.js';
import {
  createHttpRemote, pullRemoteOnce, pushRemoteOnce, createVaultDocument, decryptJson, fingerprint,
} from '../../core/src/index.js';

// Every run derives keys at 600 000 iterations several times.
test.describe.configure({ timeout: 240_000 });

const server = useSyncServer();

const toasts = recordedToasts;
const lastToast = (page) => page.evaluate(() => document.getElementById('appToast')?.textContent || '');
const clearToasts = clearRecordedToasts;
const titles = (page) => page.evaluate(() => vaultItems.filter((i) => !i.isDeleted).map((i) => i.title).sort());
const badge = (page) => page.evaluate(() => [document.getElementById('syncModeBadgeText').textContent, document.getElementById('syncModeDot').className]);
const sync = (page, mode = 'merge', opts = {}) => page.evaluate(([m, o]) => desktopCloudSync(m, o), [mode, opts]);
// After the first run the page learns the account's e-mail and saves it, which schedules one more
// silent run: let that save end, drop the scheduled run and let a started one finish (a few
// rounds, as one may lead to the next), so the next run's messages are its own.
async function settled(page) {
  await page.waitForFunction(() => !!getDesktopCloudSession().email, null, { timeout: 30_000 });
  await page.evaluate(async () => {
    const pause = (ms) => new Promise((r) => setTimeout(r, ms));
    for (let round = 0; round < 3; round++) {
      await (desktopPersistChain || Promise.resolve()).catch(() => {});
      while (desktopCloudSyncRunning) await pause(50);
      cancelDesktopCloudSync();
      await pause(300);
    }
  });
}

// A signed-in, unlocked page with `items`; returns { phrase, account, other } where `other` is the
// account seen from another device (node, same core).
async function signedInVault(page, items = [makeItem({ id: 'a1', title: 'Alpha', fields: { username: 'a', password: 'pa' } })]) {
  await recordToasts(page);
  const phrase = await setupVault(page, { items });
  const account = await createAccount(server.base);
  await page.evaluate(`(function(){${adoptSessionScript}}).apply(null, ${JSON.stringify([server.base, account.token, account.username])})`);
  await clearToasts(page);
  const other = createHttpRemote({ base: server.base, token: account.token });
  return { phrase, account, other };
}

// Another device adds or replaces one item in the server's copy.
async function remoteEdit(other, phrase, record) {
  const { doc } = await pullRemoteOnce(other, phrase);
  const items = doc.items.filter((r) => r.id !== record.id);
  items.push({ category: 'web', username: '', password: '', url: '', totpKey: '', notes: '', vault: 'personal', updatedAt: new Date(testNow() + 1000).toISOString(), ...record });
  await pushRemoteOnce(other, phrase, createVaultDocument(items, doc.identityPresets, doc.extras));
}

test('merge runs: first upload, nothing to do, remote change merged in, with every message and the header', async ({ page }) => {
  const { phrase, other } = await signedInVault(page);
  expect(await badge(page)).toEqual(['自建地址', 'ql-dot bg-indigo-500']);

  expect(await sync(page)).toBe(true);
  expect(await toasts(page)).toEqual(['☁️ 正在双向加密同步...', '✅ 双向合并完成：本机更新已加密上传到远程']);
  expect(await page.evaluate(() => [getEffectiveSyncMode(), getDesktopCloudSession().remoteHasBackup])).toEqual(['self_hosted', true]);
  expect(await page.evaluate(() => getDesktopCloudSession().lastSyncAt)).toMatch(/^\d\d-\d\d \d\d:\d\d$/);
  const uploaded = await pullRemoteOnce(other, phrase);
  expect(uploaded.doc.items.map((r) => r.title)).toEqual(['Alpha']);

  // The account's e-mail, learned from the server after the first run, goes up once; then the
  // two copies are in step.
  await settled(page);
  expect(await sync(page)).toBe(true);
  await clearToasts(page);
  expect(await sync(page)).toBe(true);
  expect(await lastToast(page)).toBe('✅ 本地与远程已是最新一致，无需同步');

  await remoteEdit(other, phrase, { id: 'b1', title: 'Beta from B', username: 'b', password: 'pb' });
  // The header says a sync runs while it runs.
  const running = page.evaluate(() => {
    const p = desktopCloudSync('merge');
    const label = document.getElementById('syncBtnLabel').textContent;
    const spin = document.getElementById('syncBtnIcon').classList.contains('animate-spin');
    return p.then((ok) => [ok, label, spin, document.getElementById('syncBtnLabel').textContent]);
  });
  expect(await running).toEqual([true, '同步中...', true, '同步设置']);
  expect(await lastToast(page)).toBe('✅ 双向合并完成：远程更新已合并到本机');
  expect(await titles(page)).toEqual(['Alpha', 'Beta from B']);
  // The merged vault was saved locally: it survives a reload and unlock.
  const stored = await page.evaluate(() => JSON.parse(localStorage.getItem('tarnwick_vault_envelope')));
  expect((await decryptJson(stored, phrase)).items.map((r) => r.title).sort()).toEqual(['Alpha', 'Beta from B']);
});

test('a merge that brings nothing says so: after a merged change, and with a deletion marker past its keeping time', async ({ page }) => {
  const { phrase, other } = await signedInVault(page);
  expect(await sync(page)).toBe(true);
  await settled(page);
  expect(await sync(page)).toBe(true);
  // A change from another device is merged in once; the runs after it find both copies in step
  // (the vault as applied from a merge is written back exactly as it came).
  await remoteEdit(other, phrase, { id: 'b1', title: 'Beta from B', username: 'b', password: 'pb' });
  await clearToasts(page);
  expect(await sync(page)).toBe(true);
  expect(await lastToast(page)).toBe('✅ 双向合并完成：远程更新已合并到本机');
  for (let run = 0; run < 2; run++) {
    await clearToasts(page);
    expect(await sync(page)).toBe(true);
    expect(await toasts(page)).toEqual(['☁️ 正在双向加密同步...', '✅ 本地与远程已是最新一致，无需同步']);
  }
  const local = await page.evaluate(() => QuilletCore.fingerprint(buildDesktopVaultDocument()));
  expect(local).toBe(await fingerprint((await pullRemoteOnce(other, phrase)).doc));
  // A deletion made long ago on this device only: the merge drops its marker, so the merged copy
  // differs from the local one while nothing shown changes and nothing came from the server.
  await page.evaluate((at) => {
    desktopTombstones = [...desktopTombstones, { id: 'gone-long-ago', tombstone: true, updatedAt: new Date(at).toISOString() }];
  }, testNow() - 100 * 24 * 3600 * 1000);
  await clearToasts(page);
  expect(await sync(page)).toBe(true);
  expect(await lastToast(page)).toBe('✅ 本地与远程已是最新一致，无需同步');
  expect(await page.evaluate(() => desktopTombstones.some((t) => t.id === 'gone-long-ago'))).toBe(false);
});

test('one sync at a time; locked, signed-out and silent runs; the remote summary in the dialog', async ({ page }) => {
  await signedInVault(page);
  const both = await page.evaluate(() => Promise.all([desktopCloudSync('merge', { silent: true }), desktopCloudSync('merge')]));
  expect(both).toEqual([true, false]);
  expect(await toasts(page)).toEqual([]);

  await page.evaluate(() => openSyncSettingsModal());
  await expect(page.locator('#syncRemoteSummary')).toHaveText(/^☁️ 远程云端：1 条凭据 · \d+ 项身份 · 更新于 \d{4}-\d\d-\d\d \d\d:\d\d$/);
  await expect(page.locator('#syncLocalSummary')).toHaveText(/^本机：1 条凭据 · \d+ 项常用身份$/);
  await page.click('#syncRemoteRefresh');
  await expect.poll(() => lastToast(page), { timeout: 60_000 }).toBe('✅ 已刷新远程服务器备份状态');
  await page.evaluate(() => closeSyncSettingsModal());

  const s = await page.evaluate(() => ({ ...getDesktopCloudSession() }));
  await page.evaluate(() => { getDesktopCloudSession().token = ''; });
  expect(await sync(page)).toBe(false);
  expect(await lastToast(page)).toBe('⚠️ 请先登录账号再同步');
  await page.evaluate(() => { refreshDesktopRemoteMeta(true); });
  await expect.poll(() => lastToast(page), { timeout: 60_000 }).toBe('⚠️ 请先登录通行证账号再查询远程状态');
  await page.evaluate(() => openSyncSettingsModal());
  await expect(page.locator('#syncRemoteSummary')).toHaveText('远程备份状态：登录后可查看云端凭据数量与更新时间');
  await page.click('[data-sync-direction="push"]');
  await expect.poll(() => lastToast(page), { timeout: 60_000 }).toBe('⚠️ 请先登录通行证账号再执行远程同步');
  await page.evaluate(() => closeSyncSettingsModal());
  await page.evaluate((tok) => { getDesktopCloudSession().token = tok; }, s.token);

  await page.evaluate(() => lockDesktopVaultNow());
  expect(await sync(page)).toBe(false);
  expect(await lastToast(page)).toBe('🔒 请先解锁保险库再同步');
  await page.evaluate(() => openSyncSettingsModal());
  await expect(page.locator('#syncLocalSummary')).toHaveText('本机：已锁定');
  await page.click('[data-sync-direction="merge"]');
  await expect.poll(() => lastToast(page), { timeout: 60_000 }).toBe('🔒 请先解锁保险库再同步');
  await page.click('[data-sync-direction="pull"]');
  await expect.poll(() => lastToast(page), { timeout: 60_000 }).toBe('🔒 请先输入或确认主口令解锁保险库，解锁后即可同步');
  expect(await page.evaluate(() => [desktopSyncPendingAfterLogin, isDesktopGateShown()])).toEqual([true, true]);
});

test('saves schedule one silent merge three seconds after the last; a lock cancels it', async ({ page }) => {
  const { phrase, other } = await signedInVault(page);
  await page.evaluate(() => {
    window.__backupCalls = [];
    const orig = window.fetch;
    window.fetch = (url, init) => {
      if (String(url).includes('/api/v1/vault/backup')) window.__backupCalls.push([performance.now(), init?.method || 'GET']);
      return orig(url, init);
    };
  });
  // The time the last save was written (its write starts the three seconds), not after the pause.
  const lastSave = await page.evaluate(async () => {
    let written = 0;
    for (let i = 0; i < 10; i += 1) {
      vaultItems[0].title = `Alpha ${i}`;
      await persistDesktopVaultStrict();
      written = performance.now();
      await new Promise((r) => setTimeout(r, 150));
    }
    return written;
  });
  await page.waitForFunction(() => window.__backupCalls.length >= 2, null, { timeout: 10_000 });
  await page.waitForTimeout(4000);
  const calls = await page.evaluate(() => window.__backupCalls);
  expect(calls.map((c) => c[1])).toEqual(['GET', 'POST', 'GET']); // read, upload, then the summary
  // One run after the burst, about three seconds after its last save (loose bounds: a shared machine).
  expect(calls[0][0] - lastSave).toBeGreaterThan(2500);
  expect(calls[0][0] - lastSave).toBeLessThan(6000);
  expect(await toasts(page)).toEqual([]);
  expect((await pullRemoteOnce(other, phrase)).doc.items[0].title).toBe('Alpha 9');

  await page.evaluate(() => { vaultItems[0].title = 'locked soon'; return persistDesktopVaultStrict(); });
  expect(await page.evaluate(() => isDesktopCloudSyncScheduled())).toBe(true);
  await page.evaluate(() => lockDesktopVaultNow());
  expect(await page.evaluate(() => isDesktopCloudSyncScheduled())).toBe(false);
  // Automatic sync switched off, or local-only mode: saves never schedule one.
  await page.evaluate(() => { toggleDesktopAutoCloudSync(false); });
});

test('push and pull from the direction cards, with their confirmations; pull without a backup', async ({ page }) => {
  const { phrase, other } = await signedInVault(page, [
    makeItem({ id: 'a1', title: 'Alpha', fields: { username: 'a', password: 'pa' } }),
    makeItem({ id: 'a2', title: 'Binned', isDeleted: true, fields: { username: 'c', password: 'pc' } }),
  ]);
  await page.evaluate(() => openSyncSettingsModal());
  await page.click('[data-sync-direction="pull"]');
  await expect(page.locator('#appConfirmTitle')).toContainText('确认执行：远程同步到本地');
  await expect(page.locator('#appConfirmOkBtn')).toHaveText('确认远程→本地恢复');
  await page.click('#appConfirmOkBtn');
  await expect.poll(() => lastToast(page), { timeout: 60_000 }).toBe('ℹ️ 远程服务器暂无备份密文，请先执行「本地同步到远程」');
  expect(await titles(page)).toEqual(['Alpha']);

  await page.click('[data-sync-direction="push"]');
  await expect(page.locator('#appConfirmTitle')).toContainText('确认执行：本地同步到远程');
  await expect(page.locator('#appConfirmBody')).toContainText('本机 1 条有效凭据');
  await page.click('#appConfirmCancelBtn');
  await page.waitForTimeout(300);
  expect((await other.getRemote()).hasBackup).toBe(false);
  await page.click('[data-sync-direction="push"]');
  await page.click('#appConfirmOkBtn');
  await expect.poll(() => lastToast(page), { timeout: 60_000 }).toBe('📤 本地同步到远程成功：已加密上传 2 条凭据');

  // The server's copy changes on another device; a pull replaces this vault with it.
  await pushRemoteOnce(other, phrase, createVaultDocument([{ id: 'r1', category: 'web', title: 'Only remote', username: 'r', password: 'pr', url: '', totpKey: '', notes: '', updatedAt: '2026-01-01T00:00:00.000Z' }], [], {}));
  await page.click('[data-sync-direction="pull"]');
  await page.click('#appConfirmOkBtn');
  await expect.poll(() => lastToast(page), { timeout: 60_000 }).toBe('📥 远程同步到本地成功：已拉取恢复 1 条凭据');
  expect(await titles(page)).toEqual(['Only remote']);
  await expect(page.locator('#syncRemoteSummary')).toContainText('☁️ 远程云端：1 条凭据');
});

test('a backup under another master password is never merged or overwritten without consent', async ({ page }) => {
  const { other } = await signedInVault(page);
  await pushRemoteOnce(other, 'another pass phrase 99', createVaultDocument([], [], {}));
  const before = (await other.getRemote()).payloadSha256;
  expect(await sync(page)).toBe(false);
  await expect(page.locator('#appConfirmTitle')).toContainText('远程数据使用的是另一个主口令');
  await expect(page.locator('#appConfirmSubtitle')).toHaveText('当前主口令无法解密远程备份，本次未覆盖任何数据');
  await expect(page.locator('#appConfirmBody')).toHaveText('如果您在其他设备上修改过主口令，请点「取消」并将本机主口令改为一致后再同步。只有确定远程旧数据不再需要时，才用本机数据覆盖远程。');
  await page.click('#appConfirmCancelBtn');
  await page.waitForTimeout(300);
  expect((await other.getRemote()).payloadSha256).toBe(before);
  expect(await titles(page)).toEqual(['Alpha']);
  // A silent run asks nothing and changes nothing.
  expect(await sync(page, 'merge', { silent: true })).toBe(false);
  await expect(page.locator('#appConfirmModal')).toBeHidden();

  expect(await sync(page)).toBe(false);
  await page.click('#appConfirmOkBtn');
  await expect.poll(() => lastToast(page), { timeout: 60_000 }).toBe('📤 本地同步到远程成功：已加密上传 1 条凭据');
  expect((await other.getRemote()).payloadSha256).not.toBe(before);
});

test('an expired login signs out with the message and keeps the vault; an unreachable server changes nothing', async ({ page }) => {
  const { phrase } = await signedInVault(page);
  expect(await sync(page)).toBe(true);
  await settled(page);
  await page.evaluate(() => { getDesktopCloudSession().token = 'no-longer-valid'; });
  await clearToasts(page);
  expect(await sync(page, 'merge', { silent: true })).toBe(false);
  expect(await toasts(page)).toEqual(['❌ 同步失败：登录已过期，请重新登录后再同步']);
  expect(await page.evaluate(() => [getDesktopCloudSession().token, desktopVaultUnlocked])).toEqual(['', true]);
  expect(await titles(page)).toEqual(['Alpha']);
  expect(await badge(page)).toEqual(['自建地址·待登录', 'ql-dot bg-amber-500']);
  const saved = await page.evaluate(() => JSON.parse(localStorage.getItem('tarnwick_cloud_session')));
  expect(saved.token).toBe('');
  expect(await page.evaluate(() => scheduleDesktopCloudSync())).toBe(false);

  // A server nobody answers on.
  const dead = await startSyncServer();
  const account = await createAccount(dead.base);
  await dead.stop();
  await page.evaluate(`(function(){${adoptSessionScript}}).apply(null, ${JSON.stringify([dead.base, account.token, account.username])})`);
  const envBefore = await page.evaluate(() => localStorage.getItem('tarnwick_vault_envelope'));
  expect(await sync(page)).toBe(false);
  expect(await lastToast(page)).toBe('❌ 同步失败：无法连接同步服务器，请检查网络或服务器地址');
  expect(await page.evaluate(() => localStorage.getItem('tarnwick_vault_envelope'))).toBe(envBefore);
  expect(await page.evaluate(() => getDesktopCloudSession().token)).toBe(account.token);
  expect((await decryptJson(JSON.parse(envBefore), phrase)).items.map((r) => r.title)).toEqual(['Alpha']);
});

test('a logout while a run waits on the server stops the run quietly: no request without the account, the entry stays removed', async ({ page }) => {
  await signedInVault(page);
  expect(await sync(page)).toBe(true);
  await settled(page);
  // The next run's first request is held until the user has logged out.
  const seen = [];
  let release;
  const held = new Promise((resolve) => { release = resolve; });
  const logouts = [];
  await page.route(`${server.base}/api/**`, async (route) => {
    const auth = route.request().headers().authorization || '';
    // The logout itself tells the server to end the token; it is not part of the run.
    if (route.request().url().endsWith('/api/v1/vault/auth/logout')) logouts.push(auth);
    else seen.push(auth);
    if (seen.length === 1) await held;
    await route.continue();
  });
  // A local edit, so the run has an upload to make after its first request.
  await page.evaluate(async () => { vaultItems[0].title = 'Alpha 2'; await persistDesktopVaultStrict(); cancelDesktopCloudSync(); });
  const run = sync(page);
  await expect.poll(() => seen.length).toBe(1);
  await clearToasts(page);
  await page.evaluate(() => desktopCloudLogout({ lock: false }));
  release();
  expect(await run).toBe(false);
  expect(seen.length).toBe(1);
  expect(seen[0]).toMatch(/^Bearer ./);
  expect(logouts).toEqual([seen[0]]);
  const after = await page.evaluate(() => ({
    map: Object.keys(getDesktopClientPrefs().sessionsMap), token: getDesktopCloudSession().token, unlocked: desktopVaultUnlocked,
  }));
  expect(after).toEqual({ map: expect.not.arrayContaining([server.base]), token: '', unlocked: true });
  expect(await toasts(page)).toEqual(['🚪 已退出当前账号，已切换为纯本地离线模式（本机数据完好保留）']);
  expect(await titles(page)).toEqual(['Alpha 2']);
});

test('no vault on this computer: the gate opens the account\'s backup with its master password', async ({ page }) => {
  const { phrase, account } = await signedInVault(page, [
    makeItem({ id: 'a1', title: 'Alpha', fields: { username: 'a', password: 'pa' } }),
    makeItem({ id: 'a2', title: 'Gamma', fields: { username: 'g', password: 'pg' } }),
  ]);
  expect(await sync(page)).toBe(true);
  // A second computer: same account, no vault.
  await page.evaluate(() => { localStorage.removeItem('tarnwick_vault_envelope'); });
  await page.reload();
  await page.waitForFunction(() => window.__quilletBootDone === true);
  await expect(page.locator('#desktopVaultGate')).toHaveAttribute('data-gate-mode', 'cloud_unlock');
  await expect(page.locator('#desktopGateTitle')).toHaveText(`🎉 已登录 ${account.email} · 输入主口令同步`);
  await expect(page.locator('#desktopGateHint')).toHaveText('检测到云端已有 2 条加密备份，请输入您之前设置的主口令直接解密同步到本机。');
  await expect(page.locator('#desktopGateSubmit')).toHaveText('解锁并立即同步云端');
  await page.fill('#desktopGateInput', 'wrong pass 12345');
  await page.click('#desktopGateSubmit');
  await expect(page.locator('#desktopGateError')).toHaveText('⚠️ 主口令与云端加密备份不匹配，请核对后重试；若需重置可点击下方生成 64 位新口令');
  // Signed out by the server meanwhile: the message, and the lock screen offers a new vault.
  await page.evaluate(() => { getDesktopCloudSession().token = 'revoked-token'; });
  await page.fill('#desktopGateInput', phrase);
  await page.click('#desktopGateSubmit');
  await expect(page.locator('#desktopGateError')).toHaveText('⚠️ 登录已过期，请重新登录后再同步');
  await expect(page.locator('#desktopVaultGate')).toHaveAttribute('data-gate-mode', 'setup');
  await page.evaluate((tok) => { getDesktopCloudSession().token = tok; return refreshDesktopRemoteMeta(false).then(() => showDesktopGate()); }, account.token);
  await expect(page.locator('#desktopVaultGate')).toHaveAttribute('data-gate-mode', 'cloud_unlock');
  await page.fill('#desktopGateInput', phrase);
  await page.click('#desktopGateSubmit');
  await vaultReady(page);
  await expect.poll(() => page.evaluate(() => window.__toasts)).toContain('🔓 云端加密保险库已同步到本机（共 2 条凭据，常用邮箱已归档）');
  expect(await titles(page)).toEqual(['Alpha', 'Gamma']);
  const stored = await page.evaluate(() => JSON.parse(localStorage.getItem('tarnwick_vault_envelope')));
  expect((await decryptJson(stored, phrase)).items.length).toBe(2);
});

test('master password change: merge first, then the new encryption replaces the server copy', async ({ page }) => {
  const { phrase, other } = await signedInVault(page);
  expect(await sync(page)).toBe(true);
  await settled(page);
  await remoteEdit(other, phrase, { id: 'b1', title: 'Beta from B', username: 'b', password: 'pb' });
  const NEW = 'brand new master 42';
  const answer = async (value) => {
    await expect(page.locator('#appPromptModal')).toBeVisible();
    await page.fill('#appPromptInput', value);
    await page.click('#appPromptOkBtn');
  };
  const change = page.evaluate(() => promptSetDesktopMasterPassword());
  await expect(page.locator('#appPromptTitle')).toContainText('修改主口令 (第 1/3 步)');
  await answer(phrase);
  await expect(page.locator('#appPromptTitle')).toContainText('修改主口令 (第 2/3 步)');
  await answer(NEW);
  await expect(page.locator('#appPromptTitle')).toContainText('修改主口令 (第 3/3 步)');
  await answer(NEW);
  expect(await change).toBe(true);
  expect(await lastToast(page)).toBe('✅ 主口令已修改，云端数据也已用新主口令重新加密。其他设备请改用新主口令');
  // B's edit came in before the re-encryption, and the server now opens only with the new one.
  expect(await titles(page)).toEqual(['Alpha', 'Beta from B']);
  const remote = await pullRemoteOnce(other, NEW);
  expect(remote.doc.items.map((r) => r.title).sort()).toEqual(['Alpha', 'Beta from B']);
  await expect(pullRemoteOnce(other, phrase)).rejects.toMatchObject({ code: 'CLOUD_DECRYPT_FAILED' });

  // The server unreachable: the change is refused and the old password stays.
  await page.evaluate(() => { getDesktopCloudSession().base = 'http://127.0.0.1:9'; });
  const refused = page.evaluate(() => promptSetDesktopMasterPassword());
  await answer(NEW);
  await answer('another new 4242');
  await answer('another new 4242');
  expect(await refused).toBe(false);
  expect(await lastToast(page)).toBe('⚠️ 未修改：已开启云同步，修改主口令前需要先成功同步一次（请检查网络）');
  expect(await page.evaluate(() => desktopMasterPass)).toBe(NEW);
});
