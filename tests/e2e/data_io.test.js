// Exports, attachments, the emergency kit and the cloud-drive mirror through the real app:
// files written by the host, read back from disk and compared byte for byte.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import crypto from 'node:crypto';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { launch, waitFor } from './harness.js';
import { decryptEnvelope, encryptEnvelope } from '../support/envelope.js';
import { pageBooted, typeMasterPassword, vaultOpen, pageAwait } from '../support/app-gate.js';
import { vaultViewsSnapshot } from '../support/views.js';

const DATA = 'Quillet-data';
const MASTER = 'Shared-master-phrase-2024';
const KiB = 1024;

const sha256 = (buf) => crypto.createHash('sha256').update(buf).digest('hex');

// A download folder the desktop knows about, as a user's XDG configuration names it.
function prepareDownloads(dirs) {
  fs.mkdirSync(path.join(dirs.home, 'Downloads'), { recursive: true });
  fs.writeFileSync(path.join(dirs.configHome, 'user-dirs.dirs'), 'XDG_DOWNLOAD_DIR="$HOME/Downloads"\n');
}

async function unlockedApp(options = {}) {
  const app = await launch(options);
  try {
    await pageBooted(app);
    await typeMasterPassword(app, MASTER);
    await app.execute("document.getElementById('desktopGateSubmit').click()");
    await vaultOpen(app);
    return app;
  } catch (e) {
    await app.close();
    throw e;
  }
}

const toastText = (app) => app.execute("return document.getElementById('appToast')?.textContent || ''");
const waitToast = (app, want) => waitFor(async () => {
  const t = await toastText(app);
  return (typeof want === 'string' ? t === want : want.test(t)) ? t : null;
}, { timeout: 30000, message: `toast ${want}` });
const shown = (app, id) => app.execute(`const m = document.getElementById('${id}'); return !!m && !m.classList.contains('hidden')`);

async function addItems(app, items) {
  await app.execute('vaultItems = [...arguments[0], ...vaultItems]; return true', items);
  await pageAwait(app, 'persistDesktopVaultStrict()');
}

const ITEMS = [
  { id: 'e2e_login', type: 'login', title: 'Mail "box"', vault: 'personal', isFavorite: true, updatedAt: '2024-05-01 10:00',
    fields: { username: 'me@mail.example', password: 'pw,1', url: 'https://mail.example' }, notes: 'a\nb', tags: [], customFields: [] },
  { id: 'e2e_trash', type: 'login', title: 'Old', vault: 'work', isDeleted: true, updatedAt: '2024-05-02 11:00',
    fields: { username: 'old', password: 'x' }, notes: '', tags: [], customFields: [] },
];

