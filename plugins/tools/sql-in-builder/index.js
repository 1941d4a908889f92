import { definePlugin, ioPanes, button, errorLine, guarded, textInput, select, checkbox, field, row, h } from '../../kit/index.js';
import { buildInClause } from './logic.js';

definePlugin({
  id: 'sql-in-builder',
  render(body) {
    const io = ioPanes({ inputLabel: '值列表（每行一个，或用逗号分隔）', outputLabel: 'SQL 条件', inputPlaceholder: '1001\n1002\nO\'Brien' });
    const column = textInput({ placeholder: '列名（可选），如 user_id', role: 'column' });
    const quote = select([['single', '全部加单引号'], ['auto', '数字不加引号'], ['none', '不加引号（仅数字）']], { role: 'quote' });
    const chunk = select([['0', '不分组'], ['1000', '每 1000 个一组 (Oracle)'], ['500', '每 500 个一组']], { role: 'chunk' });
    const dedupe = checkbox('去重', { checked: true, role: 'dedupe' });
    const not = checkbox('NOT IN', { role: 'not' });
    const info = h('span', { class: 'ql-tk-muted', role: 'count' });
    const err = errorLine();
    const run = () => guarded(err, () => {
      const r = buildInClause(io.input.value, { column: column.value, quote: quote.value, chunk: Number(chunk.value),
        dedupe: dedupe.input.checked, not: not.input.checked });
      io.output.value = r.clause;
      info.textContent = `共 ${r.count} 个值`;
    });
    io.actions.append(button('生成 IN 条件', run, { role: 'build' }), info);
    body.append(row(field('列名', column), field('引号', quote), field('分组', chunk)), row(dedupe, not), io.el, err.el);
  },
});
