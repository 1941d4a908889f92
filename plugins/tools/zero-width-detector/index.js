import { definePlugin, h, textArea, field, button, row, section, setChildren, table, copyButton, checkbox, output } from '../../kit/index.js';
import { scanInvisible, removeInvisible, revealInvisible } from './logic.js';

definePlugin({
  id: 'zero-width-detector',
  render(body) {
    const input = textArea({ placeholder: '粘贴可疑文本（如复制来的代码、密码、带隐形水印的文章）…', rows: 8, role: 'input' });
    const summary = h('div', { role: 'summary' });
    const detail = h('div', { role: 'detail' });
    const revealed = output({ role: 'revealed' });
    const emoji = checkbox('保留表情符号中的连接符 (ZWJ / 变体选择符)', { checked: true, role: 'keep-emoji' });
    const cleaned = textArea({ rows: 6, readOnly: true, role: 'output' });
    const update = () => {
      const r = scanInvisible(input.value);
      summary.textContent = r.hits.length ? `⚠️ 发现 ${r.hits.length} 个隐形字符：${r.summary.map((s) => `${s.code} × ${s.count}`).join('，')}` : '✓ 未发现隐形字符';
      summary.className = r.hits.length ? 'ql-tk-error' : 'ql-tk-ok';
      setChildren(detail, r.hits.length ? table(['行', '列', '码位', '名称'], r.hits.slice(0, 300).map((x) => [String(x.line), String(x.column), x.code, x.name])) : null);
      revealed.set(revealInvisible(input.value));
    };
    input.addEventListener('input', update);
    body.append(field('文本', input), summary, section('位置明细', detail), section('可视化（隐形字符显示为 ⟦U+XXXX⟧）', revealed),
      row(emoji, button('🧽 清除隐形字符', () => { cleaned.value = removeInvisible(input.value, { keepEmojiJoiners: emoji.input.checked }); }, { role: 'clean' }), copyButton(() => cleaned.value, { label: '复制清洗结果' })),
      field('清洗结果', cleaned));
    update();
  },
});
