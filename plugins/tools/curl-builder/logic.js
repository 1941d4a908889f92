// Builds cURL command lines and reads them back. Text only: nothing is ever run. Every value is
// single-quoted for POSIX shells, so no value can start a second command.
export function shellQuote(s) {
  const v = String(s);
  return /^[A-Za-z0-9_\-./:=@%+,]+$/.test(v) ? v : `'${v.replace(/'/g, `'\\''`)}'`;
}

export function parseHeaders(text) {
  return String(text).split(/\r?\n/).map((l) => l.trim()).filter(Boolean).map((l) => {
    const i = l.indexOf(':');
    if (i <= 0) throw new Error(`请求头格式应为 "名称: 值"：${l}`);
    return [l.slice(0, i).trim(), l.slice(i + 1).trim()];
  });
}

export function buildCurl({ method = 'GET', url, headers = '', body = '', insecure = false, compressed = false }) {
  const u = String(url || '').trim();
  if (!/^https?:\/\/[^\s]+$/i.test(u)) throw new Error('请输入以 http:// 或 https:// 开头的地址');
  const parts = ['curl'];
  const m = method.toUpperCase();
  if (m !== 'GET' || body) parts.push('-X', m);
  parts.push(shellQuote(u));
  for (const [k, v] of parseHeaders(headers)) parts.push('-H', shellQuote(`${k}: ${v}`));
  if (body) parts.push('--data-raw', shellQuote(body));
  if (compressed) parts.push('--compressed');
  if (insecure) parts.push('-k');
  return parts.join(' ');
}

/** Splits a shell command line into words (quotes, backslashes, line continuations). */
export function shellWords(text) {
  const s = String(text).replace(/\\\r?\n/g, ' ');
  const words = [];
  let cur = null;
  for (let i = 0; i < s.length; i++) {
    const c = s[i];
    if (c === "'") {
      const end = s.indexOf("'", i + 1);
      if (end === -1) throw new Error('单引号没有闭合');
      cur = (cur ?? '') + s.slice(i + 1, end);
      i = end;
    } else if (c === '"') {
      let j = i + 1; let v = '';
      for (; j < s.length && s[j] !== '"'; j++) {
        if (s[j] === '\\' && j + 1 < s.length && '"\\$`'.includes(s[j + 1])) { v += s[j + 1]; j++; } else v += s[j];
      }
      if (j >= s.length) throw new Error('双引号没有闭合');
      cur = (cur ?? '') + v;
      i = j;
    } else if (c === '\\' && i + 1 < s.length) {
      cur = (cur ?? '') + s[i + 1]; i++;
    } else if (/\s/.test(c)) {
      if (cur !== null) { words.push(cur); cur = null; }
    } else if (c === '$' && s[i + 1] === "'") {
      // $'…' (Chrome's "copy as cURL"): the common escapes only.
      const end = s.indexOf("'", i + 2);
      if (end === -1) throw new Error('单引号没有闭合');
      cur = (cur ?? '') + s.slice(i + 2, end).replace(/\\([nrt'\\])/g, (_, e) => ({ n: '\n', r: '\r', t: '\t' })[e] ?? e);
      i = end;
    } else cur = (cur ?? '') + c;
  }
  if (cur !== null) words.push(cur);
  return words;
}

const WITH_VALUE = new Set(['-X', '--request', '-H', '--header', '-d', '--data', '--data-raw', '--data-binary', '--data-urlencode',
  '-u', '--user', '-A', '--user-agent', '-e', '--referer', '-b', '--cookie', '-F', '--form', '-o', '--output', '--url', '-m', '--max-time']);

export function parseCurl(text) {
  const words = shellWords(text);
  if (words[0] !== 'curl') throw new Error('命令应以 curl 开头');
  const r = { method: '', url: '', headers: [], data: [], user: '', flags: [] };
  for (let i = 1; i < words.length; i++) {
    let w = words[i];
    let val;
    const eq = w.startsWith('--') ? w.indexOf('=') : -1;
    if (eq > 0 && WITH_VALUE.has(w.slice(0, eq))) { val = w.slice(eq + 1); w = w.slice(0, eq); }
    if (WITH_VALUE.has(w)) {
      if (val === undefined) { if (i + 1 >= words.length) throw new Error(`${w} 缺少参数值`); val = words[++i]; }
      if (w === '-X' || w === '--request') r.method = val.toUpperCase();
      else if (w === '-H' || w === '--header') r.headers.push(val);
      else if (w.startsWith('-d') || w.startsWith('--data') || w === '-F' || w === '--form') r.data.push(val);
      else if (w === '-u' || w === '--user') r.user = val;
      else if (w === '--url') r.url = val;
      else if (w === '-A' || w === '--user-agent') r.headers.push(`User-Agent: ${val}`);
      else if (w === '-e' || w === '--referer') r.headers.push(`Referer: ${val}`);
      else if (w === '-b' || w === '--cookie') r.headers.push(`Cookie: ${val}`);
      else r.flags.push(`${w} ${val}`);
    } else if (w.startsWith('-')) r.flags.push(w);
    else if (!r.url) r.url = w;
    else throw new Error(`无法识别的参数：${w}`);
  }
  if (!r.url) throw new Error('命令中没有请求地址');
  if (!r.method) r.method = r.data.length ? 'POST' : 'GET';
  return r;
}
