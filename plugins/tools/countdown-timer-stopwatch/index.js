import { definePlugin, h, textInput, field, button, row, errorLine, guarded, section, setChildren, table, notify } from '../../kit/index.js';
import { formatMs, Stopwatch, Countdown, pomodoroPhase, parseDuration } from './logic.js';

const now = () => performance.now();
const big = (role) => h('div', { role, class: 'ql-tk-mono', style: { fontSize: '40px', fontWeight: '700', textAlign: 'center', letterSpacing: '1px' } });

definePlugin({
  id: 'countdown-timer-stopwatch',
  render(body) {
    const err = errorLine();
    // Stopwatch
    const sw = new Stopwatch();
    const swShow = big('stopwatch');
    const laps = h('div', { role: 'laps' });
    const swToggle = button('开始', null, { role: 'sw-toggle' });
    // Countdown / pomodoro
    const hh = textInput({ value: '0', role: 'cd-h', mono: true });
    const mm = textInput({ value: '25', role: 'cd-m', mono: true });
    const ss = textInput({ value: '0', role: 'cd-s', mono: true });
    let cd = new Countdown(25 * 60000);
    let phase = null; // pomodoro phase index, null for a plain countdown
    const cdShow = big('countdown');
    const cdState = h('div', { role: 'cd-state', class: 'ql-tk-muted', style: { textAlign: 'center' } });
    const cdToggle = button('开始', null, { role: 'cd-toggle' });
    let ticker = null;
    const draw = () => {
      const t = now();
      swShow.textContent = formatMs(sw.elapsed(t));
      cdShow.textContent = formatMs(cd.remaining(t), { millis: false });
      swToggle.textContent = sw.running ? '暂停' : sw.elapsed(t) > 0 ? '继续' : '开始';
      cdToggle.textContent = cd.running ? '暂停' : '开始';
      if (cd.running && cd.done(t)) {
        cd.pause(t);
        if (phase !== null) {
          const p = pomodoroPhase(phase);
          phase += 1;
          const next = pomodoroPhase(phase);
          cd = new Countdown(next.minutes * 60000);
          cdState.textContent = `第 ${p.round} 轮${p.label}结束，下一步：${next.label} ${next.minutes} 分钟（点击开始）`;
        } else {
          cdState.textContent = '⏰ 时间到！';
        }
        notify(cdState.textContent);
        cdShow.textContent = formatMs(cd.remaining(t), { millis: false });
        cdToggle.textContent = '开始';
      }
      if (!sw.running && !cd.running && ticker) { clearInterval(ticker); ticker = null; }
    };
    const tick = () => { if (!ticker) ticker = setInterval(draw, 47); draw(); };
    swToggle.addEventListener('click', () => { const t = now(); if (sw.running) sw.pause(t); else sw.start(t); tick(); });
    const drawLaps = () => setChildren(laps, sw.laps.length ? table(['分段', '本段用时', '累计'], [...sw.laps].reverse().map((l) => [`#${l.n}`, formatMs(l.split), formatMs(l.total)])) : null);
    const lapBtn = button('计次', () => { if (!sw.running) return; sw.lap(now()); drawLaps(); }, { variant: 'ghost', role: 'sw-lap' });
    const swReset = button('重置', () => { sw.reset(); drawLaps(); draw(); }, { variant: 'ghost', role: 'sw-reset' });
    cdToggle.addEventListener('click', () => guarded(err, () => {
      const t = now();
      if (cd.running) { cd.pause(t); draw(); return; }
      if (phase === null && cd.left === cd.duration) cd = new Countdown(parseDuration(hh.value, mm.value, ss.value));
      if (phase !== null) cdState.textContent = `第 ${pomodoroPhase(phase).round} 轮 · ${pomodoroPhase(phase).label}中`;
      else cdState.textContent = '倒计时中';
      cd.start(t);
      tick();
    }));
    const cdReset = button('重置', () => guarded(err, () => { phase = null; cd = new Countdown(parseDuration(hh.value, mm.value, ss.value)); cdState.textContent = ''; draw(); }), { variant: 'ghost', role: 'cd-reset' });
    const pomo = button('🍅 番茄钟 (25/5/15)', () => { phase = 0; cd = new Countdown(25 * 60000); cdState.textContent = '番茄钟就绪：专注 25 分钟，点击开始'; draw(); }, { variant: 'ghost', role: 'pomodoro' });
    for (const el of [hh, mm, ss]) { el.style.width = '5em'; el.addEventListener('input', () => { if (!cd.running && phase === null) guarded(err, () => { cd = new Countdown(parseDuration(hh.value, mm.value, ss.value)); draw(); }); }); }
    body.append(err.el,
      section('倒计时 / 番茄钟', row(field('时', hh), field('分', mm), field('秒', ss)), cdShow, cdState, row(cdToggle, cdReset, pomo)),
      section('秒表（毫秒）', swShow, row(swToggle, lapBtn, swReset), laps));
    draw();
  },
});
