import fs from 'node:fs';
import { writePdf } from '../_common/pdf-fixture.js';

const pdf = async (dir) => writePdf(dir, 'notes.pdf', 3, { lines: ['Hello Quillet vault 2024', '', 'Third page text'] });
export default [
  { name: 'text of every page with counts', steps: [{ upload: 'file', file: pdf }, { waitFor: '[data-k="pages"]' },
    { download: 'download', check: async (file, name, expect) => { expect(name).toBe('notes.txt'); expect(fs.readFileSync(file, 'utf8')).toContain('Hello Quillet vault 2024'); } }],
  // Words: "Page" ×3, 1 2 3, "Hello Quillet vault", 2024, "Third page text" = 13.
  expect: [{ role: 'output', equals: '—— 第 1 页 ——\nPage 1\n\nHello Quillet vault 2024\n\n—— 第 2 页 ——\nPage 2\n\n—— 第 3 页 ——\nPage 3\n\nThird page text' },
    { role: '[data-k="pages"]', equals: '3' }, { role: '[data-k="words"]', equals: '13' }, { noError: true }] },
  { name: 'a broken PDF', steps: [{ upload: 'file', file: async (dir) => { const f = `${dir}/bad.pdf`; fs.writeFileSync(f, '%PDF-1.7\ngarbage'); return f; } }], expect: [{ error: '无法解析 PDF' }] },
];
