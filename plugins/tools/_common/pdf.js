// pdf-lib comes from the shared "pdflib" runtime the page loads before the tool (global PDFLib).
import { readFile, fileSource } from '../../kit/index.js';
import { formatBytes } from './image.js';

export const MAX_PDF_BYTES = 200 * 1024 * 1024;

export function pdfLib() {
  const lib = globalThis.PDFLib;
  if (!lib || !lib.PDFDocument) throw new Error('PDF 运行库 (pdflib) 尚未加载，请重新安装本插件');
  return lib;
}

export async function openPdf(file, { allowEncrypted = false } = {}) {
  if (!file) throw new Error('请先选择 PDF 文件');
  if (file.size > MAX_PDF_BYTES) throw new Error('文件过大（超过 200 MB）');
  const bytes = new Uint8Array(await readFile(file, 'arrayBuffer'));
  if (String.fromCharCode(...bytes.slice(0, 5)) !== '%PDF-') throw new Error(`不是 PDF 文件：${file.name}`);
  const { PDFDocument } = pdfLib();
  try {
    return { doc: await PDFDocument.load(bytes, { ignoreEncryption: allowEncrypted, updateMetadata: false }), bytes };
  } catch (e) {
    if (/encrypt/i.test(String(e && e.message))) throw new Error(`${file.name} 已加密，请先用原软件解除密码后再处理`);
    throw new Error(`无法解析 PDF：${file.name}（文件可能已损坏）`);
  }
}

export function pdfBlob(bytes) {
  return new Blob([bytes], { type: 'application/pdf' });
}

export function pdfBaseName(file) {
  return (file && file.name ? file.name.replace(/\.pdf$/i, '') : 'document') || 'document';
}

/**
 * The PDF tools' chooser: opens one PDF and says what it is; `src.value` is the opened document
 * and `src.file` the file (see fileSource for the options).
 */
export function pdfSource(err, options = {}) {
  return fileSource(err, {
    label: '选择 PDF', accept: 'application/pdf,.pdf', open: async (file) => (await openPdf(file)).doc,
    describe: (file) => `${file.name}：${formatBytes(file.size)}`,
    ...options,
  });
}

/** The chosen PDF document, or the message that one must be chosen first. */
export function chosenPdf(src) {
  if (!src.value) throw new Error('请先选择 PDF 文件');
  return src.value;
}
