// The lock screen and encrypted persistence through the real app: set-up, restart, unlock,
// migration of a plaintext list, an unreadable vault file, presets of another client.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { launch, waitFor } from './harness.js';
import { decryptEnvelope, encryptEnvelope } from '../support/envelope.js';
import { pageBooted, typeMasterPassword, vaultOpen } from '../support/app-gate.js';

const DATA = 'Quillet-data';
const vaultFile = (dirs) => path.join(dirs.exeDir, DATA, 'vault_items.json');

const booted = (app) => pageBooted(app);
const gateMode = (app) => app.execute("return document.getElementById('desktopVaultGate').dataset.gateMode");
const gateShown = (app) => app.execute("return !document.getElementById('desktopVaultGate').classList.contains('hidden')");

async function submitGate(app, password) {
  if (password !== undefined) {
    await typeMasterPassword(app, password);
  }
  await app.execute("document.getElementById('desktopGateSubmit').click()");
  await waitFor(async () => !(await app.execute('return window.desktopGateBusy')), { timeout: 30000, message: 'gate submit' });
}

const unlockedAndSettled = (app) => vaultOpen(app, 30000);

const copyDir = (from, to) => fs.cpSync(from, to, { recursive: true });

// The app started on a data folder whose vault file holds exactly this text or these bytes.
function launchWithVaultFile(content) {
  return launch({
    prepare: (dirs) => {
      fs.mkdirSync(path.join(dirs.exeDir, DATA), { recursive: true, mode: 0o700 });
      fs.writeFileSync(path.join(dirs.exeDir, DATA, 'vault_items.json'), content);
    },
  });
}

test('fresh folder: set-up writes an envelope that opens with the shown phrase; restart asks to unlock', { timeout: 180000 }, async () => {
  let phrase;
  let saved;
  const app = await launch();
  try {
    await booted(app);
    assert.equal(await gateMode(app), 'setup');
    assert.equal(await gateShown(app), true);
    phrase = await app.execute("return document.getElementById('desktopGateInput').value");
    assert.equal(phrase.length, 64);
    await submitGate(app);
    await unlockedAndSettled(app);
    const env = JSON.parse(fs.readFileSync(vaultFile(app.dirs), 'utf8'));
    assert.equal(env.format, 'quillet-envelope');
    const doc = decryptEnvelope(env, phrase);
    assert.equal(doc.format, 'quillet-vault');
    assert.deepEqual(doc.items, []);
    assert.ok(!fs.readFileSync(vaultFile(app.dirs), 'utf8').includes(phrase));
    saved = path.join(app.dirs.root, '..', `${path.basename(app.dirs.root)}-exe`);
    copyDir(app.dirs.exeDir, saved);
  } finally {
    await app.close();
  }
  const again = await launch({ prepare: (dirs) => copyDir(saved, dirs.exeDir) });
  try {
    await booted(again);
    assert.equal(await gateMode(again), 'unlock');
    await submitGate(again, 'wrong-password-1');
    assert.equal(await again.execute("return document.getElementById('desktopGateError').textContent"), '⚠️ 主口令不正确，或数据文件已损坏');
    await submitGate(again, phrase);
    await unlockedAndSettled(again);
    assert.equal(await again.execute("return !document.getElementById('viewVault').classList.contains('hidden')"), true);
  } finally {
    await again.close();
    fs.rmSync(saved, { recursive: true, force: true });
  }
});

