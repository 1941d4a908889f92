import { definePlugin, h, textInput, button, errorLine, guarded, row, table, setChildren, copyButton, field } from '../../kit/index.js';
import { parseColor, formats, contrast } from './logic.js';

definePlugin({
  id: 'color-converter-calc',
  render(body) {
    const input = textInput({ placeholder: '#2563eb、rgb(37, 99, 235) 或 hsl(221, 83%, 53%)', mono: true, role: 'input', value: '#2563eb' });
    const picker = h('input', { type: 'color', value: '#2563eb', class: 'ql-tk-input', style: { width: '52px', padding: '2px' } });
    const swatch = h('span', { class: 'ql-tk-swatch' });
    const result = h('div', { role: 'result' });
    const err = errorLine();
    const run = () => guarded(err, () => {
      const c = parseColor(input.value);
      const f = formats(c);
      picker.value = f.hex.slice(0, 7);
      swatch.style.background = f.rgb;
      const white = contrast(c, { r: 255, g: 255, b: 255 });
      const black = contrast(c, { r: 0, g: 0, b: 0 });
      const grade = (v) => (v >= 7 ? 'AAA' : v >= 4.5 ? 'AA' : v >= 3 ? 'AA 大字' : '不达标');
      setChildren(result, table(['格式', '值', ''], [
        ['HEX', h('span', { class: 'ql-tk-mono', role: 'hex', text: f.hex }), copyButton(f.hex)],
        ['RGB', h('span', { class: 'ql-tk-mono', role: 'rgb', text: f.rgb }), copyButton(f.rgb)],
        ['HSL', h('span', { class: 'ql-tk-mono', role: 'hsl', text: f.hsl }), copyButton(f.hsl)],
        ['与白色对比度', h('span', { role: 'contrast-white', text: `${white}:1（${grade(white)}）` }), ''],
        ['与黑色对比度', h('span', { role: 'contrast-black', text: `${black}:1（${grade(black)}）` }), ''],
      ]));
    });
    picker.addEventListener('input', () => { input.value = picker.value; run(); });
    input.addEventListener('keydown', (e) => { if (e.key === 'Enter') run(); });
    body.append(row(field('颜色', input), picker, button('转换', run, { role: 'convert' })), swatch, err.el, result);
    run();
  },
});
