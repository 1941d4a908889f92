// Characters and their code-point notations: \uXXXX (UTF-16), \u{…}, &#x…;, &#…; and U+XXXX.
const hex = (n, w = 4) => n.toString(16).toUpperCase().padStart(w, '0');

export function encode(text, form = 'js', { asciiToo = false } = {}) {
  let out = '';
  for (const ch of String(text)) {
    const cp = ch.codePointAt(0);
    if (!asciiToo && cp < 128) { out += ch; continue; }
    if (form === 'js') for (let i = 0; i < ch.length; i++) out += `\\u${hex(ch.charCodeAt(i)).toLowerCase()}`;
    else if (form === 'es6') out += `\\u{${hex(cp, 1).toLowerCase()}}`;
    else if (form === 'html-hex') out += `&#x${hex(cp, 1)};`;
    else if (form === 'html-dec') out += `&#${cp};`;
    else if (form === 'uplus') out += `${out && !out.endsWith(' ') ? ' ' : ''}U+${hex(cp)} `;
    else throw new Error('未知的编码形式');
  }
  return form === 'uplus' ? out.trim() : out;
}

export function decode(text) {
  const s = String(text).replace(/\\u\{([0-9a-fA-F]{1,6})\}|&#[xX]([0-9a-fA-F]{1,6});|&#(\d{1,7});|[Uu]\+([0-9a-fA-F]{4,6})\s?/g, (m, a, b, c, d) => {
    const cp = a ? parseInt(a, 16) : b ? parseInt(b, 16) : c ? parseInt(c, 10) : parseInt(d, 16);
    if (cp > 0x10ffff) throw new Error(`码位超出范围：${m.trim()}`);
    return String.fromCodePoint(cp);
  });
  // \uXXXX pairs are UTF-16 code units: surrogate pairs join into one character.
  const units = s.replace(/\\u([0-9a-fA-F]{4})/g, (m, u) => String.fromCharCode(parseInt(u, 16)));
  if (/\\u(?![0-9a-fA-F]{4})/.test(s)) throw new Error('\\u 后面应是 4 位十六进制数字');
  if (/[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(^|[^\uD800-\uDBFF])[\uDC00-\uDFFF]/.test(units)) throw new Error('包含不成对的代理项（\\uD800–\\uDFFF）');
  return units;
}
