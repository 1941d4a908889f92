import { writePdf, readPdf } from '../_common/pdf-fixture.js';

const pdf = async (dir) => writePdf(dir, 'contract.pdf', 2, { title: 'Contract', author: 'Zhang San', subject: 'Deal', keywords: 'secret', creator: 'WPS Office' });
const k = (n) => `[data-k="${n}"]`;
export default [
  { name: 'fields are shown', steps: [{ upload: 'file', file: pdf }, { waitFor: 'info' }],
    expect: [{ role: k('Author'), equals: 'Zhang San' }, { role: k('Creator'), equals: 'WPS Office' }, { role: k('Title'), equals: 'Contract' }, { role: k('pages'), equals: '2' }, { role: k('CreationDate'), contains: 'UTC' }] },
  { name: 'cleaning removes everything but the title', steps: [{ upload: 'file', file: pdf }, { waitFor: 'info' }, { click: 'clean' }, { waitFor: 'summary' },
    { download: 'download', check: async (file, name, expect) => {
      expect(name).toBe('contract_clean.pdf');
      const d = await readPdf(file);
      expect([d.getTitle(), d.getAuthor(), d.getCreator(), d.getProducer(), d.getKeywords(), d.getSubject(), d.getCreationDate()]).toEqual(['Contract', undefined, undefined, undefined, undefined, undefined, undefined]);
      expect(d.getPageCount()).toBe(2);
    } }],
  expect: [{ role: k('Author'), equals: '（无）' }, { role: k('Title'), equals: 'Contract' }] },
  { name: 'cleaning the title too', steps: [{ upload: 'file', file: pdf }, { waitFor: 'info' }, { uncheck: 'keep-title' }, { click: 'clean' }, { waitFor: 'summary' }], expect: [{ role: k('Title'), equals: '（无）' }] },
  { name: 'nothing chosen', steps: [{ click: 'clean' }], expect: [{ error: '请先选择 PDF 文件' }] },
];
