import { definePlugin, ioPanes, button, errorLine, guarded, checkbox, h, row, textInput, field } from '../../kit/index.js';
import { parseList, sortItems, shuffle, dedupe, pickRandom } from './logic.js';
import { selectField } from '../_common/form.js';

definePlugin({
  id: 'list-shuffler-sorter',
  render(body) {
    const io = ioPanes({ inputPlaceholder: '每行一项…', outputLabel: '结果' });
    const err = errorLine();
    const sep = selectField('分隔方式', [['newline', '按行'], ['comma', '逗号'], ['semicolon', '分号'], ['space', '空白']], { role: 'separator' });
    const ic = checkbox('去重时忽略大小写', { role: 'ignore-case' });
    const pickN = textInput({ value: '1', role: 'pick-count', type: 'text' });
    pickN.style.width = '5em';
    const info = h('span', { role: 'info', class: 'ql-tk-muted' });
    const items = () => parseList(io.input.value, { separator: sep.input.value });
    const show = (list, note = '') => { io.output.value = list.join('\n'); info.textContent = `${list.length} 项${note}`; };
    const act = (fn) => () => guarded(err, fn);
    io.actions.append(
      button('A→Z 排序', act(() => show(sortItems(items(), 'asc'))), { role: 'sort-asc' }),
      button('Z→A', act(() => show(sortItems(items(), 'desc'))), { role: 'sort-desc', variant: 'ghost' }),
      button('数值升序', act(() => show(sortItems(items(), 'num-asc'))), { role: 'sort-num', variant: 'ghost' }),
      button('按长度', act(() => show(sortItems(items(), 'len-asc'))), { role: 'sort-len', variant: 'ghost' }),
      button('反转', act(() => show(sortItems(items(), 'reverse'))), { role: 'reverse', variant: 'ghost' }),
      button('🔀 随机打乱', act(() => show(shuffle(items()))), { role: 'shuffle', variant: 'ghost' }),
      button('去重', act(() => { const r = dedupe(items(), { ignoreCase: ic.input.checked }); show(r.items, `（移除 ${r.removed} 个重复）`); }), { role: 'dedupe', variant: 'ghost' }),
      info);
    body.append(row(sep.el, ic), io.el,
      row(field('随机抽取', pickN), button('🎲 抽取', act(() => show(pickRandom(items(), Number(pickN.value)))), { role: 'pick', variant: 'ghost' })), err.el);
  },
});
