import { writePdf, readPdf } from '../_common/pdf-fixture.js';

const seven = async (dir) => writePdf(dir, 'report.pdf', 7);
// Page n of the fixture is 300 + n points wide, so widths tell which pages were taken.
const pagesOf = (want) => async (file, name, expect) => {
  const doc = await readPdf(file);
  expect(doc.getPages().map((p) => p.getWidth() - 300)).toEqual(want);
};
export default [
  { name: 'extracting pages 2-3 and 6', steps: [{ upload: 'file', file: seven }, { waitFor: 'info' }, { fill: 'pages', value: '2-3,6' }, { click: 'run' }, { waitFor: 'summary' },
    { download: 'download-1', check: async (file, name, expect) => { expect(name).toBe('report_p2-3_6.pdf'); await pagesOf([2, 3, 6])(file, name, expect); } }],
  expect: [{ role: 'summary', equals: '共生成 1 个文件' }, { role: 'info', contains: '共 7 页' }] },
  { name: 'every three pages', steps: [{ upload: 'file', file: seven }, { waitFor: 'info' }, { select: 'mode', value: 'every' }, { fill: 'pages', value: '3' }, { click: 'run' }, { waitFor: 'summary' },
    { download: 'download-1', check: pagesOf([1, 2, 3]) }, { download: 'download-2', check: pagesOf([4, 5, 6]) }, { download: 'download-3', check: pagesOf([7]) }],
  expect: [{ role: 'summary', equals: '共生成 3 个文件' }] },
  { name: 'a page beyond the end', steps: [{ upload: 'file', file: seven }, { waitFor: 'info' }, { fill: 'pages', value: '5-9' }, { click: 'run' }], expect: [{ error: '页码 5-9 超出范围（共 7 页）' }] },
  { name: 'not a PDF', steps: [{ upload: 'file', file: async (dir) => { const f = `${dir}/fake.pdf`; (await import('node:fs')).writeFileSync(f, 'hello'); return f; } }], expect: [{ error: '不是 PDF 文件：fake.pdf' }] },
];
