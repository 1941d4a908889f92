// Counts for mixed Chinese and Western text, the way Chinese editors count them: each Han
// character is a word, each run of Latin letters or digits is one word.
const HAN = /[\u3400-\u4dbf\u4e00-\u9fff\uf900-\ufaff]|[\u{20000}-\u{2ffff}]/u;

export function textStats(text) {
  const s = String(text ?? '').replace(/\r\n?/g, '\n');
  const chars = [...s];
  const han = chars.filter((c) => HAN.test(c)).length;
  const latinWords = (s.match(/[A-Za-z\u00C0-\u024F]+(?:['’-][A-Za-z\u00C0-\u024F]+)*/g) || []).length;
  const numbers = (s.match(/\d+(?:[.,]\d+)*/g) || []).length;
  const punctuation = (s.match(/[\p{P}\p{S}]/gu) || []).length;
  const whitespace = (s.match(/\s/g) || []).length;
  const lines = s === '' ? 0 : s.split('\n').length;
  const paragraphs = s.split(/\n\s*\n/).filter((p) => p.trim()).length;
  const sentences = (s.match(/[^。！？!?.\n]+[。！？!?.]+|[^。！？!?.\n]+$/gm) || []).filter((x) => x.trim()).length;
  const words = han + latinWords + numbers;
  // Reading speed: about 400 Han characters or 200 Western words a minute.
  const readingMinutes = han / 400 + (latinWords + numbers) / 200;
  const freq = new Map();
  for (const c of chars) if (HAN.test(c)) freq.set(c, (freq.get(c) || 0) + 1);
  const topHan = [...freq].sort((a, b) => b[1] - a[1] || (a[0] < b[0] ? -1 : 1)).slice(0, 10);
  return {
    characters: chars.length,
    charactersNoSpaces: chars.length - whitespace,
    han, latinWords, numbers, punctuation, words, lines, paragraphs, sentences,
    bytesUtf8: new TextEncoder().encode(s).length,
    readingMinutes, topHan,
  };
}

export function formatMinutes(min) {
  if (min <= 0) return '0 秒';
  const secs = Math.max(1, Math.round(min * 60));
  return secs < 60 ? `${secs} 秒` : `${Math.floor(secs / 60)} 分 ${secs % 60} 秒`;
}
