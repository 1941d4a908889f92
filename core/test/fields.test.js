import { test } from 'node:test';
import assert from 'node:assert/strict';
import { primaryPassword, primaryUserName, primaryAddress, isSecretFieldName } from '../src/fields.js';

// One choice for every place that names an item's password, user name and address. The cases are
// the ones where quick copy, the CSV export and share links used to pick different fields.
test('the password, user name and address of an item', () => {
  const cases = [
    // [what, item, password, user name, address]
    ['a login', { fields: { url: 'https://mail.example', username: 'ann', password: 'pw' } }, 'pw', 'ann', 'https://mail.example'],
    ['an API key with its secret: the secret, the key names the account',
      { fields: { endpoint: 'https://api.example', api_key: 'key-1', api_secret: 'sec-1' } }, 'sec-1', '', 'https://api.example'],
    ['an API key alone is the secret', { fields: { api_key: 'key-1', user: 'svc' } }, 'key-1', 'svc', ''],
    ['a router: admin user, host before a web address', { fields: { host: '10.0.0.1', admin_url: 'http://10.0.0.1/admin', admin_user: 'root', wifi_password: 'w' } },
      'w', 'root', '10.0.0.1'],
    ['a server with a key only', { fields: { host: 'db.example', user: 'root', password: '', private_key: 'KEY' } }, 'KEY', 'root', 'db.example'],
    ['a database by connection string', { fields: { host: 'db', conn_str: 'postgres://u:p@db/x' } }, 'postgres://u:p@db/x', '', 'db'],
    ['a mail account', { fields: { email: 'ann@example.com', password: 'pw' } }, 'pw', 'ann@example.com', ''],
    ['blank values are skipped, values are kept as stored', { fields: { password: '  ', passphrase: ' two words ', username: '', user: 'u' } }, ' two words ', 'u', ''],
    ['flat values of older records win', { password: 'flat', username: 'flat-user', url: 'https://flat', fields: { password: 'typed', username: 'typed' } },
      'flat', 'flat-user', 'https://flat'],
    ['numbers count, other types do not', { fields: { pin: 1234, username: { x: 1 }, url: ['https://x'] } }, '1234', '', ''],
    ['no fields', { title: 'x' }, '', '', ''],
    ['not an item', null, '', '', ''],
  ];
  for (const [what, item, password, user, address] of cases) {
    assert.deepEqual([primaryPassword(item), primaryUserName(item), primaryAddress(item)], [password, user, address], what);
  }
});

test('which fields are secrets', () => {
  for (const key of ['password', 'api_secret', 'wifi_password', 'private_key', 'mnemonic', 'cvv', 'pin', 'passphrase', 'admin_password', 'conn_str']) {
    assert.equal(isSecretFieldName(key, {}), true, key);
  }
  for (const key of ['username', 'url', 'host', 'ssid', 'notes', 'card_number', 'toString', '__proto__']) assert.equal(isSecretFieldName(key, {}), false, key);
  assert.equal(isSecretFieldName('api_key', {}), true);
  assert.equal(isSecretFieldName('api_key', { api_secret: 's' }), false);
  assert.equal(isSecretFieldName('api_key', { api_secret: ' ' }), true);
  assert.equal(isSecretFieldName('api_key'), true);
});
