// Splits an address into its parts and query parameters, and builds it again from edited ones.
export function inspectUrl(input) {
  const raw = String(input ?? '').trim();
  if (!raw) return { error: '请输入 URL 链接' };
  let u;
  try {
    u = new URL(raw);
  } catch {
    try { u = new URL(`https://${raw}`); } catch { return { error: '无法解析该 URL，请检查格式' }; }
    if (!u.hostname.includes('.') && u.hostname !== 'localhost') return { error: '无法解析该 URL，请检查格式' };
  }
  const params = [];
  for (const [key, value] of u.searchParams) params.push({ key, value });
  const hashParams = [];
  if (u.hash.includes('=')) {
    try { for (const [key, value] of new URLSearchParams(u.hash.slice(1))) hashParams.push({ key, value }); } catch { /* a plain fragment */ }
  }
  return {
    href: u.href,
    protocol: u.protocol.replace(/:$/, ''),
    username: decodeURIComponent(u.username),
    password: u.password ? '******' : '',
    hostname: u.hostname,
    port: u.port || ({ 'http:': '80', 'https:': '443', 'ftp:': '21', 'ws:': '80', 'wss:': '443' }[u.protocol] ?? ''),
    explicitPort: Boolean(u.port),
    pathname: safeDecode(u.pathname),
    pathSegments: u.pathname.split('/').filter(Boolean).map(safeDecode),
    search: u.search,
    hash: u.hash,
    origin: u.origin,
    params,
    hashParams,
  };
}

function safeDecode(s) {
  try { return decodeURIComponent(s); } catch { return s; }
}

export function buildUrl(base, params) {
  const u = new URL(base);
  u.search = '';
  for (const { key, value } of params) if (key !== '') u.searchParams.append(key, value);
  return u.href;
}

// Tracking parameters people usually want gone before sharing a link.
export const TRACKING_PARAMS = /^(utm_\w+|gclid|fbclid|msclkid|yclid|spm|from|share_source|share_medium|vd_source|igshid|mc_cid|mc_eid|_hsenc|_hsmi)$/i;

export function stripTracking(href) {
  const u = new URL(href);
  for (const k of [...u.searchParams.keys()]) if (TRACKING_PARAMS.test(k)) u.searchParams.delete(k);
  return u.href;
}
