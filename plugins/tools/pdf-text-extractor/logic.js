// Turns pdf.js text items into lines: items on the same baseline join, a gap in height starts a
// new line, and a large vertical gap a new paragraph.
export function itemsToText(items) {
  const lines = [];
  let current = null;
  for (const it of items) {
    if (typeof it.str !== 'string') continue;
    // pdf.js marks line ends with empty items; they end a line but never make one.
    if (it.str === '') {
      if (it.hasEOL && current) { lines.push(current); current = null; }
      continue;
    }
    const y = it.transform ? it.transform[5] : 0;
    const h = Math.abs(it.height || (it.transform ? it.transform[3] : 0)) || 10;
    if (!current || Math.abs(current.y - y) > h * 0.5) {
      if (current) lines.push(current);
      current = { y, h, text: '' };
      const gapFromPrev = lines.length ? lines[lines.length - 1].y - y : 0;
      current.paragraph = gapFromPrev > h * 1.8;
    }
    current.text += it.str;
    if (it.hasEOL) { lines.push(current); current = null; }
  }
  if (current) lines.push(current);
  return lines.map((l, i) => (i && l.paragraph ? `\n${l.text}` : l.text)).join('\n').replace(/[ \t]+\n/g, '\n').trim();
}

export function countWords(text) {
  const han = (text.match(/[\u3400-\u9fff\uf900-\ufaff]/g) || []).length;
  const latin = (text.match(/[A-Za-z]+(?:['’-][A-Za-z]+)*/g) || []).length;
  const digits = (text.match(/\d+(?:\.\d+)?/g) || []).length;
  return { han, latin, digits, total: han + latin + digits, chars: [...text.replace(/\s/g, '')].length };
}
