import { test } from 'node:test';
import assert from 'node:assert/strict';
import { searchStatus, searchHeaders, STATUS } from './logic.js';

test('status and header search', () => {
  assert.deepEqual(searchStatus('429').map((x) => x.phrase), ['Too Many Requests']);
  assert.ok(searchStatus('3xx').every((x) => x.code >= 300 && x.code < 400));
  assert.ok(searchStatus('重定向').length >= 5);
  assert.throws(() => searchStatus('999'), /100–599/);
  assert.deepEqual(searchHeaders('hsts').map((x) => x.name), ['Strict-Transport-Security']);
  assert.equal(new Set(STATUS.map((x) => x.code)).size, STATUS.length);
});
