import { definePlugin, h, textArea, field, button, row, errorLine, guarded, section, setChildren, textInput } from '../../kit/index.js';
import { randomIndex, parseOptions, drawWinners, makeTeams } from './logic.js';

const COLORS = ['#6366f1', '#f59e0b', '#10b981', '#ef4444', '#3b82f6', '#ec4899', '#14b8a6', '#8b5cf6', '#f97316', '#84cc16'];

function drawWheel(canvas, items) {
  const ctx = canvas.getContext('2d');
  const size = canvas.width;
  const r = size / 2;
  ctx.clearRect(0, 0, size, size);
  const n = Math.max(items.length, 1);
  items.forEach((label, i) => {
    const a0 = (i / n) * Math.PI * 2 - Math.PI / 2;
    const a1 = ((i + 1) / n) * Math.PI * 2 - Math.PI / 2;
    ctx.beginPath(); ctx.moveTo(r, r); ctx.arc(r, r, r - 2, a0, a1); ctx.closePath();
    ctx.fillStyle = COLORS[i % COLORS.length]; ctx.fill();
    ctx.save(); ctx.translate(r, r); ctx.rotate((a0 + a1) / 2); ctx.fillStyle = '#fff'; ctx.font = '14px sans-serif'; ctx.textAlign = 'right';
    ctx.fillText(label.length > 8 ? `${label.slice(0, 8)}…` : label, r - 12, 5); ctx.restore();
  });
}

definePlugin({
  id: 'decision-maker-spinner',
  render(body) {
    const options = textArea({ value: '火锅\n烧烤\n面条\n寿司\n披萨\n轻食', rows: 6, role: 'options', mono: false });
    const err = errorLine();
    const canvas = h('canvas', { width: 260, height: 260, role: 'wheel', style: { transition: 'transform 1.8s cubic-bezier(.17,.67,.21,1)', maxWidth: '100%' } });
    const result = h('div', { role: 'result', style: { fontSize: '20px', fontWeight: '700', textAlign: 'center', minHeight: '1.5em' } });
    let turn = 0;
    const redraw = () => { try { drawWheel(canvas, parseOptions(options.value)); } catch { /* shown on spin */ } };
    const spin = () => guarded(err, () => {
      const items = parseOptions(options.value);
      if (items.length < 2) throw new Error('请至少填写两个选项');
      const i = randomIndex(items.length);
      // Rotate so that the chosen slice's middle stops under the pointer at the top.
      turn += 5 * 360 + (360 - ((i + 0.5) / items.length) * 360) - (turn % 360);
      canvas.style.transform = `rotate(${turn}deg)`;
      result.textContent = `🎯 ${items[i]}`;
    });
    const count = textInput({ value: '1', role: 'count', mono: true });
    const teams = textInput({ value: '2', role: 'teams', mono: true });
    const draw = h('div', { role: 'draw' });
    options.addEventListener('input', redraw);
    body.append(panesLike(field('选项 / 名单（每行一个）', options),
      h('div', { style: { display: 'flex', flexDirection: 'column', alignItems: 'center', gap: '8px' } }, h('div', { text: '▼', style: { fontSize: '20px', lineHeight: '1' } }), canvas, result)),
    row(button('🎡 转动转盘', spin, { role: 'spin' })), err.el,
    section('抽签 / 分组', row(field('抽取人数', count), button('抽取', () => guarded(err, () => {
      setChildren(draw, h('div', { role: 'winners', text: drawWinners(parseOptions(options.value), Number(count.value.trim())).join('、') }));
    }), { variant: 'ghost', role: 'draw-winners' }), field('分成几组', teams), button('随机分组', () => guarded(err, () => {
      setChildren(draw, makeTeams(parseOptions(options.value), Number(teams.value.trim())).map((g, i) => h('div', { dataset: { team: String(i + 1) }, text: `第 ${i + 1} 组：${g.join('、')}` })));
    }), { variant: 'ghost', role: 'make-teams' })), draw));
    redraw();
  },
});

function panesLike(...children) { return h('div', { class: 'ql-tk-panes' }, children); }
