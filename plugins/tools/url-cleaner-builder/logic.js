// Finds links in text and strips tracking parameters from them.
export const TRACKING = ['utm_source', 'utm_medium', 'utm_campaign', 'utm_term', 'utm_content', 'utm_id', 'utm_name', 'fbclid', 'gclid',
  'dclid', 'msclkid', 'yclid', 'mc_cid', 'mc_eid', 'igshid', 'spm', 'scm', 'share_source', 'share_medium', 'share_from', 'vd_source',
  'from', 'isappinstalled', '_hsenc', '_hsmi', 'ref_src', 'si'];

export function extractUrls(text) {
  const found = String(text).match(/\bhttps?:\/\/[^\s<>"'`，。；！？、）】》]+/gi) || [];
  return found.map((u) => u.replace(/[.,;:!?)\]}'"]+$/, ''));
}

export function cleanUrl(raw, { remove = TRACKING, removeAll = false, dropHash = false } = {}) {
  let u;
  try { u = new URL(raw); } catch { throw new Error(`无效的链接：${raw}`); }
  const drop = new Set(remove.map((p) => p.toLowerCase()));
  for (const key of [...u.searchParams.keys()]) {
    if (removeAll || drop.has(key.toLowerCase()) || /^utm_/i.test(key)) u.searchParams.delete(key);
  }
  if (dropHash) u.hash = '';
  let s = u.toString();
  if (!u.search && s.includes('?#')) s = s.replace('?#', '#');
  return s.endsWith('?') ? s.slice(0, -1) : s;
}

export function cleanAll(text, opts = {}) {
  const urls = extractUrls(text);
  if (!urls.length) throw new Error('文本中没有找到 http(s) 链接');
  const out = urls.map((u) => cleanUrl(u, opts));
  return opts.dedupe === false ? out : [...new Set(out)];
}
