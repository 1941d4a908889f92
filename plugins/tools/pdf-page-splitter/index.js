import { definePlugin, h, button, row, errorLine, guarded, section, downloadBlob, setChildren, textInput, field } from '../../kit/index.js';
import { pdfLib, pdfBlob, pdfBaseName, pdfSource, chosenPdf } from '../_common/pdf.js';
import { splitPlan, groupLabel } from './logic.js';
import { selectField } from '../_common/form.js';
import { formatBytes } from '../_common/image.js';

definePlugin({
  id: 'pdf-page-splitter',
  render(body) {
    let parts = [];
    const err = errorLine();
    const mode = selectField('方式', [['extract', '提取指定页为一个文件'], ['every', '每 N 页拆成一个文件'], ['ranges', '按范围拆分（用分号分隔多个文件）']], { role: 'mode' });
    const value = textInput({ value: '1-3', role: 'pages', mono: true, placeholder: '如 1-3,5,8- ；按范围：1-2;3-5' });
    const list = h('div', { role: 'parts', style: { display: 'flex', flexDirection: 'column', gap: '6px' } });
    const source = pdfSource(err, {
      describe: (file, doc) => `${file.name}：共 ${doc.getPageCount()} 页，${formatBytes(file.size)}`,
      onPick: () => setChildren(list),
    });
    mode.input.addEventListener('change', () => { value.value = { extract: '1-3', every: '1', ranges: '1-2;3-' }[mode.input.value]; });
    const run = () => guarded(err, async () => {
      const src = chosenPdf(source);
      const { file } = source;
      const groups = splitPlan(mode.input.value, value.value, src.getPageCount());
      if (groups.length > 500) throw new Error('拆出的文件过多（超过 500 个）');
      const { PDFDocument } = pdfLib();
      parts = [];
      for (const g of groups) {
        const out = await PDFDocument.create();
        for (const p of await out.copyPages(src, g)) out.addPage(p);
        const bytes = await out.save();
        parts.push({ name: `${pdfBaseName(file)}_p${groupLabel(g)}.pdf`, pages: g.length, blob: pdfBlob(bytes) });
      }
      setChildren(list, h('div', { role: 'summary', text: `共生成 ${parts.length} 个文件` }), parts.map((p, i) => row(
        h('span', { text: `${p.name}（${p.pages} 页，${formatBytes(p.blob.size)}）` }), button('下载', () => downloadBlob(p.name, p.blob), { variant: 'ghost', role: `download-${i + 1}` }))));
    });
    body.append(source.el, row(mode.el, field('页码', value)), row(button('开始处理', run, { role: 'run' })), err.el, section('结果', list),
      h('p', { class: 'ql-tk-muted', text: '全部在本机处理，PDF 不会上传。' }));
  },
});