test('exports land in the exports folder, the kit and attachments in the download folder, a mirror folder without a vault changes nothing', { timeout: 300000 }, async () => {
  const app = await unlockedApp({ prepare: prepareDownloads });
  try {
    await addItems(app, ITEMS);
    const exportsDir = path.join(app.dirs.exeDir, DATA, 'exports');
    const downloads = path.join(app.dirs.home, 'Downloads');
    assert.equal((await app.invoke('get_system_download_dir')).value, downloads);

    // CSV and JSON: written by the host into exports, exact bytes.
    const csv = await pageAwait(app, "exportVaultData('csv')");
    assert.equal(csv.written, path.join(exportsDir, csv.filename));
    const csvBytes = fs.readFileSync(csv.written);
    assert.deepEqual(csvBytes.subarray(0, 3), Buffer.from([0xef, 0xbb, 0xbf]));
    assert.equal(csvBytes.toString('utf8'), '\ufeff' + [
      '"ID","标题","类型","归属分类","用户名/账号","密码/机密","网址/主机","星标","修改时间","备注"',
      '"e2e_login","Mail ""box""","登录信息","私人","me@mail.example","pw,1","https://mail.example","是","2024-05-01 10:00","a b"',
      '"e2e_trash","Old","登录信息","公司","old","x","","否","2024-05-02 11:00",""',
    ].join('\r\n'));
    assert.match(await app.execute("return document.getElementById('appNoticeDetails').textContent"), /落盘路径/);
    const json = await pageAwait(app, "exportVaultData('json')");
    const jsonText = fs.readFileSync(json.written, 'utf8');
    assert.equal(jsonText, json.content);
    const parsed = JSON.parse(jsonText);
    assert.equal(jsonText, JSON.stringify(parsed, null, 2));
    assert.deepEqual(parsed.items.map((i) => [i.id, !!i.isDeleted]), [['e2e_login', false], ['e2e_trash', true]]);

    // Two emergency kits: both in the download folder, never overwritten, different fingerprints.
    await app.execute('exportEmergencyKitHtml(); return true');
    await waitToast(app, '🖨️ 紧急恢复卡 (Emergency Kit) 已生成并下载，可直接打印保管！');
    const kitFiles = () => fs.readdirSync(downloads).filter((f) => /^Quillet_Emergency_Kit_\d{8}( \(\d+\))?\.html$/.test(f)).sort();
    await waitFor(() => kitFiles().length === 1, { message: 'first kit on disk' });
    await app.execute('exportEmergencyKitHtml(); return true');
    await waitFor(() => kitFiles().length === 2, { message: 'second kit on disk' });
    const fps = kitFiles().map((f) => fs.readFileSync(path.join(downloads, f), 'utf8').match(/class="fp">([0-9A-F-]{29})</)[1]);
    assert.notEqual(fps[0], fps[1]);
    // The exports the host wrote are not downloaded a second time (downloads arrive in order, so
    // they would be here before the kits).
    assert.deepEqual(fs.readdirSync(downloads).filter((f) => /^Quillet_(export|backup)_/.test(f)), []);
    assert.deepEqual(fs.readdirSync(exportsDir).filter((f) => /^Quillet_(export|backup)_/.test(f)).sort(), [csv.filename, json.filename].sort());

    // Attachments: three 900 KiB files on an empty vault, then "保存到下载" beside a same-named file.
    await app.execute("window.__files = [1, 2, 3].map((n) => new File([new Uint8Array(arguments[0]).map((_, i) => (i * n + 7) & 255)], 'scan' + n + '.pdf', { type: 'application/pdf' })); return true", 900 * KiB);
    const addedCount = await pageAwait(app, "addDesktopAttachments('e2e_login', window.__files)");
    assert.equal(addedCount, 2);
    const atts = await app.execute("return vaultItems.find((i) => i.id === 'e2e_login').attachments.map((a) => ({ id: a.id, name: a.name, sha256: a.sha256 }))");
    assert.deepEqual(atts.map((a) => a.name), ['scan1.pdf', 'scan2.pdf']);
    const original = Buffer.from(Uint8Array.from({ length: 900 * KiB }, (_, i) => (i * 1 + 7) & 255));
    assert.equal(atts[0].sha256, sha256(original));
    // The saved vault holds the attachment inside the encrypted envelope.
    const doc = decryptEnvelope(JSON.parse(fs.readFileSync(path.join(app.dirs.exeDir, DATA, 'vault_items.json'), 'utf8')), MASTER);
    assert.equal(doc.items.find((i) => i.id === 'e2e_login').attachments.length, 2);

    fs.writeFileSync(path.join(downloads, 'scan1.pdf'), 'keep me');
    const savedPath = await pageAwait(app, `saveDesktopAttachment('e2e_login', '${atts[0].id}')`);
    assert.equal(savedPath, path.join(downloads, 'scan1 (1).pdf'));
    assert.equal(sha256(fs.readFileSync(savedPath)), sha256(original));
    assert.equal(fs.readFileSync(path.join(downloads, 'scan1.pdf'), 'utf8'), 'keep me');
    assert.equal(await toastText(app), `📥 已保存到 ${savedPath}（这是解密后的原文件，用完请删掉）`);

    // A mirror folder without a vault file: the host answers its sample list; nothing merges.
    const empty = path.join(app.dirs.root, 'EmptyCloud');
    fs.mkdirSync(empty);
    const before = await app.execute('return JSON.stringify(vaultItems)');
    await app.execute("document.getElementById('mirrorPathInput').value = arguments[0]; return true", empty);
    const demo = await app.invoke('load_local_vault_json', { customPath: empty });
    assert.ok(Array.isArray(JSON.parse(demo.value)) && JSON.parse(demo.value).length > 0, 'the host answers the sample list');
    assert.equal(await pageAwait(app, 'syncMirrorFolderToLocal()'), false);
    assert.equal(await toastText(app), '⚠️ 该网盘/镜像目录下未找到有效的加密备份文件 vault_items.json');
    assert.equal(await shown(app, 'appConfirmModal'), false);
    assert.equal(await app.execute('return JSON.stringify(vaultItems)'), before);
    await app.execute('refreshDesktopMirrorStatus(true); return true');
    await waitToast(app, 'ℹ️ 网盘/目录镜像 目录可正常访问，可立即执行首次同步写入');
    assert.match(await app.execute("return document.getElementById('mirrorStatusLine').textContent"), /^● 目录已就绪（网盘\/目录镜像）/);
  } finally {
    await app.close();
  }
});

