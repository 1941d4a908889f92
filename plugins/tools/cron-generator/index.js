import { definePlugin, h, textInput, button, errorLine, guarded, row, field, section, table, setChildren, select } from '../../kit/index.js';
import { nextRuns, describeFields, buildExpr } from './logic.js';
import { formatLocal, parseDate } from '../timestamp-converter/logic.js';

const PRESETS = [['*/5 * * * *', '每 5 分钟'], ['0 * * * *', '每小时整点'], ['0 9 * * 1-5', '工作日 9:00'], ['0 0 * * *', '每天 0 点'],
  ['0 2 * * 0', '每周日 2:00'], ['0 0 1 * *', '每月 1 日 0 点']];

definePlugin({
  id: 'cron-generator',
  render(body) {
    const expr = textInput({ placeholder: '0 9 * * 1-5', mono: true, role: 'expr', value: '0 9 * * 1-5' });
    const from = textInput({ placeholder: '起始时间（留空为现在），如 2024-01-01 00:00', mono: true, role: 'from' });
    const count = select(['5', '10', '20'], { role: 'count' });
    const parts = ['minute', 'hour', 'day', 'month', 'weekday'].map((k, i) => [k, textInput({ value: ['0', '9', '*', '*', '1-5'][i], mono: true, role: `f-${k}` })]);
    const fields = h('div', { role: 'fields' });
    const runs = h('ol', { class: 'ql-tk-mono', role: 'runs' });
    const err = errorLine();
    const run = () => guarded(err, () => {
      const start = from.value.trim() ? new Date(parseDate(from.value)) : new Date();
      const times = nextRuns(expr.value, start, Number(count.value));
      setChildren(fields, table(['字段', '值', '含义'], describeFields(expr.value)));
      setChildren(runs, times.map((d) => h('li', { text: formatLocal(d.getTime()) })));
    });
    const compose = () => { expr.value = buildExpr(Object.fromEntries(parts.map(([k, el]) => [k, el.value]))); run(); };
    body.append(
      section('表达式', row(expr, button('解析并预测', run, { role: 'predict' })), row(field('起始时间', from), field('预测条数', count)),
        row(...PRESETS.map(([e, label]) => button(label, () => { expr.value = e; run(); }, { variant: 'ghost' })))),
      section('按字段组合', row(...parts.map(([k, el], i) => field(['分', '时', '日', '月', '周'][i], el)), button('生成', compose, { variant: 'ghost', role: 'compose' }))),
      err.el, fields, section('接下来的执行时间', runs));
  },
});
