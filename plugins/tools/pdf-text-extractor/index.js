import { definePlugin, h, button, row, errorLine, guarded, section, filePicker, downloadBlob, textArea, readFile, copyButton, setChildren, table } from '../../kit/index.js';
import { itemsToText, countWords } from './logic.js';
import { formatBytes } from '../_common/image.js';
import { pdfBaseName } from '../_common/pdf.js';

// pdf.js runs its parser on the page's own thread with the worker code bundled here: no worker
// file, no fetch of fonts or character maps, nothing leaves the machine. It is nearly all of this
// tool's code and sets globals as it starts, so it starts only when a file is first read: the
// bundler runs a module that is required (not imported) at its first require.
function loadPdfJs() {
  const worker = require('pdfjs-dist/legacy/build/pdf.worker.mjs');
  globalThis.pdfjsWorker = globalThis.pdfjsWorker || worker;
  return require('pdfjs-dist/legacy/build/pdf.mjs');
}

async function extract(bytes, onPage) {
  const { getDocument } = loadPdfJs();
  const task = getDocument({ data: bytes, isEvalSupported: false, disableFontFace: true, useSystemFonts: false, useWorkerFetch: false, isOffscreenCanvasSupported: false, stopAtErrors: false });
  let pdf;
  try {
    pdf = await task.promise;
  } catch (e) {
    if (e && e.name === 'PasswordException') throw new Error('该 PDF 已加密，需要密码才能读取文字');
    throw new Error('无法解析 PDF（文件可能已损坏）');
  }
  try {
    const pages = [];
    for (let i = 1; i <= pdf.numPages; i += 1) {
      const page = await pdf.getPage(i);
      const content = await page.getTextContent();
      pages.push(itemsToText(content.items));
      page.cleanup();
      onPage(i, pdf.numPages);
    }
    return pages;
  } finally {
    await task.destroy();
  }
}

definePlugin({
  id: 'pdf-text-extractor',
  render(body) {
    let file = null;
    const err = errorLine();
    const info = h('div', { role: 'info', class: 'ql-tk-muted' });
    const progress = h('div', { role: 'progress', class: 'ql-tk-muted' });
    const out = textArea({ rows: 14, readOnly: true, role: 'output', mono: false });
    const stats = h('div', { role: 'stats' });
    const picker = filePicker('选择 PDF', (files) => guarded(err, async () => {
      file = files[0];
      out.value = '';
      setChildren(stats);
      const bytes = new Uint8Array(await readFile(file, 'arrayBuffer'));
      if (String.fromCharCode(...bytes.slice(0, 5)) !== '%PDF-') throw new Error(`不是 PDF 文件：${file.name}`);
      info.textContent = `${file.name}：${formatBytes(file.size)}`;
      const pages = await extract(bytes, (i, n) => { progress.textContent = `正在提取第 ${i} / ${n} 页…`; });
      out.value = pages.map((t, i) => `—— 第 ${i + 1} 页 ——\n${t}`).join('\n\n');
      const all = pages.join('\n');
      const c = countWords(all);
      progress.textContent = `完成，共 ${pages.length} 页`;
      setChildren(stats, table(null, [['页数', h('span', { dataset: { k: 'pages' }, text: String(pages.length) })], ['总字数（汉字 + 英文单词 + 数字）', h('span', { dataset: { k: 'words' }, text: String(c.total) })],
        ['汉字', String(c.han)], ['英文单词', String(c.latin)], ['字符（不含空白）', String(c.chars)],
        ['没有文字的页', h('span', { dataset: { k: 'empty' }, text: pages.map((t, i) => (t ? null : i + 1)).filter(Boolean).join(', ') || '无' })]]));
      if (!all.trim()) err.show('没有提取到文字：该 PDF 可能是扫描图片，需要 OCR 识别');
    }), { accept: 'application/pdf,.pdf', role: 'file' });
    body.append(row(picker, info), progress, err.el, section('统计', stats), section('提取的文字', out),
      row(copyButton(() => out.value, { label: '复制全部文字' }), button('下载 .txt', () => guarded(err, () => { if (!out.value) throw new Error('请先选择 PDF'); downloadBlob(`${pdfBaseName(file)}.txt`, new Blob([out.value], { type: 'text/plain;charset=utf-8' })); }), { variant: 'ghost', role: 'download' })),
      h('p', { class: 'ql-tk-muted', text: '在本机解析，文件不会上传。扫描件（图片）中的文字无法直接提取。' }));
  },
});
