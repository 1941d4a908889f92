import { definePlugin, h, textInput, textArea, field, section, setChildren, table, copyButton, button, output, row } from '../../kit/index.js';
import { PATTERNS, extractWith, searchPatterns } from './logic.js';

definePlugin({
  id: 'regex-cheatsheet',
  render(body) {
    const search = textInput({ placeholder: '搜索规则，如 手机、IP、日期', role: 'search' });
    const list = h('div', { role: 'list' });
    const text = textArea({ placeholder: '粘贴要提取的文本…', rows: 8, role: 'text' });
    const result = output({ role: 'result', placeholder: '点击规则旁的“提取”按钮' });
    const info = h('div', { role: 'info', class: 'ql-tk-muted' });
    const extract = (p) => {
      const found = extractWith(p.id, text.value);
      info.textContent = `「${p.name}」共提取 ${found.length} 项（已去重）`;
      result.set(found.join('\n'));
    };
    const draw = () => setChildren(list, table(['名称', '正则', ''], searchPatterns(search.value).map((p) => [p.name, h('code', { text: `/${p.source}/${p.flags}` }),
      row(button('提取', () => extract(p), { role: `extract-${p.id}` }), copyButton(`/${p.source}/${p.flags}`, { label: '复制', role: `copy-${p.id}` }))])));
    search.addEventListener('input', draw);
    body.append(field('搜索', search), section(`常用正则（${PATTERNS.length} 条）`, list), field('待提取文本', text), info, result, copyButton(() => result.textContent, { label: '复制结果' }));
    draw();
  },
});
