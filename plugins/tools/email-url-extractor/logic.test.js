import { test } from 'node:test';
import assert from 'node:assert/strict';
import { extractAll } from './logic.js';

test('each kind from one messy text', () => {
  const text = `请联系 alice@corp.example.cn, bob.smith+tag@mail.co。官网 https://example.com/a?b=1). 备用 www.test.org。
  手机 138-1234-5678、+86 13912345678，座机 010-88886666；服务器 10.0.0.1 与 256.1.1.1、1.2.3.4.5，
  IPv6 2001:db8::1 和 fe80::1:2:3:4 以及 时间 12:30:45。重复 alice@corp.example.cn`;
  const r = extractAll(text);
  assert.deepEqual(r.email, ['alice@corp.example.cn', 'bob.smith+tag@mail.co']);
  assert.deepEqual(r.url, ['https://example.com/a?b=1', 'www.test.org']);
  assert.deepEqual(r.phone, ['138-1234-5678', '+86 13912345678', '010-88886666']);
  assert.deepEqual(r.ipv4, ['10.0.0.1']);
  assert.deepEqual(r.ipv6, ['2001:db8::1', 'fe80::1:2:3:4']);
  assert.equal(extractAll('a@b.cc a@b.cc', { unique: false }).email.length, 2);
});
