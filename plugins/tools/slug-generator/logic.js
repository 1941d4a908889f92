// URL slugs: accents folded, anything else that is not a letter or digit becomes the separator.
// Chinese text has no spelling to fold to, so it is kept (browsers show it as is) or dropped.
const SPECIAL = { ß: 'ss', æ: 'ae', Æ: 'AE', ø: 'o', Ø: 'O', đ: 'd', Đ: 'D', ł: 'l', Ł: 'L', œ: 'oe', Œ: 'OE', þ: 'th', '&': ' and ', '@': ' at ' };

export function slugify(text, { separator = '-', lowercase = true, maxLength = 80, keepHan = true } = {}) {
  if (!['-', '_', '.', ''].includes(separator)) throw new Error('分隔符只能是 - _ . 或空');
  let s = String(text ?? '').replace(/[ßæÆøØđĐłŁœŒþ&@]/g, (c) => SPECIAL[c]);
  s = s.normalize('NFKD').replace(/[\u0300-\u036f]/g, '');
  if (lowercase) s = s.toLowerCase();
  const keep = keepHan ? /[A-Za-z0-9\u4e00-\u9fff]+/g : /[A-Za-z0-9]+/g;
  let out = (s.match(keep) || []).join(separator || '');
  const max = Number(maxLength);
  if (Number.isInteger(max) && max > 0 && out.length > max) {
    out = out.slice(0, max);
    // Do not end on a cut-off separator.
    if (separator) while (out.endsWith(separator)) out = out.slice(0, -separator.length);
  }
  return out;
}
