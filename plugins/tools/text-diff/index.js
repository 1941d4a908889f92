import { definePlugin, h, textArea, checkbox, panes, field, row, section, setChildren, copyButton, select } from '../../kit/index.js';
import { lineDiff, inlineDiff, unifiedText } from './logic.js';

const COLORS = { add: 'rgba(16, 185, 129, 0.18)', del: 'rgba(239, 68, 68, 0.18)', same: 'transparent' };
const SIGN = { add: '+', del: '−', same: ' ' };

definePlugin({
  id: 'text-diff',
  render(body) {
    const left = textArea({ placeholder: '原始文本…', rows: 10, role: 'left' });
    const right = textArea({ placeholder: '修改后的文本…', rows: 10, role: 'right' });
    const ws = checkbox('忽略空白差异', { role: 'ignore-ws' });
    const cs = checkbox('忽略大小写', { role: 'ignore-case' });
    const mode = select([['line', '逐行对比'], ['word', '逐词对比'], ['char', '逐字对比']], { role: 'mode' });
    const summary = h('div', { role: 'summary', class: 'ql-tk-muted' });
    const view = h('div', { role: 'rows', class: 'ql-tk-output ql-tk-mono', style: { whiteSpace: 'pre-wrap', padding: '0' } });
    let lastRows = [];
    const update = () => {
      if (mode.value === 'line') {
        const r = lineDiff(left.value, right.value, { ignoreWhitespace: ws.input.checked, ignoreCase: cs.input.checked });
        lastRows = r.rows;
        summary.textContent = r.identical ? '✓ 两段文本相同' : `新增 ${r.added} 行，删除 ${r.removed} 行，未变 ${r.unchanged} 行`;
        setChildren(view, r.rows.map((x) => h('div', { dataset: { kind: x.kind }, style: { background: COLORS[x.kind], padding: '0 8px', display: 'flex', gap: '8px' } },
          h('span', { class: 'ql-tk-muted', style: { minWidth: '5.5em', userSelect: 'none' }, text: `${x.oldNo ?? ''}`.padStart(4) + ' ' + `${x.newNo ?? ''}`.padStart(4) }),
          h('span', { text: `${SIGN[x.kind]} ${x.text}` }))));
      } else {
        const parts = inlineDiff(left.value, right.value, mode.value);
        lastRows = [];
        const added = parts.filter((p) => p.kind === 'add').length;
        const removed = parts.filter((p) => p.kind === 'del').length;
        summary.textContent = added + removed === 0 ? '✓ 两段文本相同' : `新增 ${added} 处，删除 ${removed} 处`;
        setChildren(view, h('div', { style: { padding: '8px' } }, parts.map((p) => h(p.kind === 'add' ? 'ins' : p.kind === 'del' ? 'del' : 'span',
          { dataset: { kind: p.kind }, style: { background: COLORS[p.kind] }, text: p.text }))));
      }
    };
    for (const el of [left, right, ws.input, cs.input, mode]) el.addEventListener(el.tagName === 'TEXTAREA' ? 'input' : 'change', update);
    body.append(
      panes(field('原文', left), field('新文本', right)),
      row(mode, ws, cs, copyButton(() => unifiedText(lastRows), { label: '复制差异 (+/-)' })),
      section('对比结果', summary, view));
    update();
  },
});
