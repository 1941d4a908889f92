// JSON goes through the real parser (so errors name the place); CSS is minified with a small
// tokenizer that leaves strings alone.
export function formatJson(text, indent = 2) {
  if (!String(text).trim()) return '';
  try {
    return JSON.stringify(JSON.parse(text), null, indent);
  } catch (e) {
    throw new Error(`JSON 语法错误：${e.message}`);
  }
}

export function minifyJson(text) {
  if (!String(text).trim()) return '';
  try {
    return JSON.stringify(JSON.parse(text));
  } catch (e) {
    throw new Error(`JSON 语法错误：${e.message}`);
  }
}

export function minifyCss(css) {
  const s = String(css ?? '');
  let out = '';
  let i = 0;
  while (i < s.length) {
    const c = s[i];
    if (c === '"' || c === "'") {
      let j = i + 1;
      while (j < s.length && s[j] !== c) j += s[j] === '\\' ? 2 : 1;
      out += s.slice(i, j + 1);
      i = j + 1;
    } else if (c === '/' && s[i + 1] === '*') {
      const end = s.indexOf('*/', i + 2);
      i = end < 0 ? s.length : end + 2;
    } else if (/\s/.test(c)) {
      while (i < s.length && /\s/.test(s[i])) i += 1;
      const prev = out[out.length - 1];
      const next = s[i];
      if (out && next && !/[{}:;,>+~(]/.test(prev) && !/[{}:;,>+~)!]/.test(next)) out += ' ';
    } else {
      out += c;
      i += 1;
    }
  }
  return out.replace(/;}/g, '}');
}
