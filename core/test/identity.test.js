import { test } from 'node:test';
import assert from 'node:assert/strict';
import { classifyIdentityValue, extractIdentitiesFromItem, absorbIdentities, absorbAuthIdentity } from '../src/identity.js';

const TYPE = { emails: 'email', phones: 'phone', usernames: 'username' };

test('classifying single values', () => {
  const cases = [
    [' Alice.B+x@Mail.Example.CN ', 'emails', 'Alice.B+x@Mail.Example.CN'],
    ['+86 138 0013 8000', 'phones', '13800138000'],
    ['86-139-1234-5678', 'phones', '13912345678'],
    ['(+44) 20-7946-0958', 'phones', '+442079460958'],
    ['+1 (415) 555-2671', 'phones', '+14155552671'],
    ['(010) 1234-5678', null],
    ['6222020200112233445', null], // 19-digit card
    ['6222020200112233', null], // 16-digit card
    ['12345678901234', 'usernames', '12345678901234'], // 14 digits is an account number
    ['https://example.com/login', null],
    ['HTTP://x.io', null],
    ['ftp://files', null],
    ['192.168.1.10:8080', null],
    ['10.0.0.1', null],
    ['a', null],
    ['ab', 'usernames', 'ab'],
    ['x'.repeat(64), 'usernames', 'x'.repeat(64)],
    ['x'.repeat(65), null],
    ['root admin', null],
    ['  ', null],
    [null, null],
  ];
  for (const [input, category, value] of cases) {
    const r = classifyIdentityValue(input);
    if (category === null) assert.equal(r, null, String(input));
    else assert.deepEqual(r, { category, type: TYPE[category], value }, String(input));
  }
});

test('candidates of an item: flat user name then fields, once per category, labels', () => {
  const item = { title: '  一个非常非常长的标题超过十二个字  ', username: 'Boss@Corp.com', fields: { email: 'boss@corp.com', phone: '13800138000', mobile: '+86 13800138000', user: 'boss', licensed_to: 'https://x', other: 'ignored' } };
  const got = extractIdentitiesFromItem(item, '');
  assert.deepEqual(got.map((e) => [e.category, e.value]), [['emails', 'Boss@Corp.com'], ['phones', '13800138000'], ['usernames', 'boss']]);
  assert.equal(got[0].label, '一个非常非常长的标题超过');
  assert.equal(extractIdentitiesFromItem(item, ' 公司 ')[0].label, '公司');
  for (const bad of [null, [], { username: 'a@b.co', isDeleted: true }, { id: 'x', tombstone: true, username: 'a@b.co' }]) assert.deepEqual(extractIdentitiesFromItem(bad, 'L'), []);
});

test('absorbing items: case-insensitive duplicates fill empty labels, new entries and defaults', () => {
  const current = {
    emails: [{ id: 'e1', value: 'Boss@Corp.com', label: '', isDefault: false, extra: 1 }],
    phones: [],
    usernames: [{ id: 'u1', value: 'keep', label: 'old', isDefault: true }],
  };
  const items = [
    { vault: 'work', username: 'boss@CORP.com' },
    { vault: 'home', username: 'kid', fields: { phone: '13900001111' } },
    { vault: 'home', username: 'KEEP' },
    { vault: 'gone', username: 'trash@x.io', isDeleted: true },
  ];
  const { presets, addedCount } = absorbIdentities(current, items, (it) => ({ work: '公司', home: '家人' })[it.vault]);
  assert.equal(addedCount, 2);
  assert.deepEqual(presets.emails, [{ id: 'e1', value: 'Boss@Corp.com', label: '公司', isDefault: true, extra: 1 }]);
  assert.equal(presets.phones.length, 1);
  assert.match(presets.phones[0].id, /^id_ph_/);
  assert.deepEqual([presets.phones[0].value, presets.phones[0].label, presets.phones[0].isDefault], ['13900001111', '家人', true]);
  assert.deepEqual(presets.usernames.map((e) => [e.value, e.label, e.isDefault]), [['keep', 'old', true], ['kid', '家人', false]]);
  assert.match(presets.usernames[1].id, /^id_un_/);
  // The input is not changed.
  assert.equal(current.emails[0].label, '');
  assert.equal(current.usernames.length, 1);

  const single = absorbIdentities({}, { username: 'solo@x.io', title: 'T' }, '固定');
  assert.deepEqual([single.addedCount, single.presets.emails[0].label, single.presets.emails[0].isDefault], [1, '固定', true]);
  assert.match(single.presets.emails[0].id, /^id_em_/);
});

test('absorbing the account identity', () => {
  const r = absorbAuthIdentity({ emails: [], phones: [], usernames: [] }, { email: ' me@x.io ', mobile: '13800138000', account: 'me', username: 'ME', canonicalUsername: '' });
  assert.equal(r.addedCount, 3);
  assert.deepEqual([r.presets.emails[0].label, r.presets.phones[0].value, r.presets.usernames.length], ['云端通行证', '13800138000', 1]);
  const t = absorbAuthIdentity(r.presets, 'other@x.io', '  ');
  assert.deepEqual([t.addedCount, t.presets.emails[1].label, t.presets.emails[1].isDefault], [1, '云端通行证', false]);
  assert.equal(absorbAuthIdentity({}, 'me2@x.io', '主账号').presets.emails[0].label, '主账号');
});
