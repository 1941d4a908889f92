// PDFs made on the spot for the browser cases (Node, pdf-lib from npm).
import fs from 'node:fs';
import path from 'node:path';
import { PDFDocument, StandardFonts } from 'pdf-lib';

/** A PDF with `pages` pages, each saying "Page n" (and an optional line), plus metadata. */
export async function writePdf(dir, name, pages, { title, author, subject, keywords, creator, producer, lines = [] } = {}) {
  const doc = await PDFDocument.create();
  const font = await doc.embedFont(StandardFonts.Helvetica);
  for (let i = 1; i <= pages; i += 1) {
    const page = doc.addPage([300 + i, 400]);
    page.drawText(`Page ${i}`, { x: 40, y: 340, size: 18, font });
    if (lines[i - 1]) page.drawText(lines[i - 1], { x: 40, y: 300, size: 12, font });
  }
  if (title) doc.setTitle(title);
  if (author) doc.setAuthor(author);
  if (subject) doc.setSubject(subject);
  if (keywords) doc.setKeywords([keywords].flat());
  if (creator) doc.setCreator(creator);
  if (producer) doc.setProducer(producer);
  const file = path.join(dir, name);
  fs.writeFileSync(file, await doc.save());
  return file;
}

export async function readPdf(file) {
  return PDFDocument.load(fs.readFileSync(file), { updateMetadata: false });
}
