import { test } from 'node:test';
import assert from 'node:assert/strict';
import { inspectUrl, buildUrl, stripTracking } from './logic.js';

test('parts and decoded parameters', () => {
  const r = inspectUrl('https://user:pw@example.com:8443/a/%E4%B8%AD/b?q=%E4%BD%A0%E5%A5%BD&x=1&x=2&empty=#top');
  assert.equal(r.hostname, 'example.com');
  assert.equal(r.port, '8443');
  assert.equal(r.password, '******', 'a password in the address is never shown');
  assert.deepEqual(r.pathSegments, ['a', '中', 'b']);
  assert.deepEqual(r.params, [{ key: 'q', value: '你好' }, { key: 'x', value: '1' }, { key: 'x', value: '2' }, { key: 'empty', value: '' }]);
  assert.equal(inspectUrl('http://a.com').port, '80');
  assert.equal(inspectUrl('example.org/p?a=1').hostname, 'example.org', 'scheme-less input');
  assert.deepEqual(inspectUrl('https://a.com/#/x?y=1&z=2').hashParams.length, 2);
});

test('bad input', () => {
  for (const s of ['', '   ', 'not a url', 'http://']) assert.ok(inspectUrl(s).error, s);
});

test('build and strip tracking', () => {
  assert.equal(buildUrl('https://a.com/p?old=1#h', [{ key: 'k', value: 'a b&c' }, { key: '', value: 'skip' }]), 'https://a.com/p?k=a+b%26c#h');
  assert.equal(stripTracking('https://a.com/?id=3&utm_source=x&fbclid=y&spm=1'), 'https://a.com/?id=3');
});
