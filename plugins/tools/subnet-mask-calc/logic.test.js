import { test } from 'node:test';
import assert from 'node:assert/strict';
import { subnetInfo, maskToPrefix, splitSubnet, classify, parseIPv6, formatIPv6 } from './logic.js';

test('IPv4 blocks', () => {
  const r = subnetInfo('192.168.1.77/26');
  assert.deepEqual([r.network, r.broadcast, r.mask, r.wildcard, r.firstHost, r.lastHost, r.usable, r.total], ['192.168.1.64', '192.168.1.127', '255.255.255.192', '0.0.0.63', '192.168.1.65', '192.168.1.126', 62n, 64n]);
  assert.equal(subnetInfo('10.0.0.0 255.255.0.0').prefix, 16);
  const p2p = subnetInfo('10.1.1.0/31');
  assert.deepEqual([p2p.usable, p2p.broadcast, p2p.firstHost, p2p.lastHost], [2n, null, '10.1.1.0', '10.1.1.1']);
  assert.equal(subnetInfo('8.8.8.8').usable, 1n);
  assert.equal(subnetInfo('0.0.0.0/0').usable, 4294967294n);
  assert.equal(maskToPrefix('255.255.255.0'), 24);
  assert.throws(() => maskToPrefix('255.0.255.0'), /连续/);
  assert.deepEqual(splitSubnet('10.0.0.0/24', 26).list, ['10.0.0.0/26', '10.0.0.64/26', '10.0.0.128/26', '10.0.0.192/26']);
  for (const [s, re] of [['300.1.1.1/24', /不是有效的 IP/], ['10.0.0.0/33', /0 到 32/], ['', /请输入/], ['1.2.3.4/abc', /无效的前缀/], ['01.2.3.4', /不是有效的 IP/]]) assert.throws(() => subnetInfo(s), re, s);
});

test('IPv6 parsing, text form and blocks', () => {
  for (const [s, out] of [['2001:0db8:0000:0000:0000:ff00:0042:8329', '2001:db8::ff00:42:8329'], ['::1', '::1'], ['::', '::'], ['fe80::1%eth0', 'fe80::1'], ['::ffff:192.0.2.1', '::ffff:c000:201'], ['1:0:0:1:0:0:0:1', '1:0:0:1::1'], ['2001:db8:0:1:1:1:1:1', '2001:db8:0:1:1:1:1:1']]) {
    assert.equal(formatIPv6(parseIPv6(s)), out, s);
  }
  for (const s of ['1::2::3', '12345::', ':::', 'g::1', '1:2:3:4:5:6:7:8:9']) assert.equal(parseIPv6(s), null, s);
  const r = subnetInfo('2001:db8:abcd::/48');
  assert.equal(r.lastAddress, '2001:db8:abcd:ffff:ffff:ffff:ffff:ffff');
  assert.equal(r.total, 2n ** 80n);
});

test('classification', () => {
  for (const [ip, kind] of [['10.2.3.4', 'private'], ['172.31.255.255', 'private'], ['172.32.0.1', 'public'], ['100.64.1.1', 'cgnat'], ['127.0.0.1', 'loopback'], ['169.254.3.3', 'link-local'],
    ['8.8.8.8', 'public'], ['224.0.0.251', 'multicast'], ['203.0.113.9', 'documentation'], ['255.255.255.255', 'broadcast'], ['::1', 'loopback'], ['fd12::1', 'private'],
    ['2400:3200::1', 'public'], ['2001:db8::5', 'documentation'], ['fe80::1', 'link-local'], ['::ffff:10.0.0.1', 'mapped'], ['4000::1', 'reserved']]) {
    assert.equal(classify(ip).kind, kind, ip);
  }
  const c = classify('192.168.1.1');
  assert.equal(c.reverse, '1.1.168.192.in-addr.arpa');
  assert.equal(c.integer, '3232235777');
  assert.equal(classify('::ffff:10.0.0.1').embeddedV4, '10.0.0.1');
  assert.throws(() => classify('abc'), /不是有效的/);
});
