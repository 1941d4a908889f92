import { definePlugin, ioPanes, button, errorLine, guarded, textInput, field, h, table, setChildren, section } from '../../kit/index.js';
import { shift, rot13, rot47, bruteForce } from './logic.js';

definePlugin({
  id: 'caesar-rot13-cipher',
  render(body) {
    const io = ioPanes({ inputPlaceholder: 'Hello, World!' });
    const n = textInput({ value: '3', type: 'number', min: -25, max: 25, role: 'shift' });
    const all = h('div', { role: 'brute' });
    const err = errorLine();
    const num = () => { const v = Number(n.value); if (!Number.isInteger(v)) throw new Error('移位必须是整数'); return v; };
    const set = (fn) => () => guarded(err, () => { io.output.value = fn(io.input.value); });
    io.actions.append(
      field('移位', n), button('加密', set((t) => shift(t, num())), { role: 'encrypt' }), button('解密', set((t) => shift(t, -num())), { variant: 'ghost', role: 'decrypt' }),
      button('ROT13', set(rot13), { variant: 'ghost', role: 'rot13' }), button('ROT47', set(rot47), { variant: 'ghost', role: 'rot47' }),
      button('穷举 25 种', () => guarded(err, () => {
        if (!/[A-Za-z]/.test(io.input.value)) throw new Error('输入中没有英文字母，无法穷举');
        setChildren(all, section('全部移位（按英文字母频率排序，最可能的在前）', table(['移位', '结果'], bruteForce(io.input.value).map((r) => [String(r.shift), r.text]), { role: 'brute-table' })));
      }), { variant: 'ghost', role: 'brute-force' }));
    body.append(io.el, err.el, all);
  },
});
