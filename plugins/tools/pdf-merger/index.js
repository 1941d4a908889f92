import { definePlugin, h, button, row, errorLine, guarded, section, filePicker, downloadBlob, setChildren, textInput, field } from '../../kit/index.js';
import { openPdf, pdfLib, pdfBlob } from '../_common/pdf.js';
import { formatBytes } from '../_common/image.js';

definePlugin({
  id: 'pdf-merger',
  render(body) {
    const files = [];
    let merged = null;
    const err = errorLine();
    const list = h('div', { role: 'files', style: { display: 'flex', flexDirection: 'column', gap: '6px' } });
    const name = textInput({ value: 'merged.pdf', role: 'name' });
    const result = h('div', { role: 'result' });
    const draw = () => {
      merged = null;
      setChildren(result);
      setChildren(list, files.length ? files.map((f, i) => row(
        h('span', { dataset: { index: String(i + 1) }, text: `${i + 1}. ${f.file.name}（${f.doc.getPageCount()} 页，${formatBytes(f.file.size)}）` }),
        button('↑', () => { if (i > 0) { [files[i - 1], files[i]] = [files[i], files[i - 1]]; draw(); } }, { variant: 'ghost', role: `up-${i + 1}` }),
        button('↓', () => { if (i < files.length - 1) { [files[i + 1], files[i]] = [files[i], files[i + 1]]; draw(); } }, { variant: 'ghost', role: `down-${i + 1}` }),
        button('移除', () => { files.splice(i, 1); draw(); }, { variant: 'danger', role: `remove-${i + 1}` }))) : h('p', { class: 'ql-tk-muted', text: '尚未添加文件（可多选，可分多次添加）' }));
    };
    const picker = filePicker('添加 PDF', (chosen) => guarded(err, async () => {
      for (const f of chosen) files.push({ file: f, doc: (await openPdf(f)).doc });
      draw();
    }), { accept: 'application/pdf,.pdf', multiple: true, role: 'file' });
    const merge = () => guarded(err, async () => {
      if (files.length < 2) throw new Error('请至少添加两个 PDF 文件');
      let n = name.value.trim() || 'merged.pdf';
      if (/[\\/:*?"<>|\u0000-\u001f]/.test(n)) throw new Error('文件名不能包含 \\ / : * ? " < > | 等字符');
      if (!/\.pdf$/i.test(n)) n += '.pdf';
      const { PDFDocument } = pdfLib();
      const out = await PDFDocument.create();
      for (const f of files) for (const p of await out.copyPages(f.doc, f.doc.getPageIndices())) out.addPage(p);
      merged = { name: n, blob: pdfBlob(await out.save()), pages: out.getPageCount() };
      setChildren(result, row(h('span', { role: 'summary', text: `已合并 ${files.length} 个文件，共 ${merged.pages} 页，${formatBytes(merged.blob.size)}` }),
        button('下载', () => downloadBlob(merged.name, merged.blob), { role: 'download' })));
    });
    body.append(row(picker, button('清空', () => { files.length = 0; draw(); }, { variant: 'ghost', role: 'clear' })), section('合并顺序', list),
      row(field('输出文件名', name), button('合并', merge, { role: 'merge' })), err.el, result, h('p', { class: 'ql-tk-muted', text: '全部在本机处理，PDF 不会上传。' }));
    draw();
  },
});
