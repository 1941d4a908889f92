import { definePlugin, h, textArea, field, section, setChildren, table, copyButton, row, select } from '../../kit/index.js';
import { caseMatrix, matrixColumn } from './logic.js';

definePlugin({
  id: 'text-case-matrix',
  render(body) {
    const input = textArea({ placeholder: '每行一个名称，例如 order id / orderId / ORDER_ID', rows: 5, role: 'input' });
    const grid = h('div', { role: 'matrix', style: { overflowX: 'auto' } });
    let m = caseMatrix('');
    const col = select(m.styles.map((s) => [s.id, s.label]), { role: 'column' });
    const update = () => {
      m = caseMatrix(input.value);
      if (!m.rows.length) { setChildren(grid, h('p', { class: 'ql-tk-muted', text: '输入名称后显示 12 种命名法' })); return; }
      setChildren(grid, table(['命名法', ...m.rows.map((r) => r.source)], m.styles.map((s, i) => [s.label, ...m.rows.map((r) => h('code', { text: r.values[i], dataset: { style: s.id } }))])));
    };
    input.addEventListener('input', update);
    body.append(field('名称', input), section('转换矩阵', grid), row(col, copyButton(() => matrixColumn(m, col.value), { label: '复制所选命名法的整列', role: 'copy-column' })));
    update();
  },
});
