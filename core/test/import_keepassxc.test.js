import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { importForeign, planImport } from '../src/index.js';

const hasCli = spawnSync('keepassxc-cli', ['--version']).status === 0;
const xmlEscape = (s) => s.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');

const entries = [
  { group: 'Email', title: 'Mail "Main"', user: 'me@example.com', pass: 'p,w"1 x', url: 'https://mail.example.com', notes: 'line1\nline2', otp: 'otpauth://totp/Mail:me?secret=JBSWY3DPEHPK3PXP&period=30&digits=6&issuer=Mail' },
  { group: 'Servers', title: '', user: 'root', pass: 'Srv-Pass-1', url: 'https://console.example.org', notes: '', otp: '' },
  { group: 'Servers', title: '数据库', user: 'dba', pass: '密码-2', url: '', notes: '只读', otp: 'otpauth://totp/db:dba?secret=gezdgnbvgy3tqojq&issuer=db' },
];

function keepassXml() {
  let n = 0;
  const uuid = () => Buffer.from(String(++n).padStart(16, '0')).toString('base64');
  const str = (k, v) => `<String><Key>${k}</Key><Value>${xmlEscape(v)}</Value></String>`;
  const groups = [...new Set(entries.map((e) => e.group))].map((g) => `<Group><UUID>${uuid()}</UUID><Name>${g}</Name>${
    entries.filter((e) => e.group === g).map((e) => `<Entry><UUID>${uuid()}</UUID>${str('Title', e.title)}${str('UserName', e.user)}${
      str('Password', e.pass)}${str('URL', e.url)}${str('Notes', e.notes)}${e.otp ? str('otp', e.otp) : ''}</Entry>`).join('')}</Group>`).join('');
  return `<?xml version="1.0" encoding="utf-8"?><KeePassFile><Meta><Generator>t</Generator></Meta><Root><Group><UUID>${uuid()}</UUID><Name>Root</Name>${groups}</Group></Root></KeePassFile>`;
}

test('a KeePassXC database exported as CSV by keepassxc-cli imports intact', { skip: !hasCli && 'keepassxc-cli not installed' }, () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'kpx-'));
  try {
    fs.writeFileSync(path.join(dir, 'in.xml'), keepassXml());
    const db = path.join(dir, 'db.kdbx');
    execFileSync('keepassxc-cli', ['import', '-q', '-p', path.join(dir, 'in.xml'), db], { input: 'Db-Pass-123\nDb-Pass-123\n', env: { ...process.env, HOME: dir }, stdio: 'pipe' });
    const csv = execFileSync('keepassxc-cli', ['export', '-q', '--format', 'csv', db], { input: 'Db-Pass-123\n', env: { ...process.env, HOME: dir }, stdio: 'pipe' }).toString('utf8');
    const r = importForeign(csv, 'export.csv');
    assert.equal(r.error, undefined);
    assert.equal(r.source, 'keepass');
    assert.equal(r.sourceLabel, 'KeePass / KeePassXC');
    assert.deepEqual(r.items.map((i) => [i.title, i.username, i.password, i.url, i.notes, i.totpKey, i.importedFolder]), [
      ['Mail "Main"', 'me@example.com', 'p,w"1 x', 'https://mail.example.com', 'line1\nline2', 'JBSWY3DPEHPK3PXP', 'Root/Email'],
      ['Example', 'root', 'Srv-Pass-1', 'https://console.example.org', '', '', 'Root/Servers'],
      ['数据库', 'dba', '密码-2', '', '只读', 'GEZDGNBVGY3TQOJQ', 'Root/Servers'],
    ]);
    const plan = planImport(r.items, importForeign(csv).items);
    assert.equal(plan.add.length, 0);
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});
