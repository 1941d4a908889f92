import { test } from 'node:test';
import assert from 'node:assert/strict';
import { PATTERNS, extractWith, validCnId, searchPatterns } from './logic.js';

test('every pattern compiles', () => {
  for (const p of PATTERNS) assert.doesNotThrow(() => new RegExp(p.source, p.flags), p.id);
});

test('extraction per pattern', () => {
  const text = '联系 bob@example.com 或 13812345678，IP 192.168.1.1 和 999.1.1.1，日期 2024-02-30 与 2024-13-01，'
    + '证件 11010519491231002X 与 110105194912310021，车牌 京A12345，色 #fff #12345g，网址 https://a.cn/x?y=1。';
  const cases = {
    email: ['bob@example.com'], 'cn-mobile': ['13812345678'], ipv4: ['192.168.1.1'],
    date: ['2024-02-30'], 'cn-id': ['11010519491231002X'], plate: ['京A12345'], 'hex-color': ['#fff'],
    url: ['https://a.cn/x?y=1'],
  };
  for (const [id, want] of Object.entries(cases)) assert.deepEqual(extractWith(id, text), want, id);
  assert.deepEqual(extractWith('number', '1 1 2', { unique: false }), ['1', '1', '2']);
  assert.equal(validCnId('11010519491231002x'), true);
  assert.equal(searchPatterns('手机').length, 1);
  assert.equal(searchPatterns('').length, PATTERNS.length);
});