test('a plaintext item list in the vault file becomes encrypted items and leaves no clear copy', { timeout: 240000 }, async () => {
  const secret = 'Plain-Secret-Value-9417';
  const legacy = [
    { id: 'item-a', type: 'login', title: '旧版登录', updatedAt: '2025-02-03 04:05', fields: { url: 'https://old.example', username: 'old@example.com', password: secret } },
    { id: 'item-b', type: 'server', title: '旧服务器', fields: { host: '10.0.0.1', password: 'x1' } },
  ];
  const app = await launchWithVaultFile(JSON.stringify(legacy));
  try {
    await booted(app);
    assert.equal(await gateMode(app), 'setup');
    assert.match(await app.execute("return document.getElementById('desktopGateHint').textContent"), /检测到 2 条旧版未加密数据/);
    const phrase = await app.execute("return document.getElementById('desktopGateInput').value");
    await submitGate(app);
    await unlockedAndSettled(app);
    const doc = decryptEnvelope(JSON.parse(fs.readFileSync(vaultFile(app.dirs), 'utf8')), phrase);
    const a = doc.items.find((r) => r.id === 'item-a');
    assert.equal(a.password, secret);
    assert.equal(a.username, 'old@example.com');
    assert.equal(a.updatedAt, new Date(2025, 1, 3, 4, 5).toISOString());
    assert.equal(doc.items.find((r) => r.id === 'item-b').vault, 'ops');
    // No file of the program folder holds the password in clear any more.
    const files = fs.readdirSync(app.dirs.exeDir, { recursive: true }).map((f) => path.join(app.dirs.exeDir, f));
    for (const f of files) {
      if (fs.statSync(f).isFile()) assert.ok(!fs.readFileSync(f).includes(secret), `clear text left in ${f}`);
    }
  } finally {
    await app.close();
  }
});

test('a vault file that is not valid UTF-8 survives whatever happens at the gate', { timeout: 240000 }, async () => {
  const bytes = Buffer.from([0x7b, 0x22, 0xff, 0xfe, 0x80, 0x22, 0x3a, 0x31, 0x7d, 0xc3]);
  const app = await launchWithVaultFile(bytes);
  try {
    await booted(app);
    assert.equal(await gateMode(app), 'setup');
    await submitGate(app);
    const error = await app.execute("return document.getElementById('desktopGateError').textContent");
    assert.match(error, /^⚠️ 无法读取现有数据文件，为避免覆盖已停止设置：读取本地数据文件失败/);
    await app.execute("document.querySelector('[data-action=\"regenerateGatePassphrase\"]').click()");
    await submitGate(app, 'MyOwnPassword123');
    assert.equal(await app.execute('return window.desktopVaultUnlocked'), false);
    assert.equal(await app.execute('return persistVaultItemsToExeDir()'), null);
    assert.ok(fs.readFileSync(vaultFile(app.dirs)).equals(bytes));
  } finally {
    await app.close();
  }
});

test('identity presets written by another client survive unlock and save', { timeout: 240000 }, async () => {
  const password = 'OtherClient-Pass-2026';
  const pid = (type, value) => `idp_${type}_${Buffer.from(value.toLowerCase()).toString('hex').slice(0, 80)}`;
  const presets = [
    { id: pid('email', 'shared@example.com'), type: 'email', value: 'shared@example.com', label: '工作办公', isDefault: true, updatedAt: '2025-06-01T08:00:00.000Z' },
    { id: pid('phone', '13800138000'), type: 'phone', value: '13800138000', label: '', isDefault: true, updatedAt: '2025-06-02T08:00:00.000Z' },
    { id: 'idp_email_gone', tombstone: true, updatedAt: '2025-06-03T08:00:00.000Z' },
  ];
  const doc = {
    format: 'quillet-vault', version: 1, updatedAt: '2025-06-03T08:00:00.000Z',
    items: [{ id: 'w1', category: 'web', title: 'Web item', username: 'u', password: 'p', url: 'https://w.example', totpKey: '', notes: '', updatedAt: '2025-06-01T00:00:00.000Z' }],
    identityPresets: presets, extras: { web: { keep: true } },
  };
  const app = await launchWithVaultFile(JSON.stringify(encryptEnvelope(doc, password)));
  try {
    await booted(app);
    assert.equal(await gateMode(app), 'unlock');
    await submitGate(app, password);
    await unlockedAndSettled(app);
    await app.executeAsync('const done = arguments[0]; persistDesktopVaultStrict().then(() => done(true), (e) => done(String(e)));');
    const out = decryptEnvelope(JSON.parse(fs.readFileSync(vaultFile(app.dirs), 'utf8')), password);
    const live = out.identityPresets.filter((p) => !p.tombstone);
    const email = live.find((p) => p.value === 'shared@example.com');
    assert.ok(email, 'e-mail preset kept');
    assert.equal(email.label, '工作办公');
    assert.equal(email.isDefault, true);
    assert.ok(live.some((p) => p.value === '13800138000'));
    assert.ok(out.identityPresets.some((p) => p.id === 'idp_email_gone' && p.tombstone), 'tombstone kept');
    assert.equal(out.items.find((r) => r.id === 'w1').updatedAt, '2025-06-01T00:00:00.000Z');
    assert.deepEqual(out.extras.web, { keep: true });
  } finally {
    await app.close();
  }
});

