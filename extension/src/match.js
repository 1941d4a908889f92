// Which page may receive which hand-off. Pure functions: the background and the tests share them.

export const FRAGMENT_KEY = 'ql_autofill';

// A reference in the address fragment: the bridge's hand-off id ("ql_<seq>_<ms>_<hex>") or a
// random reference the app put into the hand-off's own address. Anything else there is the
// credential token of older app versions, which is never read for its contents.
const REFERENCE_RE = /^ql_[0-9A-Za-z_]{1,96}$/;

export function isReference(value) {
  return typeof value === 'string' && REFERENCE_RE.test(value);
}

// { scheme, host, port } of an http(s) address, or null. The port is always explicit so that
// "http://a" and "http://a:80" compare equal and "http://a:8080" does not.
export function originParts(address) {
  let url;
  try {
    url = new URL(String(address));
  } catch {
    return null;
  }
  if (url.protocol !== 'http:' && url.protocol !== 'https:') return null;
  if (!url.hostname) return null;
  const port = url.port || (url.protocol === 'https:' ? '443' : '80');
  return { scheme: url.protocol, host: url.hostname.toLowerCase(), port };
}

const bareHost = (host) => (host.startsWith('www.') ? host.slice(4) : host);

// A page may receive a hand-off only when scheme, port and host agree; "www." in front of the
// host is the same site (the bridge itself files hand-offs under the host without it).
export function sameSite(handoffUrl, pageUrl) {
  const a = originParts(handoffUrl);
  const b = originParts(pageUrl);
  return !!(a && b && a.scheme === b.scheme && a.port === b.port && bareHost(a.host) === bareHost(b.host));
}

// The serialised origins a page of this hand-off may have (with and without "www.").
export function allowedOrigins(handoffUrl) {
  const p = originParts(handoffUrl);
  if (!p) return [];
  const defaultPort = p.scheme === 'https:' ? '443' : '80';
  const port = p.port === defaultPort ? '' : `:${p.port}`;
  const host = bareHost(p.host);
  // IP literals and single-label hosts have no "www." form.
  const hosts = host === p.host && !/^[\d.]+$|^\[/.test(host) && host.includes('.') ? [host, `www.${host}`] : [host];
  if (p.host !== host) hosts.push(p.host);
  return [...new Set(hosts)].map((h) => `${p.scheme}//${h}${port}`);
}

function decode(value) {
  try {
    return decodeURIComponent(value);
  } catch {
    return value;
  }
}

// Value of "ql_autofill" in the address fragment, or null when there is none.
export function fragmentValue(address) {
  const s = String(address || '');
  const hash = s.indexOf('#');
  if (hash < 0) return null;
  for (const part of s.slice(hash + 1).split('&')) {
    const eq = part.indexOf('=');
    if (eq > 0 && part.slice(0, eq) === FRAGMENT_KEY) return decode(part.slice(eq + 1));
  }
  return null;
}

// The address without the "ql_autofill" parameter (and without "#" when nothing else was there).
export function stripFragmentValue(address) {
  const s = String(address || '');
  const hash = s.indexOf('#');
  if (hash < 0) return s;
  const rest = s
    .slice(hash + 1)
    .split('&')
    .filter((part) => !(part.startsWith(`${FRAGMENT_KEY}=`) || part === FRAGMENT_KEY));
  return rest.length && rest.join('&') ? `${s.slice(0, hash)}#${rest.join('&')}` : s.slice(0, hash);
}

// Shape check of one hand-off of a poll answer; the bridge is trusted but its answer is input.
export function validHandoff(h) {
  return !!h && typeof h === 'object' && isReference(h.id) && typeof h.url === 'string'
    && typeof h.username === 'string' && typeof h.password === 'string'
    && (h.totp === undefined || typeof h.totp === 'string')
    && (h.mode === 'launch' || h.mode === 'fill_active_tab')
    && Number.isFinite(h.expiresMs);
}

// The launch hand-off that a tab opened at `tabUrl` is meant for, or null. The tab must carry the
// fragment and be of the hand-off's site. A reference picks its own hand-off; the token form of
// older app versions picks the newest launch for that site.
export function launchHandoffForTab(handoffs, tabUrl, now) {
  const value = fragmentValue(tabUrl);
  if (value === null) return null;
  const live = handoffs.filter((h) => h.mode === 'launch' && h.expiresMs > now && sameSite(h.url, tabUrl));
  if (isReference(value)) return live.find((h) => h.id === value || fragmentValue(h.url) === value) || null;
  return live.length ? live[live.length - 1] : null;
}

// The pending "fill the tab the user is on" hand-off for that tab, or null.
export function activeTabHandoff(handoffs, tabUrl, now) {
  const live = handoffs.filter((h) => h.mode === 'fill_active_tab' && h.expiresMs > now && sameSite(h.url, tabUrl));
  return live.length ? live[live.length - 1] : null;
}
