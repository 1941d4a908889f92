import { definePlugin, ioPanes, checkbox, h, button, errorLine, guarded, textInput, field } from '../../kit/index.js';
import { CLEAN_STEPS, cleanText } from './logic.js';

definePlugin({
  id: 'text-cleaner',
  render(body) {
    const io = ioPanes({ inputPlaceholder: '粘贴要清洗的文本…', outputLabel: '清洗结果' });
    const err = errorLine();
    const boxes = CLEAN_STEPS.map((s) => ({ id: s.id, box: checkbox(s.label, { role: `step-${s.id}`, checked: ['trimLines', 'removeEmptyLines'].includes(s.id) }) }));
    const joinWith = textInput({ placeholder: '合并分隔符（默认无）', role: 'join-with' });
    const info = h('span', { class: 'ql-tk-muted', role: 'info' });
    const run = () => guarded(err, () => {
      const steps = boxes.filter((b) => b.box.input.checked).map((b) => b.id);
      io.output.value = cleanText(io.input.value, steps, { joinWith: joinWith.value });
      const before = io.input.value ? io.input.value.split(/\r?\n/).length : 0;
      const after = io.output.value ? io.output.value.split('\n').length : 0;
      info.textContent = `${before} 行 → ${after} 行，${[...io.input.value].length} → ${[...io.output.value].length} 字符`;
    });
    io.actions.append(button('🧹 开始清洗', run, { role: 'run' }), info);
    body.append(h('div', { class: 'ql-tk-row' }, boxes.map((b) => b.box)), field('“合并为一行”时的分隔符', joinWith), io.el, err.el);
  },
});
