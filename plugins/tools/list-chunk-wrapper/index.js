import { definePlugin, ioPanes, errorLine, guarded, textInput, field, button } from '../../kit/index.js';
import { wrapList } from './logic.js';
import { parseList } from '../list-shuffler-sorter/logic.js';
import { selectField, numberField, readNumber, grid } from '../_common/form.js';

const PRESETS = {
  sql: { quote: 'single', size: '1000', open: 'IN (', close: ')', sep: ', ', gsep: '\\n', prefix: '', suffix: '' },
  json: { quote: 'double', size: '0', open: '[', close: ']', sep: ', ', gsep: '\\n', prefix: '', suffix: '' },
  html: { quote: 'none', size: '0', open: '<ul>\\n', close: '\\n</ul>', sep: '\\n', gsep: '\\n', prefix: '  <li>', suffix: '</li>' },
};

definePlugin({
  id: 'list-chunk-wrapper',
  render(body) {
    const io = ioPanes({ inputPlaceholder: '每行一项…', outputLabel: '结果' });
    const err = errorLine();
    const size = numberField('每组数量（0 为不分组）', { value: '0', role: 'size' });
    const quote = selectField('引号', [['none', '无'], ['single', "单引号 '"], ['double', '双引号 "'], ['backtick', '反引号 `']], { role: 'quote' });
    const inputs = Object.fromEntries([['prefix', '每项前缀'], ['suffix', '每项后缀'], ['sep', '项间分隔 (\\n 为换行)'], ['open', '组开头'], ['close', '组结尾'], ['gsep', '组间分隔']]
      .map(([k, label]) => [k, { input: textInput({ role: k, mono: true, value: k === 'sep' ? ', ' : k === 'gsep' ? '\\n' : '' }), label }]));
    const run = () => guarded(err, () => {
      const n = readNumber(size.input, '每组数量', { integer: true, min: 0, max: 100000 });
      const v = (k) => inputs[k].input.value;
      io.output.value = wrapList(parseList(io.input.value), { size: n, quote: quote.input.value, prefix: v('prefix'), suffix: v('suffix'), itemSep: v('sep'), groupOpen: v('open'), groupClose: v('close'), groupSep: v('gsep') });
    });
    const preset = (p) => () => { size.input.value = p.size; quote.input.value = p.quote; for (const k of Object.keys(inputs)) inputs[k].input.value = p[k]; run(); };
    io.actions.append(button('生成', run, { role: 'run' }), button('SQL IN 分批', preset(PRESETS.sql), { variant: 'ghost', role: 'preset-sql' }),
      button('JSON 数组', preset(PRESETS.json), { variant: 'ghost', role: 'preset-json' }), button('HTML 列表', preset(PRESETS.html), { variant: 'ghost', role: 'preset-html' }));
    body.append(grid(size.el, quote.el, ...Object.values(inputs).map((x) => field(x.label, x.input))), io.el, err.el);
  },
});
