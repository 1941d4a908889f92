import { definePlugin, ioPanes, errorLine, guarded, checkbox, row } from '../../kit/index.js';
import { slugify } from './logic.js';
import { selectField, numberField, readNumber, live } from '../_common/form.js';

definePlugin({
  id: 'slug-generator',
  render(body) {
    const io = ioPanes({ inputPlaceholder: '每行一个标题，如 Hello World! 你好', outputLabel: 'Slug', rows: 6 });
    const sep = selectField('分隔符', [['-', '短横线 -'], ['_', '下划线 _'], ['.', '点 .'], ['', '无']], { role: 'separator' });
    const max = numberField('最大长度（0 为不限）', { value: '80', role: 'max' });
    const lower = checkbox('转为小写', { checked: true, role: 'lowercase' });
    const han = checkbox('保留汉字', { checked: true, role: 'keep-han' });
    const err = errorLine();
    const update = () => guarded(err, () => {
      const maxLength = readNumber(max.input, '最大长度', { integer: true, min: 0, max: 500 });
      io.output.value = io.input.value.split(/\r?\n/).map((l) => slugify(l, { separator: sep.input.value, maxLength, lowercase: lower.input.checked, keepHan: han.input.checked })).join('\n');
    });
    body.append(row(sep.el, max.el, lower, han), io.el, err.el);
    live(body, update);
  },
});
