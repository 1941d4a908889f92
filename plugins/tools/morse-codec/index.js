import { definePlugin, converterPanes, button, guarded, textInput, field } from '../../kit/index.js';
import { encodeMorse, decodeMorse, timings } from './logic.js';

definePlugin({
  id: 'morse-codec',
  render(body) {
    const wpm = textInput({ value: '18', type: 'number', min: 5, max: 40, role: 'wpm' });
    let audio = null;
    const play = () => guarded(err, () => {
      const code = io.output.value.trim() && /^[.\-\s/]+$/.test(io.output.value) ? io.output.value : encodeMorse(io.input.value);
      const AC = globalThis.AudioContext || globalThis.webkitAudioContext;
      if (!AC) throw new Error('当前环境不支持播放声音');
      if (audio) audio.close();
      audio = new AC();
      const unit = 1.2 / Math.min(40, Math.max(5, Number(wpm.value) || 18));
      const osc = audio.createOscillator(); const gain = audio.createGain();
      osc.frequency.value = 650; gain.gain.value = 0;
      osc.connect(gain).connect(audio.destination);
      let t = audio.currentTime + 0.05;
      for (const [on, units] of timings(code)) { gain.gain.setValueAtTime(on ? 0.25 : 0, t); t += units * unit; }
      gain.gain.setValueAtTime(0, t);
      osc.start(); osc.stop(t + 0.05);
    });
    const { io, err } = converterPanes(body, {
      inputPlaceholder: 'SOS HELP 或 ... --- ...',
      directions: [['文字 → 电码', encodeMorse, 'encode'], ['电码 → 文字', decodeMorse, 'decode']],
      after: [button('🔊 播放', play, { variant: 'ghost', role: 'play' }),
        button('⏹ 停止', () => { if (audio) { audio.close(); audio = null; } }, { variant: 'ghost', role: 'stop' }), field('速度 (WPM)', wpm)],
    });
  },
});
