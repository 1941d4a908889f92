import { test } from 'node:test';
import assert from 'node:assert/strict';
import { splitWords, convertCase, convertLines, allCases } from './logic.js';

test('word splitting across styles', () => {
  for (const [input, words] of [
    ['userIDToken', ['user', 'ID', 'Token']],
    ['XMLDocumentParser', ['XML', 'Document', 'Parser']],
    ['get_user-name.v2', ['get', 'user', 'name', 'v', '2']],
    ['  Hello   World  ', ['Hello', 'World']],
    ['html5Parser', ['html', '5', 'Parser']],
    ['', []],
  ]) assert.deepEqual(splitWords(input), words, input);
});

test('every style from one input', () => {
  const want = {
    camel: 'userAccountId', pascal: 'UserAccountId', snake: 'user_account_id', constant: 'USER_ACCOUNT_ID',
    kebab: 'user-account-id', train: 'User-Account-Id', dot: 'user.account.id', path: 'user/account/id',
    title: 'User Account Id', sentence: 'User account id', lower: 'user account id', upper: 'USER ACCOUNT ID',
  };
  const got = Object.fromEntries(allCases('user_account_id').map((c) => [c.id, c.value]));
  assert.deepEqual(got, want);
  assert.equal(allCases('x').length, 12);
  assert.equal(convertCase('UserAccountId', 'snake'), 'user_account_id');
  assert.equal(convertLines('first_name\n\nlastName', 'kebab'), 'first-name\n\nlast-name');
  assert.throws(() => convertCase('a', 'nope'), /未知命名风格/);
});
