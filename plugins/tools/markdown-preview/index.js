import { definePlugin, h, textArea, panes, field, row, setChildren, copyButton, errorLine, guarded, notify, downloadBlob, button } from '../../kit/index.js';
import { markdownToFragment, markdownToSafeHtml, previewBox } from '../_common/safe-html.js';
import { textStats } from '../word-counter-stats/logic.js';

const SAMPLE = '# 标题\n\n**粗体**、*斜体* 与 `代码`\n\n- 列表项一\n- 列表项二\n\n| 列 A | 列 B |\n| --- | --- |\n| 1 | 2 |\n\n> 引用文字\n';

definePlugin({
  id: 'markdown-preview',
  render(body) {
    const input = textArea({ placeholder: '在此输入 Markdown…', rows: 18, role: 'input', value: SAMPLE });
    const preview = previewBox(h);
    const info = h('span', { role: 'info', class: 'ql-tk-muted' });
    const err = errorLine();
    const update = () => guarded(err, () => {
      setChildren(preview, markdownToFragment(input.value));
      const s = textStats(input.value);
      info.textContent = `${s.words} 字 · ${s.lines} 行`;
    });
    preview.addEventListener('click', (e) => { const a = e.target.closest('a'); if (a) notify(`预览中不打开链接：${a.dataset.href || ''}`); });
    input.addEventListener('input', update);
    body.append(panes(field('Markdown', input), field('预览（已安全清洗，外部图片不加载）', preview)), err.el,
      row(info, copyButton(() => markdownToSafeHtml(input.value), { label: '复制 HTML', role: 'copy-html' }),
        button('下载 .md', () => downloadBlob('document.md', new Blob([input.value], { type: 'text/markdown' })), { variant: 'ghost', role: 'download-md' })));
    update();
  },
});
