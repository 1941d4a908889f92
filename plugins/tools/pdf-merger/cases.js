import { writePdf, readPdf } from '../_common/pdf-fixture.js';

const two = async (dir) => [await writePdf(dir, 'a.pdf', 3), await writePdf(dir, 'b.pdf', 2, { lines: ['b1', 'b2'] })];
const texts = async (file) => (await readPdf(file)).getPages().map((p) => p.getWidth() - 300);
export default [
  { name: 'two documents in order', steps: [{ upload: 'file', file: two }, { waitFor: '[data-index="2"]' }, { click: 'merge' }, { waitFor: 'summary' },
    { download: 'download', check: async (file, name, expect) => { expect(name).toBe('merged.pdf'); expect(await texts(file)).toEqual([1, 2, 3, 1, 2]); } }],
  expect: [{ role: 'summary', contains: '已合并 2 个文件，共 5 页' }] },
  { name: 'reordered before merging', steps: [{ upload: 'file', file: two }, { waitFor: '[data-index="2"]' }, { click: 'up-2' }, { fill: 'name', value: '合订本' }, { click: 'merge' }, { waitFor: 'summary' },
    { download: 'download', check: async (file, name, expect) => { expect(name).toBe('合订本.pdf'); expect(await texts(file)).toEqual([1, 2, 1, 2, 3]); } }],
  expect: [{ role: '[data-index="1"]', contains: 'b.pdf' }] },
  { name: 'one file is not enough', steps: [{ upload: 'file', file: async (dir) => writePdf(dir, 'only.pdf', 1) }, { waitFor: '[data-index="1"]' }, { click: 'merge' }], expect: [{ error: '请至少添加两个 PDF 文件' }] },
];