test('mirror between two program folders: A writes, B merges and edits, A reads B back; another master password is asked for', { timeout: 600000 }, async () => {
  // The shared cloud folder lives outside both program folders; its name marks it as Dropbox.
  const shared = fs.mkdtempSync(path.join(os.tmpdir(), 'Dropbox-'));
  const mirrorDir = path.join(shared, 'QuilletSync');
  const savedA = fs.mkdtempSync(path.join(os.tmpdir(), 'quillet-a-exe-'));
  const mirrorFile = () => path.join(mirrorDir, 'vault_items.json');
  const typeMirrorFolder = (app) => app.execute("openSyncSettingsModal('cloud_drive'); const f = document.getElementById('mirrorPathInput'); f.value = arguments[0]; f.dispatchEvent(new Event('change', { bubbles: true })); return true", mirrorDir);
  try {
    // A: a Dropbox folder in the profile is detected; choosing it turns on mirroring.
    let app = await unlockedApp({ prepare: (d) => fs.symlinkSync(shared, path.join(d.home, 'Dropbox')) });
    try {
      await app.execute("openSyncSettingsModal('cloud_drive'); return true");
      const chip = await waitFor(() => app.execute("const b = document.querySelector('#mirrorDriveChips [data-action=applyDetectedCloudDrive]'); return b ? b.dataset.dir : null"), { message: 'drive chip' });
      assert.equal(chip, path.join(app.dirs.home, 'Dropbox', 'QuilletSync'));
      await app.execute("document.querySelector('#mirrorDriveChips [data-action=applyDetectedCloudDrive]').click(); return true");
      await waitToast(app, '📂 已选用 Dropbox 网盘 同步目录并启用网盘镜像模式');
      assert.equal(await app.execute("return document.getElementById('syncModeBadgeText').textContent"), 'Dropbox 网盘');
      await waitFor(() => app.execute("return document.getElementById('mirrorStatusLine').textContent.includes('目录将在首次同步写入时自动创建')"), { message: 'status before first write' });
      assert.equal(await pageAwait(app, 'syncLocalToMirrorFolder(true)'), true);
      assert.equal(await toastText(app), `📤 已同步写入 Dropbox 网盘：${chip}`);
      assert.deepEqual(decryptEnvelope(JSON.parse(fs.readFileSync(mirrorFile(), 'utf8')), MASTER).items, []);
      await addItems(app, [{ id: 'from_a', type: 'login', title: 'From A', vault: 'personal', updatedAt: '2024-06-01 09:00', fields: { username: 'a', password: 'pa' }, notes: '' }]);
      assert.ok(fs.existsSync(mirrorFile()), 'automatic mirroring wrote the mirror');
      const mirrored = decryptEnvelope(JSON.parse(fs.readFileSync(mirrorFile(), 'utf8')), MASTER);
      assert.deepEqual(mirrored.items.map((i) => i.title), ['From A']);
      await app.execute('refreshDesktopMirrorStatus(true); return true');
      await waitToast(app, /^✅ Dropbox 网盘 镜像文件校验正常 \(\d+\.\d KB\)$/);
      fs.cpSync(app.dirs.exeDir, savedA, { recursive: true });
    } finally {
      await app.close();
    }

    // B: another program folder, the same master password, the folder typed in.
    app = await unlockedApp();
    try {
      await typeMirrorFolder(app);
      await app.execute('window.__merge = syncMirrorFolderToLocal(); return true');
      await waitFor(() => shown(app, 'appConfirmModal'), { timeout: 30000, message: 'merge confirmation' });
      assert.match(await app.execute("return document.getElementById('appConfirmBody').textContent"), /已在 Dropbox 网盘 读取到 1 条凭据/);
      await app.execute("document.getElementById('appConfirmOkBtn').click(); return true");
      assert.equal(await pageAwait(app, 'window.__merge'), true);
      assert.deepEqual(await app.execute("return vaultItems.filter((i) => !i.isDeleted).map((i) => i.title)"), ['From A']);
      assert.match(await toastText(app), /^📥 已从 Dropbox 网盘 同步合并（共 1 条凭据）$/);
      // The merge redrew every view that counts or lists items.
      const views = await app.execute(`return (${vaultViewsSnapshot})()`);
      assert.deepEqual(views.shown, views.expected);
      await app.execute("vaultItems.find((i) => i.id === 'from_a').fields.password = 'pa-edited-by-b'; return true");
      await addItems(app, [{ id: 'from_b', type: 'login', title: 'From B', vault: 'personal', updatedAt: '2024-06-02 09:00', fields: { username: 'b', password: 'pb' }, notes: '' }]);
      const mirrored = decryptEnvelope(JSON.parse(fs.readFileSync(mirrorFile(), 'utf8')), MASTER);
      assert.deepEqual(mirrored.items.map((i) => i.title).sort(), ['From A', 'From B']);
    } finally {
      await app.close();
    }

    // A again: reads B's edit back the same way.
    app = await launch({ prepare: (d) => fs.cpSync(savedA, d.exeDir, { recursive: true }) });
    const dirsA = app.dirs;
    try {
      await waitFor(() => app.execute('return window.__quilletBootDone === true && window.desktopStorageInitialized === true'), { message: 'page boot' });
      await app.execute("const i = document.getElementById('desktopGateInput'); i.value = arguments[0]; i.dispatchEvent(new Event('input', { bubbles: true })); document.getElementById('desktopGateSubmit').click(); return true", MASTER);
      await waitFor(() => app.execute('return window.desktopVaultUnlocked === true && !window.desktopGateBusy'), { timeout: 60000, message: 'unlock A' });
      await typeMirrorFolder(app);
      await app.execute('window.__merge = syncMirrorFolderToLocal(); return true');
      await waitFor(() => shown(app, 'appConfirmModal'), { timeout: 30000, message: 'merge confirmation' });
      await app.execute("document.getElementById('appConfirmOkBtn').click(); return true");
      assert.equal(await pageAwait(app, 'window.__merge'), true);
      const got = await app.execute('return vaultItems.map((i) => [i.title, i.fields.password]).sort()');
      assert.deepEqual(got, [['From A', 'pa-edited-by-b'], ['From B', 'pb']]);

      // A mirror written under another master password: asked for, and cancelling changes nothing.
      const foreign = { format: 'quillet-vault', version: 1, updatedAt: '2024-07-01T00:00:00.000Z', identityPresets: [], extras: {},
        items: [{ id: 'from_c', category: 'web', title: 'From C', username: 'c', password: 'pc', url: '', notes: '', updatedAt: '2024-07-01T00:00:00.000Z' }] };
      fs.writeFileSync(mirrorFile(), JSON.stringify(encryptEnvelope(foreign, 'Other-master-2024')));
      const mirrorBefore = fs.readFileSync(mirrorFile());
      const localBefore = fs.readFileSync(path.join(dirsA.exeDir, DATA, 'vault_items.json'));
      const itemsBefore = await app.execute('return JSON.stringify(vaultItems)');
      await app.execute('window.__merge = syncMirrorFolderToLocal(); return true');
      await waitFor(() => shown(app, 'appPromptModal'), { timeout: 30000, message: 'other password prompt' });
      assert.match(await app.execute("return document.getElementById('appPromptTitle').textContent"), /输入网盘镜像备份的主口令/);
      assert.equal(await app.execute("return document.getElementById('appPromptSubtitle').textContent"), '该镜像文件使用的主口令与当前口令不同');
      await app.execute("document.getElementById('appPromptCancelBtn').click(); return true");
      assert.equal(await pageAwait(app, 'window.__merge'), false);
      assert.equal(await app.execute('return JSON.stringify(vaultItems)'), itemsBefore);
      assert.deepEqual(fs.readFileSync(mirrorFile()), mirrorBefore);
      assert.deepEqual(fs.readFileSync(path.join(dirsA.exeDir, DATA, 'vault_items.json')), localBefore);

      // With that password it merges.
      await app.execute('window.__merge = syncMirrorFolderToLocal(); return true');
      await waitFor(() => shown(app, 'appPromptModal'), { timeout: 30000, message: 'other password prompt' });
      await app.execute("document.getElementById('appPromptInput').value = ' Other-master-2024 '; document.getElementById('appPromptOkBtn').click(); return true");
      await waitFor(() => shown(app, 'appConfirmModal'), { timeout: 30000, message: 'merge confirmation' });
      await app.execute("document.getElementById('appConfirmOkBtn').click(); return true");
      assert.equal(await pageAwait(app, 'window.__merge'), true);
      assert.deepEqual(await app.execute('return vaultItems.map((i) => i.title).sort()'), ['From A', 'From B', 'From C']);
    } finally {
      await app.close();
    }
  } finally {
    fs.rmSync(shared, { recursive: true, force: true });
    fs.rmSync(savedA, { recursive: true, force: true });
  }
});
