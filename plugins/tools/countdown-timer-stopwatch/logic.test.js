import { test } from 'node:test';
import assert from 'node:assert/strict';
import { formatMs, Stopwatch, Countdown, pomodoroPhase, parseDuration } from './logic.js';

test('stopwatch with pauses and laps', () => {
  const w = new Stopwatch();
  w.start(1000);
  assert.equal(w.elapsed(2500), 1500);
  w.pause(3000);
  assert.equal(w.elapsed(9000), 2000, 'paused time does not count');
  w.start(10000);
  assert.deepEqual(w.lap(10500), { n: 1, split: 2500, total: 2500 });
  assert.deepEqual(w.lap(11000), { n: 2, split: 500, total: 3000 });
  w.reset();
  assert.equal(w.elapsed(99999), 0);
});

test('countdown, pomodoro and formats', () => {
  const c = new Countdown(60000);
  c.start(0);
  assert.equal(c.remaining(15000), 45000);
  c.pause(15000);
  c.start(100000);
  assert.equal(c.remaining(130000), 15000);
  assert.equal(c.done(200000), true);
  assert.throws(() => new Countdown(0), /倒计时长度/);
  assert.deepEqual([0, 1, 2, 7].map((i) => pomodoroPhase(i).kind), ['work', 'short', 'work', 'long']);
  assert.equal(formatMs(3723045), '01:02:03.045');
  assert.equal(formatMs(65000, { millis: false }), '01:05');
  assert.equal(parseDuration('0', '25', ''), 1500000);
  assert.throws(() => parseDuration('0', '61', '0'), /59/);
  assert.throws(() => parseDuration('-1', '0', '0'), /非负整数/);
});
