// List operations on lines. Shuffling uses the crypto source (a fair Fisher–Yates) unless a
// random function is passed in.
export function parseList(text, { separator = 'newline', trim = true, dropEmpty = true } = {}) {
  const s = String(text ?? '');
  const splitter = { newline: /\r?\n/, comma: /[,，]/, space: /\s+/, semicolon: /[;；]/ }[separator] || /\r?\n/;
  let items = s.split(splitter);
  if (trim) items = items.map((x) => x.trim());
  if (dropEmpty) items = items.filter((x) => x !== '');
  return items;
}

export function cryptoRandom() {
  const a = new Uint32Array(1);
  globalThis.crypto.getRandomValues(a);
  return a[0] / 4294967296;
}

export function shuffle(items, rnd = cryptoRandom) {
  const a = [...items];
  for (let i = a.length - 1; i > 0; i -= 1) {
    const j = Math.floor(rnd() * (i + 1));
    [a[i], a[j]] = [a[j], a[i]];
  }
  return a;
}

const collator = new Intl.Collator('zh-Hans-CN', { numeric: true, sensitivity: 'base' });

export function sortItems(items, mode) {
  const a = [...items];
  switch (mode) {
    case 'asc': return a.sort((x, y) => collator.compare(x, y));
    case 'desc': return a.sort((x, y) => collator.compare(y, x));
    case 'num-asc':
    case 'num-desc': {
      const key = (x) => { const n = parseFloat(String(x).replace(/[^\d.eE+-]/g, '')); return Number.isFinite(n) ? n : Infinity; };
      const sign = mode === 'num-asc' ? 1 : -1;
      return a.sort((x, y) => {
        const kx = key(x), ky = key(y);
        if (kx === Infinity || ky === Infinity) return (kx === Infinity) - (ky === Infinity);
        return sign * (kx - ky);
      });
    }
    case 'len-asc': return a.sort((x, y) => [...x].length - [...y].length || collator.compare(x, y));
    case 'len-desc': return a.sort((x, y) => [...y].length - [...x].length || collator.compare(x, y));
    case 'reverse': return a.reverse();
    default: throw new Error(`未知排序方式: ${mode}`);
  }
}

export function dedupe(items, { ignoreCase = false } = {}) {
  const seen = new Set();
  const out = [];
  let removed = 0;
  for (const x of items) {
    const k = ignoreCase ? x.toLowerCase() : x;
    if (seen.has(k)) { removed += 1; continue; }
    seen.add(k);
    out.push(x);
  }
  return { items: out, removed };
}

export function pickRandom(items, count, rnd = cryptoRandom) {
  const n = Number(count);
  if (!Number.isInteger(n) || n < 1) throw new Error('抽取数量需为正整数');
  if (n > items.length) throw new Error(`列表只有 ${items.length} 项，无法抽取 ${n} 项`);
  return shuffle(items, rnd).slice(0, n);
}
