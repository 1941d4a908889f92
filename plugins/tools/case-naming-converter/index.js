import { definePlugin, ioPanes, button, errorLine, guarded, h, table, setChildren, copyButton, section } from '../../kit/index.js';
import { CASE_STYLES, convertLines, allCases } from './logic.js';

definePlugin({
  id: 'case-naming-converter',
  render(body) {
    const io = ioPanes({ inputPlaceholder: '每行一个名称，例如 user_account_id 或 getUserName', outputLabel: '转换结果', rows: 8 });
    const err = errorLine();
    const all = h('div', { role: 'all' });
    for (const s of CASE_STYLES) io.actions.append(button(s.label.split(' ')[0], () => guarded(err, () => { io.output.value = convertLines(io.input.value, s.id); }), { variant: 'ghost', role: `to-${s.id}` }));
    const drawAll = () => {
      const first = io.input.value.split(/\r?\n/).find((l) => l.trim()) || '';
      setChildren(all, first ? table(['命名法', '结果', ''], allCases(first).map((c) => [c.label, h('code', { text: c.value, role: `all-${c.id}` }), copyButton(c.value, { role: `copy-${c.id}` })])) : h('p', { class: 'ql-tk-muted', text: '输入名称后显示全部写法' }));
    };
    io.input.addEventListener('input', drawAll);
    body.append(io.el, err.el, section('第一行的全部写法', all));
    drawAll();
  },
});
