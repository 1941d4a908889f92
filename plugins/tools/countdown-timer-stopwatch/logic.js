// Timer state as plain data driven by a clock reading (ms), so the display never drifts with
// timer callbacks and the logic is testable without waiting.
export function formatMs(ms, { millis = true } = {}) {
  const t = Math.max(0, Math.floor(ms));
  const h = Math.floor(t / 3600000);
  const m = Math.floor((t % 3600000) / 60000);
  const s = Math.floor((t % 60000) / 1000);
  const base = `${h > 0 ? `${String(h).padStart(2, '0')}:` : ''}${String(m).padStart(2, '0')}:${String(s).padStart(2, '0')}`;
  return millis ? `${base}.${String(t % 1000).padStart(3, '0')}` : base;
}

export class Stopwatch {
  constructor() { this.reset(); }
  reset() { this.startedAt = null; this.accumulated = 0; this.laps = []; }
  get running() { return this.startedAt !== null; }
  elapsed(now) { return this.accumulated + (this.running ? now - this.startedAt : 0); }
  start(now) { if (!this.running) this.startedAt = now; }
  pause(now) { if (this.running) { this.accumulated += now - this.startedAt; this.startedAt = null; } }
  lap(now) {
    const total = this.elapsed(now);
    const prev = this.laps.length ? this.laps[this.laps.length - 1].total : 0;
    this.laps.push({ n: this.laps.length + 1, split: total - prev, total });
    return this.laps[this.laps.length - 1];
  }
}

export class Countdown {
  constructor(durationMs) { this.set(durationMs); }
  set(durationMs) {
    if (!Number.isFinite(durationMs) || durationMs <= 0 || durationMs > 100 * 3600000) throw new Error('倒计时长度需在 1 秒到 100 小时之间');
    this.duration = durationMs; this.left = durationMs; this.endsAt = null;
  }
  get running() { return this.endsAt !== null; }
  remaining(now) { return Math.max(0, this.running ? this.endsAt - now : this.left); }
  done(now) { return this.remaining(now) === 0; }
  start(now) { if (!this.running && this.left > 0) this.endsAt = now + this.left; }
  pause(now) { if (this.running) { this.left = this.remaining(now); this.endsAt = null; } }
  reset() { this.left = this.duration; this.endsAt = null; }
}

// Pomodoro: work, short break, and a long break after every fourth work period.
export function pomodoroPhase(index, { work = 25, short = 5, long = 15, every = 4 } = {}) {
  if (index % 2 === 0) return { kind: 'work', label: '专注', minutes: work, round: index / 2 + 1 };
  const round = (index + 1) / 2;
  return round % every === 0 ? { kind: 'long', label: '长休息', minutes: long, round } : { kind: 'short', label: '短休息', minutes: short, round };
}

export function parseDuration(h, m, s) {
  const vals = [h, m, s].map((v) => (String(v ?? '').trim() === '' ? 0 : Number(v)));
  if (vals.some((v) => !Number.isInteger(v) || v < 0)) throw new Error('时、分、秒需为非负整数');
  if (vals[1] > 59 || vals[2] > 59) throw new Error('分和秒不能超过 59');
  return ((vals[0] * 60 + vals[1]) * 60 + vals[2]) * 1000;
}
