// Pulls contact details and addresses out of free text; IPv4 octets are range-checked and IPv6
// candidates are confirmed by the URL parser.
const KINDS = {
  email: { label: '邮箱', re: /[A-Za-z0-9._%+-]+@(?:[A-Za-z0-9-]+\.)+[A-Za-z]{2,}/g },
  url: { label: 'URL', re: /\b(?:https?|ftp):\/\/[^\s<>"'`，。；、！？）」】]+|\bwww\.[A-Za-z0-9-]+(?:\.[A-Za-z0-9-]+)+[^\s<>"'`，。；、！？）」】]*/g },
  phone: { label: '电话', re: /(?<![\d+])(?:\+?86[- ]?)?1[3-9]\d[- ]?\d{4}[- ]?\d{4}(?!\d)|(?<!\d)0\d{2,3}-\d{7,8}(?!\d)|\+\d{1,3}[- ]\d{2,4}[- ]\d{3,4}[- ]?\d{3,4}(?!\d)/g },
  ipv4: { label: 'IPv4', re: /(?<![\d.])(?:\d{1,3}\.){3}\d{1,3}(?![\d.])/g },
  ipv6: { label: 'IPv6', re: /(?<![0-9A-Fa-f:])(?:[0-9A-Fa-f]{0,4}:){2,7}[0-9A-Fa-f]{0,4}(?![0-9A-Fa-f:])/g },
};
export const EXTRACT_KINDS = Object.entries(KINDS).map(([id, k]) => ({ id, label: k.label }));

function validIpv4(s) { return s.split('.').every((o) => Number(o) <= 255 && !(o.length > 1 && o.startsWith('0'))); }
function validIpv6(s) {
  if (!s.includes('::') && s.split(':').length !== 8) return false;
  if ((s.match(/::/g) || []).length > 1) return false;
  try { new URL(`http://[${s}]/`); return true; } catch { return false; }
}

export function extractAll(text, { unique = true } = {}) {
  const s = String(text ?? '');
  const out = {};
  for (const [id, k] of Object.entries(KINDS)) {
    let found = [...s.matchAll(k.re)].map((m) => m[0]);
    if (id === 'url') found = found.map((u) => u.replace(/[.,;:!?)\]}]+$/, ''));
    if (id === 'ipv4') found = found.filter(validIpv4);
    if (id === 'ipv6') found = found.filter(validIpv6);
    if (id === 'email') found = found.map((e) => e.replace(/\.$/, ''));
    out[id] = unique ? [...new Set(found)] : found;
  }
  return out;
}
