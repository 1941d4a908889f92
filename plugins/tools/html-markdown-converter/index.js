import TurndownService from 'turndown';
import { definePlugin, h, textArea, panes, field, button, row, section, setChildren, copyButton, errorLine, guarded } from '../../kit/index.js';
import { markdownToFragment, markdownToSafeHtml, sanitize, previewBox, inertBox, restoreAddresses } from '../_common/safe-html.js';

// The HTML is parsed by the sanitiser first: turndown then reads an inert fragment, never a live
// document that could load images or run handlers.
function htmlToMarkdown(html) {
  const td = new TurndownService({ headingStyle: 'atx', codeBlockStyle: 'fenced', bulletListMarker: '-', emDelimiter: '*' });
  td.remove(['script', 'style', 'noscript']);
  const holder = inertBox();
  holder.append(sanitize(html));
  restoreAddresses(holder);
  return td.turndown(holder);
}

definePlugin({
  id: 'html-markdown-converter',
  render(body) {
    const html = textArea({ placeholder: '<h1>标题</h1><p>段落 <b>粗体</b></p>', rows: 12, role: 'html' });
    const md = textArea({ placeholder: '# 标题\n\n段落 **粗体**', rows: 12, role: 'markdown' });
    const preview = previewBox(h);
    const err = errorLine();
    const show = () => setChildren(preview, markdownToFragment(md.value));
    body.append(panes(
      field('HTML', html),
      field('Markdown', md)),
    row(button('HTML → Markdown', () => guarded(err, () => { md.value = htmlToMarkdown(html.value); show(); }), { role: 'to-markdown' }),
      button('Markdown → HTML', () => guarded(err, () => { html.value = markdownToSafeHtml(md.value); show(); }), { role: 'to-html', variant: 'ghost' }),
      copyButton(() => md.value, { label: '复制 Markdown', role: 'copy-md' }), copyButton(() => html.value, { label: '复制 HTML', role: 'copy-html' })),
    err.el, section('预览（已安全清洗）', preview));
  },
});
