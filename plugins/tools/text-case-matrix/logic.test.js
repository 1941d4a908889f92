import { test } from 'node:test';
import assert from 'node:assert/strict';
import { caseMatrix, matrixColumn } from './logic.js';

test('one row per line, twelve columns', () => {
  const m = caseMatrix('getUserName\n\n  ORDER_ID  \n');
  assert.equal(m.styles.length, 12);
  assert.deepEqual(m.rows.map((r) => r.source), ['getUserName', 'ORDER_ID']);
  assert.equal(matrixColumn(m, 'constant'), 'GET_USER_NAME\nORDER_ID');
  assert.equal(matrixColumn(m, 'camel'), 'getUserName\norderId');
  assert.equal(matrixColumn(m, 'path'), 'get/user/name\norder/id');
});
