import { definePlugin, h, textArea, field, section, setChildren, copyButton, checkbox, row } from '../../kit/index.js';
import { extractAll, EXTRACT_KINDS } from './logic.js';

definePlugin({
  id: 'email-url-extractor',
  render(body) {
    const input = textArea({ placeholder: '粘贴大段文本，自动提取邮箱、链接、电话与 IP…', rows: 10, role: 'input' });
    const unique = checkbox('去重', { checked: true, role: 'unique' });
    const out = h('div', { class: 'ql-tk-panes' });
    const update = () => {
      const r = extractAll(input.value, { unique: unique.input.checked });
      setChildren(out, EXTRACT_KINDS.map((k) => {
        const text = r[k.id].join('\n');
        return section(`${k.label}（${r[k.id].length}）`, h('pre', { class: 'ql-tk-output ql-tk-mono', role: `out-${k.id}`, text }), copyButton(() => text, { role: `copy-${k.id}` }));
      }));
    };
    input.addEventListener('input', update);
    unique.input.addEventListener('change', update);
    body.append(field('文本', input), row(unique), out);
    update();
  },
});
