// A shelf of proven patterns; each can be copied or run over a text to pull out what it matches.
export const PATTERNS = [
  { id: 'email', name: '电子邮箱', source: '[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\\.[A-Za-z]{2,}', flags: 'g' },
  { id: 'cn-mobile', name: '中国大陆手机号', source: '(?<!\\d)1[3-9]\\d{9}(?!\\d)', flags: 'g' },
  { id: 'cn-landline', name: '固定电话 (区号-号码)', source: '0\\d{2,3}-\\d{7,8}', flags: 'g' },
  { id: 'cn-id', name: '18 位身份证号', source: '(?<!\\d)[1-9]\\d{5}(?:18|19|20)\\d{2}(?:0[1-9]|1[0-2])(?:0[1-9]|[12]\\d|3[01])\\d{3}[\\dXx](?!\\d)', flags: 'g' },
  { id: 'cn-postcode', name: '邮政编码', source: '(?<!\\d)[1-9]\\d{5}(?!\\d)', flags: 'g' },
  { id: 'url', name: 'HTTP(S) 网址', source: 'https?:\\/\\/[^\\s<>"\'，。；）]+', flags: 'g' },
  { id: 'ipv4', name: 'IPv4 地址', source: '(?<![\\d.])(?:(?:25[0-5]|2[0-4]\\d|1\\d\\d|[1-9]?\\d)\\.){3}(?:25[0-5]|2[0-4]\\d|1\\d\\d|[1-9]?\\d)(?![\\d.])', flags: 'g' },
  { id: 'ipv6', name: 'IPv6 地址 (完整形式)', source: '(?:[0-9A-Fa-f]{1,4}:){7}[0-9A-Fa-f]{1,4}', flags: 'g' },
  { id: 'mac', name: 'MAC 地址', source: '(?:[0-9A-Fa-f]{2}[:-]){5}[0-9A-Fa-f]{2}', flags: 'g' },
  { id: 'date', name: '日期 YYYY-MM-DD', source: '\\d{4}-(?:0[1-9]|1[0-2])-(?:0[1-9]|[12]\\d|3[01])', flags: 'g' },
  { id: 'time', name: '时间 HH:MM(:SS)', source: '(?<!\\d)(?:[01]\\d|2[0-3]):[0-5]\\d(?::[0-5]\\d)?(?!\\d)', flags: 'g' },
  { id: 'han', name: '汉字', source: '[\\u4e00-\\u9fa5]+', flags: 'g' },
  { id: 'hex-color', name: '十六进制颜色', source: '#(?:[0-9a-fA-F]{6}|[0-9a-fA-F]{3})\\b', flags: 'g' },
  { id: 'number', name: '数字 (含小数与负数)', source: '-?\\d+(?:\\.\\d+)?', flags: 'g' },
  { id: 'qq', name: 'QQ 号', source: '(?<!\\d)[1-9]\\d{4,10}(?!\\d)', flags: 'g' },
  { id: 'plate', name: '车牌号', source: '[京津沪渝冀豫云辽黑湘皖鲁新苏浙赣鄂桂甘晋蒙陕吉闽贵粤青藏川宁琼][A-HJ-NP-Z][A-HJ-NP-Z0-9]{4,5}[A-HJ-NP-Z0-9挂学警港澳]', flags: 'g' },
  { id: 'strong-password', name: '强密码 (8 位以上含大小写与数字)', source: '^(?=.*[a-z])(?=.*[A-Z])(?=.*\\d).{8,}$', flags: 'gm' },
  { id: 'username', name: '用户名 (字母开头 4-16 位)', source: '^[a-zA-Z][a-zA-Z0-9_]{3,15}$', flags: 'gm' },
  { id: 'html-tag', name: 'HTML 标签', source: '<\\/?[a-zA-Z][^>]*>', flags: 'g' },
  { id: 'blank-line', name: '空白行', source: '^\\s*$', flags: 'gm' },
];

// The ID-card check digit (ISO 7064 MOD 11-2) tells a real number from a random 18-digit run.
export function validCnId(id) {
  if (!/^\d{17}[\dXx]$/.test(id)) return false;
  const w = [7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2];
  const sum = w.reduce((s, k, i) => s + k * Number(id[i]), 0);
  return '10X98765432'[sum % 11] === id[17].toUpperCase();
}

export function extractWith(patternId, text, { unique = true } = {}) {
  const p = PATTERNS.find((x) => x.id === patternId);
  if (!p) throw new Error(`未知规则: ${patternId}`);
  const re = new RegExp(p.source, p.flags);
  const found = [];
  for (const m of String(text ?? '').matchAll(re)) {
    if (m[0] === '') continue;
    if (p.id === 'cn-id' && !validCnId(m[0])) continue;
    found.push(m[0]);
  }
  return unique ? [...new Set(found)] : found;
}

export function searchPatterns(keyword) {
  const k = String(keyword ?? '').trim().toLowerCase();
  return k ? PATTERNS.filter((p) => `${p.name} ${p.id} ${p.source}`.toLowerCase().includes(k)) : PATTERNS;
}
