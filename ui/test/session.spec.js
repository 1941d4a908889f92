import { test, expect } from '../../tests/support/page-test.js';
import { openPage } from './page-helpers.js';

test.beforeEach(async ({ page }) => {
  await openPage(page);
});

test('identity preset lists: normalising, defaults, merging and tombstones', async ({ page }) => {
  const r = await page.evaluate(() => {
    const n1 = normalizeDesktopIdentityPresets({ emails: ['a@x.com', { value: ' A@X.COM ' }, '  ', { value: 'b@x.com', label: 'x'.repeat(90) }], phones: 'nope' });
    const twoDefaults = normalizeDesktopIdentityPresets({ usernames: [
      { value: 'u1', isDefault: true, updatedAt: '2025-01-01T00:00:00Z' },
      { value: 'u2', isDefault: true, updatedAt: '2025-03-01T00:00:00Z' },
      { value: 'u3', isDefault: true, updatedAt: 'garbage' },
    ] });
    const tie = normalizeDesktopIdentityPresets({ usernames: [
      { value: 't1', isDefault: true, updatedAt: '2025-01-01T00:00:00Z' },
      { value: 't2', isDefault: true, updatedAt: '2025-01-01T00:00:00Z' },
    ] });
    const merged = mergeDesktopIdentityPresets(
      { emails: [{ id: 'e1', value: 'same@x.com', label: '', isDefault: true, updatedAt: '2025-01-01T00:00:00Z' }, { id: 'e2', value: 'old@x.com', label: 'keep', updatedAt: '2025-05-01T00:00:00Z' }] },
      { emails: [{ id: 'i1', value: 'SAME@x.com', label: '工作办公', updatedAt: '2025-02-01T00:00:00Z' }, { id: 'i2', value: 'old@x.com', label: 'older', updatedAt: '2025-01-01T00:00:00Z' }, { id: 'i3', value: 'new@x.com', isDefault: true, updatedAt: '2025-01-01T00:00:00Z' }] },
    );
    return {
      n1: n1.emails.map((e) => [e.value, e.isDefault, e.label.length, e.updatedAt]),
      phones: n1.phones,
      twoDefaults: twoDefaults.usernames.map((e) => e.isDefault),
      epoch: twoDefaults.usernames[2].updatedAt,
      tie: tie.usernames.map((e) => e.isDefault),
      merged: merged.emails.map((e) => [e.id, e.value, e.label, e.isDefault, e.updatedAt]),
    };
  });
  expect(r.n1).toEqual([['a@x.com', true, 0, '1970-01-01T00:00:00.000Z'], ['b@x.com', false, 80, '1970-01-01T00:00:00.000Z']]);
  expect(r.phones).toEqual([]);
  expect(r.twoDefaults).toEqual([false, true, false]);
  expect(r.epoch).toBe('1970-01-01T00:00:00.000Z');
  expect(r.tie).toEqual([true, false]);
  expect(r.merged).toEqual([
    ['e1', 'same@x.com', '工作办公', true, '2025-02-01T00:00:00.000Z'],
    ['e2', 'old@x.com', 'keep', false, '2025-05-01T00:00:00.000Z'],
    ['i3', 'new@x.com', '', false, '2025-01-01T00:00:00.000Z'],
  ]);

  const stones = await page.evaluate(() => {
    desktopPresetTombstones = [];
    recordDesktopPresetTombstone('emails', ' Old@X.com ', '2025-01-01T00:00:00Z');
    recordDesktopPresetTombstone('emails', 'old@x.com', '2025-02-01T00:00:00Z');
    recordDesktopPresetTombstone('phones', '   ');
    return desktopPresetTombstones;
  });
  expect(stones).toEqual([{ id: `idp_email_${Buffer.from('old@x.com').toString('hex')}`, tombstone: true, updatedAt: '2025-02-01T00:00:00.000Z' }]);
});

