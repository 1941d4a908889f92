import { definePlugin, h, button, row, errorLine, guarded, section, downloadBlob, setChildren, table, checkbox, textInput, field } from '../../kit/index.js';
import { openPdf, pdfLib, pdfBlob, pdfBaseName, pdfSource, chosenPdf } from '../_common/pdf.js';
import { formatBytes } from '../_common/image.js';
import { FIELDS, formatValue, PRIVATE_FIELDS } from './logic.js';

definePlugin({
  id: 'pdf-metadata-inspector',
  render(body) {
    let cleaned = null;
    const err = errorLine();
    const meta = h('div', { role: 'meta' });
    const extra = h('div', { role: 'extra' });
    const keepTitle = checkbox('保留标题', { checked: true, role: 'keep-title' });
    const newTitle = textInput({ role: 'new-title', placeholder: '可选：改为新标题' });
    const result = h('div', { role: 'result' });
    const show = (d) => {
      setChildren(meta, table(['字段', '值'], FIELDS.map(([key, label, getter]) => {
        let v;
        try { v = d[getter](); } catch { v = undefined; }
        return [`${label} (${key})`, h('span', { dataset: { k: key }, text: formatValue(v) })];
      })));
      const { PDFName } = pdfLib();
      const hasXmp = Boolean(d.catalog.get(PDFName.of('Metadata')));
      const sizes = [...new Set(d.getPages().slice(0, 200).map((p) => `${Math.round(p.getWidth())} × ${Math.round(p.getHeight())} pt`))];
      setChildren(extra, table(null, [['页数', h('span', { dataset: { k: 'pages' }, text: String(d.getPageCount()) })], ['XMP 元数据', h('span', { dataset: { k: 'xmp' }, text: hasXmp ? '有（可能含编辑历史与软件信息）' : '无' })],
        ['页面尺寸', sizes.join('；')]]));
    };
    const src = pdfSource(err, {
      onPick: () => { cleaned = null; setChildren(result); },
      onLoad: () => show(src.value),
    });
    const clean = () => guarded(err, async () => {
      chosenPdf(src);
      const { file } = src;
      const { PDFDocument, PDFName } = pdfLib();
      // Work on a fresh copy of the file so the shown original stays as it was.
      const { doc: copy } = await openPdf(file);
      const infoDict = copy.getInfoDict();
      const drop = keepTitle.input.checked ? PRIVATE_FIELDS : [...PRIVATE_FIELDS, 'Title'];
      for (const k of drop) infoDict.delete(PDFName.of(k));
      // Custom entries (company, paths, software versions) go as well: only the title may stay.
      for (const k of infoDict.keys()) if (k.asString() !== '/Title') infoDict.delete(k);
      if (newTitle.value.trim()) copy.setTitle(newTitle.value.trim());
      copy.catalog.delete(PDFName.of('Metadata'));
      const bytes = await copy.save({ useObjectStreams: true });
      cleaned = pdfBlob(bytes);
      const check = await PDFDocument.load(bytes, { updateMetadata: false });
      show(check);
      setChildren(result, row(h('span', { role: 'summary', text: `已清除元数据，${formatBytes(cleaned.size)}。上表为清理后的结果。` }),
        button('下载脱敏后的 PDF', () => downloadBlob(`${pdfBaseName(file)}_clean.pdf`, cleaned), { role: 'download' })));
    });
    body.append(src.el, section('文档信息', meta), section('其他', extra),
      section('脱敏', row(keepTitle, field('新标题', newTitle)), row(button('🧽 清除作者、软件、时间等元数据', clean, { role: 'clean' }))), err.el, result,
      h('p', { class: 'ql-tk-muted', text: '说明：本工具清除文档信息字典与 XMP 元数据；页面内容、批注与附件中的信息不在清理范围内。全部在本机处理。' }));
  },
});
