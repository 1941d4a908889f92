import { definePlugin, h, textInput, button, errorLine, guarded, row, field, section, table, setChildren, copyButton, select } from '../../kit/index.js';
import { parseInBase, toBase, bitOp } from './logic.js';

const SHOW = [[2, '二进制'], [8, '八进制'], [10, '十进制'], [16, '十六进制'], [36, '三十六进制']];

definePlugin({
  id: 'radix-converter',
  render(body) {
    const value = textInput({ placeholder: 'ff', mono: true, role: 'value' });
    const base = textInput({ value: '16', type: 'number', min: 2, max: 36, role: 'base' });
    const target = textInput({ value: '7', type: 'number', min: 2, max: 36, role: 'target' });
    const result = h('div', { role: 'result' });
    const a = textInput({ placeholder: '十进制 A', mono: true, role: 'a' });
    const b = textInput({ placeholder: '十进制 B / 位移位数', mono: true, role: 'b' });
    const op = select([['and', 'A & B'], ['or', 'A | B'], ['xor', 'A ^ B'], ['not', '~A'], ['shl', 'A << B'], ['shr', 'A >>> B']], { role: 'op' });
    const width = select([['32', '32 位'], ['64', '64 位'], ['8', '8 位'], ['16', '16 位']], { role: 'width' });
    const bitResult = h('div', { role: 'bit-result' });
    const err = errorLine();
    const convert = () => guarded(err, () => {
      const v = parseInBase(value.value, base.value);
      const t = Number(target.value);
      const rows = [...SHOW, ...(SHOW.some(([x]) => x === t) ? [] : [[t, `${t} 进制`]])];
      setChildren(result, table(['进制', '结果', ''], rows.map(([r, label]) => {
        const s = toBase(v, parseInBase(String(r), 10)); return [label, h('span', { class: 'ql-tk-mono', role: `b${r}`, text: s }), copyButton(s)];
      })));
    });
    const calc = () => guarded(err, () => {
      const x = parseInBase(a.value, 10); const y = op.value === 'not' ? 0n : parseInBase(b.value, 10);
      const r = bitOp(op.value, x, y, Number(width.value));
      setChildren(bitResult, table(['十进制', '十六进制', '二进制'], [[h('span', { role: 'bit-dec', text: toBase(r, 10) }), toBase(r, 16), h('span', { class: 'ql-tk-mono', text: toBase(r, 2) })]]));
    });
    body.append(section('进制转换', row(field('数值', value), field('源进制', base), field('额外目标进制', target), button('转换', convert, { role: 'convert' })), result),
      section('位运算', row(a, op, b, width, button('计算', calc, { variant: 'ghost', role: 'calc' })), bitResult), err.el);
  },
});