test('edits made the moment a large vault opens, and after its background work, are what the file holds', { timeout: 180000 }, async () => {
  const password = 'Large-Vault-Pass-2026';
  const T = '2025-06-01T00:00:00.000Z';
  const records = Array.from({ length: 3000 }, (_, i) => ({
    id: `r${i}`, category: 'web', title: `条目 ${i} "引号" \\ 🏦`, username: `u${i}@example.com`, password: `P-${i}`,
    url: `https://s${i}.example.com`, totpKey: '', notes: i % 7 ? '' : '备注', tags: i % 3 ? [] : ['工作'], updatedAt: T,
  }));
  const doc = { format: 'quillet-vault', version: 1, updatedAt: T, items: records, identityPresets: [], extras: { web: { keep: true } } };
  const app = await launchWithVaultFile(JSON.stringify(encryptEnvelope(doc, password)));
  const saveNow = (code) => app.executeAsync(`const done = arguments[arguments.length - 1];
    (async () => { ${code}; await persistDesktopVaultStrict(); })().then(() => done(true), (e) => done(String(e)));`);
  const fileDoc = () => decryptEnvelope(JSON.parse(fs.readFileSync(vaultFile(app.dirs), 'utf8')), password);
  try {
    await booted(app);
    await typeMasterPassword(app, password);
    // Unlock, edit and save in one go: the save comes before the background work of the unlock.
    assert.equal(await saveNow(`await unlockDesktopVaultSubmit();
      vaultItems[1].title = 'edited at once';
      addDesktopTombstone(vaultItems.splice(2, 1)[0].id);`), true);
    let out = fileDoc();
    assert.equal(out.items.length, 3000);
    assert.deepEqual(out.items.slice(0, 3).map((r) => r.title), ['条目 0 "引号" \\ 🏦', 'edited at once', '条目 3 "引号" \\ 🏦']);
    assert.ok(out.items.some((r) => r.id === 'r2' && r.tombstone === true));
    assert.deepEqual(out.extras.web, { keep: true });
    const untouched = (list) => list.filter((r) => !['r1', 'r2'].includes(r.id));
    // Untouched records go back exactly as they came.
    assert.deepEqual(untouched(out.items), untouched(records));
    await new Promise((r) => setTimeout(r, 1500));
    assert.equal(await saveNow("vaultItems[vaultItems.length - 1].notes = 'later'"), true);
    out = fileDoc();
    assert.equal(out.items.find((r) => r.id === 'r2999').notes, 'later');
    assert.equal(out.items.find((r) => r.id === 'r1').title, 'edited at once');
    assert.equal(out.items.filter((r) => r.updatedAt !== T && !r.tombstone).length, 2);
  } finally {
    await app.close();
  }
});

test('an unparseable vault file is copied aside unchanged before set-up replaces it', { timeout: 240000 }, async () => {
  const text = '{"items": [ broken json, 密码 ';
  const app = await launchWithVaultFile(text);
  try {
    await booted(app);
    assert.equal(await gateMode(app), 'setup');
    assert.match(await app.execute("return document.getElementById('desktopGateHint').textContent"), /现有数据文件无法识别/);
    const phrase = await app.execute("return document.getElementById('desktopGateInput').value");
    await submitGate(app);
    await unlockedAndSettled(app);
    const copies = fs.readdirSync(app.dirs.root, { recursive: true })
      .filter((f) => /vault_items_unrecognized_\d+\.json$/.test(f));
    assert.equal(copies.length, 1);
    assert.equal(fs.readFileSync(path.join(app.dirs.root, copies[0]), 'utf8'), text);
    assert.equal(decryptEnvelope(JSON.parse(fs.readFileSync(vaultFile(app.dirs), 'utf8')), phrase).format, 'quillet-vault');
  } finally {
    await app.close();
  }
});
