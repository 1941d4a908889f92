import { definePlugin, h, textInput, select, button, errorLine, guarded, row, field, checkbox, textArea, copyButton, saveToVaultButton } from '../../kit/index.js';
import { generateBatch } from './logic.js';

definePlugin({
  id: 'password-batch-generator',
  render(body) {
    const kind = select([['password', '强密码'], ['pin', '数字 PIN'], ['uuid', 'UUID v4']], { role: 'kind' });
    const length = textInput({ value: '20', type: 'number', min: 4, max: 256, role: 'length' });
    const count = textInput({ value: '10', type: 'number', min: 1, max: 1000, role: 'count' });
    const sets = [['upper', '大写 A-Z'], ['lower', '小写 a-z'], ['digits', '数字 0-9'], ['symbols', '符号 !@#']].map(([k, l]) => [k, checkbox(l, { checked: true, role: `set-${k}` })]);
    const ambiguous = checkbox('排除易混淆字符 (Il1O0)', { role: 'no-ambiguous' });
    const out = textArea({ rows: 12, readOnly: true, role: 'output' });
    const err = errorLine();
    const run = () => guarded(err, () => {
      out.value = generateBatch({ kind: kind.value, count: count.value, length: length.value,
        sets: sets.filter(([, c]) => c.input.checked).map(([k]) => k), excludeAmbiguous: ambiguous.input.checked }).join('\n');
    });
    body.append(row(field('类型', kind), field('长度', length), field('数量', count)), row(...sets.map(([, c]) => c), ambiguous),
      row(button('生成', run, { role: 'generate' }), copyButton(() => out.value, { sensitive: true, label: '复制全部' }),
        saveToVaultButton('批量生成的密码', 'note', () => out.value)),
      err.el, out, h('p', { class: 'ql-tk-muted', text: '使用系统安全随机数在本地生成，复制后 30 秒自动清空剪贴板（在 Quillet 内）。' }));
  },
});
