import { test } from 'node:test';
import assert from 'node:assert/strict';
import { lookup, PORTS } from './logic.js';

test('look-ups by number and name', () => {
  assert.deepEqual(lookup('3306').rows.map((r) => r.service), ['MySQL']);
  assert.match(lookup('50000').note, /动态/);
  assert.match(lookup('12345').note, /没有它/);
  assert.ok(lookup('数据库').rows.length >= 5);
  assert.deepEqual(lookup('wireguard').rows.map((r) => r.port), [51820]);
  assert.equal(lookup('').rows.length, PORTS.length);
  assert.throws(() => lookup('70000'), /0–65535/);
  assert.equal(new Set(PORTS.map((p) => p.port)).size, PORTS.length, 'each port once');
});
