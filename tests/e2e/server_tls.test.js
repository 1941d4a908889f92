// The real app against our real sync server on HTTPS under a private CA made here with openssl:
// without QUILLET_CA_FILE the server test names the untrusted certificate (and so does a login);
// with it, the test connects and registering and logging in work; an expired certificate and one
// issued for another name are named as such. Certificate checks stay on throughout.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { execFileSync } from 'node:child_process';
import { launch, waitFor } from './harness.js';
import { pageBooted } from '../support/app-gate.js';
import { startSyncServer } from '../support/cloud.js';
import { registerInApp, loginInApp } from '../support/account-ui.js';
import { tempDir } from '../../server/test/harness.mjs';

const UNTRUSTED = '✗ 连接失败：服务器证书不受信任（自签名或由私有 CA 签发）；自建服务器请用 QUILLET_CA_FILE 指定签发它的 CA 证书';

// A private CA and server certificates it signs: `dates` are openssl ca's -startdate/-enddate
// (an interval in the past for the expired one), otherwise valid from now for a day.
function makePki(dir) {
  const ssl = (...args) => execFileSync('openssl', args, { cwd: dir, stdio: ['ignore', 'ignore', 'pipe'] });
  ssl('req', '-x509', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:P-256', '-nodes', '-days', '2',
    '-subj', '/CN=Quillet Test Private CA', '-addext', 'basicConstraints=critical,CA:TRUE',
    '-addext', 'keyUsage=critical,keyCertSign,cRLSign', '-keyout', 'ca.key', '-out', 'ca.pem');
  fs.writeFileSync(path.join(dir, 'index.txt'), '');
  fs.writeFileSync(path.join(dir, 'serial'), '1000\n');
  fs.writeFileSync(path.join(dir, 'ca.cnf'), [
    '[ca]', 'default_ca = own', '[own]', `dir = ${dir}`, 'database = $dir/index.txt', 'new_certs_dir = $dir',
    'serial = $dir/serial', 'default_md = sha256', 'policy = any', 'copy_extensions = copy', 'unique_subject = no',
    'email_in_dn = no', '[any]', 'commonName = supplied', ''].join('\n'));
  return function issue(name, san, dates = ['-days', '1']) {
    ssl('req', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:P-256', '-nodes', '-subj', `/CN=${name}`,
      '-addext', `subjectAltName=${san}`, '-addext', 'extendedKeyUsage=serverAuth', '-keyout', `${name}.key`, '-out', `${name}.csr`);
    ssl('ca', '-batch', '-config', 'ca.cnf', '-cert', 'ca.pem', '-keyfile', 'ca.key', ...dates, '-notext',
      '-in', `${name}.csr`, '-out', `${name}.pem`);
    return ['--tls-cert', path.join(dir, `${name}.pem`), '--tls-key', path.join(dir, `${name}.key`)];
  };
}

// The sync dialog's self-hosted card: the address typed in, "测试连接" pressed → its result line.
async function testConnection(app, base) {
  await app.execute(`openSyncSettingsModal('self_hosted');
    document.getElementById('selfHostTestResult').textContent = '';
    const input = document.getElementById('selfHostBaseInput');
    input.value = arguments[0];
    input.dispatchEvent(new Event('input', { bubbles: true }));
    document.querySelector('#syncPanelServer [data-action="testSelfHostConnection"]').click();
    return true;`, base);
  const text = await waitFor(() => app.execute("return document.getElementById('selfHostTestResult').textContent"),
    { timeout: 30000, message: 'test connection result' });
  await app.execute('closeSyncSettingsModal(); return true');
  return text;
}

test('a sync server on HTTPS under a private CA: the certificate named, QUILLET_CA_FILE honoured by the page', { timeout: 300000 }, async () => {
  const dir = tempDir();
  const issue = makePki(dir);
  const servers = [];
  const apps = [];
  try {
    const good = await startSyncServer({ args: issue('good', 'IP:127.0.0.1') });
    const expired = await startSyncServer({ args: issue('expired', 'IP:127.0.0.1', ['-startdate', '20200101000000Z', '-enddate', '20200201000000Z']) });
    const misnamed = await startSyncServer({ args: issue('misnamed', 'DNS:vault.example.org') });
    servers.push(good, expired, misnamed);
    for (const s of servers) assert.match(s.base, /^https:\/\/127\.0\.0\.1:\d+$/);

    const [plain, withCa] = await Promise.all([launch(), launch({ env: { QUILLET_CA_FILE: path.join(dir, 'ca.pem') } })]);
    apps.push(plain, withCa);
    await Promise.all(apps.map((app) => pageBooted(app)));

    // Without the CA: the certificate is the reason, in the test and in a login alike.
    assert.equal(await testConnection(plain, good.base), UNTRUSTED);
    await assert.rejects(loginInApp(plain, { base: good.base, account: 'nobody', password: 'whatever pass 1' }),
      /无法安全连接同步服务器：服务器证书不受信任/);

    // With it: the page's own requests reach the server; an account is made and used.
    assert.equal(await testConnection(withCa, good.base), '✓ 连接成功：已识别为Tessik零知识同步服务');
    const user = `tls${process.pid}`;
    const registered = await registerInApp(withCa, { base: good.base, email: `${user}@example.org`, username: user, password: 'account pass 1' });
    assert.ok(registered.token);
    const loggedIn = await loginInApp(withCa, { base: good.base, account: user, password: 'account pass 1' });
    assert.ok(loggedIn.token && loggedIn.token !== registered.token);

    // The CA vouches for the issuer only: the dates and the name are still checked, and named.
    const cases = [
      [expired, '✗ 连接失败：服务器证书已过期'],
      [misnamed, '✗ 连接失败：服务器证书与地址不符：证书不是签发给 127.0.0.1 的'],
    ];
    for (const [server, expected] of cases) {
      assert.equal(await testConnection(withCa, server.base), expected, server.base);
      assert.equal(await testConnection(plain, server.base), UNTRUSTED, server.base);
    }
  } finally {
    await Promise.all(apps.map((a) => a.close()));
    await Promise.all(servers.map((s) => s.stop()));
  }
});
