import { test } from 'node:test';
import assert from 'node:assert/strict';
import { analysePing, assess } from './logic.js';
import { linuxPing } from './ping-samples.js';

const LINUX = linuxPing([[1, 30.1], [2, 32.1], [4, 31.1]], 4);
const WINDOWS = `正在 Ping 8.8.8.8 具有 32 字节的数据:
来自 8.8.8.8 的回复: 字节=32 时间=45ms TTL=115
来自 8.8.8.8 的回复: 字节=32 时间=47ms TTL=115
8.8.8.8 的 Ping 统计信息:
    数据包: 已发送 = 2，已接收 = 2，丢失 = 0 (0% 丢失)，`;

test('ping outputs of Linux and Chinese Windows', () => {
  const l = analysePing(LINUX);
  assert.deepEqual([l.sent, l.received, l.loss, l.min, l.max], [4, 3, 25, 30.1, 32.1]);
  assert.ok(Math.abs(l.avg - 31.1) < 1e-9);
  assert.ok(Math.abs(l.jitter - 1.5) < 1e-9);
  const w = analysePing(WINDOWS);
  assert.deepEqual([w.sent, w.received, w.loss, w.avg], [2, 2, 0, 46]);
  assert.throws(() => analysePing('hello'), /无法识别/);
  assert.equal(analysePing(''), null);
});

test('assessment', () => {
  const dc = assess({ ip: '45.77.1.2', reverseName: '45.77.1.2.vultrusercontent.com', owner: 'AS20473 The Constant Company (Vultr / Choopa)', ping: LINUX });
  assert.equal(dc.usage, '数据中心 / 云主机');
  assert.equal(dc.grade, '一般');
  assert.ok(dc.findings.some((f) => f.level === 'bad' && f.text.includes('25.0%')));
  const home = assess({ ip: '116.1.2.3', reverseName: 'dynamic-116-1-2-3.pool.example.cn', owner: 'CHINANET Guangxi' });
  assert.match(home.usage, /家庭宽带/);
  const priv = assess({ ip: '10.0.0.5' });
  assert.equal(priv.grade, '较差');
  assert.throws(() => assess({ ip: 'x' }), /不是有效的/);
});