test('absorption follows the switch unless forced', async ({ page }) => {
  const r = await page.evaluate(() => {
    identityPresets = { emails: [], phones: [], usernames: [] };
    const item = { id: 'i', type: 'login', title: 't', vault: 'work', fields: { username: 'someone@example.com' } };
    localStorage.setItem('tarnwick_auto_absorb_identity', '0');
    const off = autoAbsorbDesktopIdentities(item, { silent: true });
    const forced = autoAbsorbDesktopIdentities([item], { force: true, silent: true });
    return { off, forced, emails: identityPresets.emails.map((e) => [e.value, e.label]) };
  });
  expect(r.off).toEqual({ added: 0, changed: false });
  expect(r.forced).toEqual({ added: 1, changed: true });
  expect(r.emails).toEqual([['someone@example.com', '公司']]);
});

test('sync mode and the cloud session: effective mode, base switching, what the session file holds', async ({ page }) => {
  const r = await page.evaluate(() => {
    const official = getOfficialCloudBase();
    const prefs = getDesktopClientPrefs();
    const out = {};
    out.bases = ['https://a.example/', ' http://b.example// ', 'ftp://x', 'https:// x', 'https:///x'].map(normalizeCloudBase);
    out.official = [official, `https://www.${getOfficialCloudHost()}/`, '', 'https://self.example'].map(isOfficialCloudBase);

    prefs.syncMode = 'bogus';
    prefs.mirrorPath = '/mnt/drive';
    out.derivedMirror = getEffectiveSyncMode();
    prefs.mirrorPath = '';
    out.derivedLocal = getEffectiveSyncMode();

    // Log in on the official server, switch to a self-hosted one and back.
    Object.assign(getDesktopCloudSession(), { token: 'tok-official', username: 'alice', avatarColor: 'rose' });
    out.derivedServer = getEffectiveSyncMode();
    prefs.selfHostBase = 'https://self.example';
    setEffectiveSyncMode('self_hosted', true);
    out.selfSession = [getDesktopCloudSession().base, getDesktopCloudSession().token, getDesktopCloudSession().avatarColor];
    setEffectiveSyncMode('official_cloud', true);
    out.back = [getDesktopCloudSession().token, getDesktopCloudSession().username];
    out.ignored = setEffectiveSyncMode('nonsense');

    rememberMe = false;
    prefs.syncMode = 'official_cloud';
    const file = JSON.parse(buildClientSessionJson());
    out.forgetful = [file.syncMode, file.cloud.token, file.sessionsMap, Object.keys(file).slice(0, 5)];
    rememberMe = true;
    const kept = JSON.parse(buildClientSessionJson());
    out.remembering = [kept.syncMode, kept.cloud.token, Object.keys(kept.sessionsMap).length];
    out.indented = buildClientSessionJson().startsWith('{\n  "schema": 1,');
    return out;
  });
  expect(r.bases).toEqual(['https://a.example', 'http://b.example', '', '', '']);
  expect(r.official).toEqual([true, true, true, false]);
  expect([r.derivedMirror, r.derivedLocal, r.derivedServer]).toEqual(['cloud_drive', 'pure_local', 'official_cloud']);
  expect(r.selfSession).toEqual(['https://self.example', '', 'rose']);
  expect(r.back).toEqual(['tok-official', 'alice']);
  expect(r.ignored).toBe(false);
  expect(r.forgetful).toEqual(['pure_local', '', {}, ['schema', 'exeInstanceId', 'rememberMe', 'expiresAt', 'syncMode']]);
  expect(r.remembering).toEqual(['official_cloud', 'tok-official', 2]);
  expect(r.indented).toBe(true);
});

test('auto-lock minutes normalisation and durations', async ({ page }) => {
  const r = await page.evaluate(() => [null, undefined, '', '  ', '0', 0, '15', 7, '2.5', 'abc', -3, Infinity, '1e3']
    .map((v) => normalizeAutoLockMinutes(v)));
  expect(r).toEqual([5, 5, 5, 5, 0, 0, 15, 7, 2.5, 5, 5, 5, 1000]);
  const d = await page.evaluate(() => [0, 1, 5, 60, 240, 90].map(formatAutoLockDuration));
  expect(d).toEqual(['从不', '1 分钟', '5 分钟', '1 小时', '4 小时', '90 分钟']);
});
