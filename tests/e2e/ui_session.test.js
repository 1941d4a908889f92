// The client session of this program copy, read back through the real host's session file.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { launch, waitFor } from './harness.js';

test('session file: other copy, expiry and remembered sign-in decide what is restored', { timeout: 240000 }, async () => {
  const app = await launch();
  try {
    await waitFor(() => app.execute('return window.__quilletBootDone === true'), { message: 'boot' });
    const info = await app.invoke('get_local_storage_info', {});
    assert.ok(info.ok, info.error);
    const me = info.value.exe_instance_id;
    const future = Date.now() + 86400000;
    const base = {
      schema: 1, rememberMe: true, expiresAt: 0, mirrorPath: '', selfHostBase: '', autoCloudSync: true, autoMirrorSync: true,
      lockOnMinimize: true, enable2faAudit: false, autoLockMinutes: 15, sessionsMap: {}, savedAccounts: [],
      cloud: { base: 'https://sync.quillet.app', token: 'tok-1', username: 'alice', email: 'a@example.com' },
    };
    const cases = [
      { name: 'another copy', file: { ...base, exeInstanceId: 'other-copy', syncMode: 'official_cloud' }, expect: ['pure_local', '', 15, true] },
      { name: 'expired, mirror kept', file: { ...base, exeInstanceId: me, expiresAt: 1000, syncMode: 'cloud_drive', mirrorPath: '/mnt/drive' }, expect: ['cloud_drive', '', 15, true] },
      { name: 'expired, server mode dropped', file: { ...base, exeInstanceId: me, expiresAt: 1000, syncMode: 'official_cloud' }, expect: ['pure_local', '', 15, true] },
      { name: 'remembered', file: { ...base, exeInstanceId: me, expiresAt: future, syncMode: '' }, expect: ['official_cloud', 'tok-1', 15, true] },
    ];
    for (const c of cases) {
      const saved = await app.invoke('save_client_session_json', { sessionJson: JSON.stringify(c.file, null, 2) });
      assert.ok(saved.ok, saved.error);
      const got = await app.executeAsync(`const done = arguments[arguments.length - 1];
        loadDesktopClientSessionFromExeDir(arguments[0]).then(() => {
          const p = getDesktopClientPrefs();
          done([getEffectiveSyncMode(), getDesktopCloudSession().token, p.autoLockMinutes, p.lockOnMinimize]);
        }, (e) => done(String(e)));`, me);
      assert.deepEqual(got, c.expect, c.name);
    }
  } finally {
    await app.close();
  }
});
