// CSV and other managers' exports: parsing and import planning. Nothing here touches the vault.
import { newId, nowIso, isTombstone } from './document.js';
import { hostOf as hostOfAddress } from './sites.js';

export const IMPORT_SOURCE_LABELS = {
  chrome: 'Chrome / Edge 浏览器',
  firefox: 'Firefox 浏览器',
  bitwarden: 'Bitwarden',
  lastpass: 'LastPass',
  '1password': '1Password',
  keepass: 'KeePass / KeePassXC',
  csv: '通用 CSV 表格',
  'bitwarden-json': 'Bitwarden（JSON）',
  quillet: 'Tessik备份',
};

export const IMPORT_COLUMN_ALIASES = {
  title: ['title', 'name', '名称', '标题', '网站名称', 'account', 'item name'],
  url: ['url', 'login_uri', 'website', 'web site', 'uri', 'login url', 'origin', '网址', '网站', '链接', 'location'],
  username: ['username', 'login_username', 'user', 'user name', 'login', 'email', 'login name', '用户名', '账号', '帐号', '邮箱'],
  password: ['password', 'login_password', 'pass', '密码'],
  notes: ['notes', 'note', 'extra', 'comments', 'comment', '备注', '说明'],
  totp: ['totp', 'login_totp', 'otpauth', 'otp', 'one-time password', '2fa', 'two factor', '动态口令', '两步验证'],
  folder: ['folder', 'grouping', 'group', 'category', '分组', '文件夹', '分类'],
  type: ['type'],
  favorite: ['favorite', 'fav', '收藏'],
};

const MSG_NO_DATA = '表格里没有数据';
const MSG_NO_COLUMNS = '认不出这个表格：第一行需要有「网址 / 用户名 / 密码」等列名';
const MSG_BW_ENCRYPTED = '这是加密的 Bitwarden 导出，请在 Bitwarden 里选择「.json」格式（不加密）后重新导出';
const MSG_OWN_JSON = '这是 JSON 文件，请用「导入Tessik备份」打开';
const MSG_UNSUPPORTED = '这个格式还不能直接读取，请在原软件里导出为 CSV 再导入';

// A field's text: strings as they are, numbers and booleans in their usual spelling. Anything
// else (an object or list where a text belongs, in a damaged or crafted file) reads as empty:
// converting it would run its own toString/valueOf, which may throw or be no function at all.
const str = (v) => {
  if (typeof v === 'string') return v;
  return typeof v === 'number' || typeof v === 'boolean' ? String(v) : '';
};
const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
const stripBom = (text) => (text.charCodeAt(0) === 0xfeff ? text.slice(1) : text);

export function parseCsv(text) {
  const s = stripBom(str(text));
  const n = s.length;
  const rows = [];
  let row = [];
  let i = 0;
  // Each pass reads one cell and the delimiter after it; slices instead of per-character appends.
  while (i < n) {
    let cell = '';
    if (s.charCodeAt(i) === 34) {
      // Quoted section: runs to the single closing quote; "" is a literal quote.
      i += 1;
      for (;;) {
        const q = s.indexOf('"', i);
        if (q < 0) { cell += s.slice(i); i = n; break; }
        cell += s.slice(i, q);
        if (s.charCodeAt(q + 1) === 34) { cell += '"'; i = q + 2; continue; }
        i = q + 1;
        break;
      }
    }
    // Unquoted text (or what follows a closing quote) up to the next comma or line break.
    let j = i;
    while (j < n) {
      const c = s.charCodeAt(j);
      if (c === 44 || c === 10 || c === 13) break;
      j += 1;
    }
    cell += s.slice(i, j);
    row.push(cell);
    i = j;
    if (i >= n) break;
    const c = s.charCodeAt(i);
    if (c === 44) {
      i += 1;
      if (i >= n) row.push('');
      continue;
    }
    i += c === 13 && s.charCodeAt(i + 1) === 10 ? 2 : 1;
    if (!(row.length === 1 && row[0] === '')) rows.push(row);
    row = [];
  }
  if (row.length && !(row.length === 1 && row[0] === '')) rows.push(row);
  return rows;
}

export function detectCsvSource(header) {
  const h = (header || []).map((c) => str(c).trim().toLowerCase()).join(',');
  if (h.includes('login_uri') && h.includes('login_username')) return 'bitwarden';
  if (h.includes('grouping') && h.includes('extra')) return 'lastpass';
  if (h.includes('httprealm') || h.includes('formactionorigin')) return 'firefox';
  if (h.includes('otpauth') && h.includes('archived')) return '1password';
  if ((/^"?group"?,/.test(h) || h.includes(',group,')) && h.includes('title')) return 'keepass';
  if (h === 'name,url,username,password' || h === 'name,url,username,password,note') return 'chrome';
  return 'csv';
}

function mapColumns(header) {
  const cells = header.map((c) => str(c).trim().toLowerCase());
  const map = {};
  for (const [field, names] of Object.entries(IMPORT_COLUMN_ALIASES)) {
    for (const name of names) {
      const idx = cells.indexOf(name);
      if (idx >= 0) { map[field] = idx; break; }
    }
  }
  return map;
}

export function titleFromUrl(url) {
  const host = hostOfAddress(url);
  if (!host) return '';
  const labels = host.split('.');
  let label = labels.length >= 2 ? labels[labels.length - 2] : labels[0];
  if (labels.length >= 3 && ['com', 'net', 'org', 'gov', 'edu', 'co'].includes(label)) {
    label = labels[labels.length - 3];
  }
  if (!label) return '';
  return label.charAt(0).toUpperCase() + label.slice(1);
}

export function cleanTotpSecret(value) {
  const t = str(value).trim();
  if (/^otpauth:\/\//i.test(t)) {
    const q = t.indexOf('?');
    if (q < 0) return '';
    const params = new URLSearchParams(t.slice(q + 1));
    const secret = params.get('secret');
    return secret ? secret.replace(/\s+/g, '').toUpperCase() : '';
  }
  return t.replace(/\s+/g, '').toUpperCase();
}

// kind: 'note', 'card' or '' (website login).
export function makeImported(row, kind = '') {
  const url = str(row.url).trim();
  const username = str(row.username).trim();
  const title = str(row.title).trim() || titleFromUrl(url) || username || '未命名';
  const item = {
    id: newId('imp'),
    category: kind === 'note' ? 'note' : kind === 'card' ? 'card' : 'web',
    title,
    username,
    password: str(row.password),
    url: row.clearUrl ? '' : url,
    totpKey: cleanTotpSecret(row.totp),
    notes: str(row.notes),
    updatedAt: nowIso(),
  };
  const folder = str(row.folder).trim();
  if (folder) item.importedFolder = folder;
  if (row.favorite) item.isFav = true;
  return item;
}

const hasContent = (r) => !!(str(r.password) || str(r.username).trim() || str(r.notes) || str(r.totp).trim());

function importCsvRows(rows, source) {
  if (rows.length < 2) return { items: [], skipped: 0, error: MSG_NO_DATA };
  const map = mapColumns(rows[0]);
  if (map.password === undefined && map.username === undefined && map.url === undefined) {
    return { items: [], skipped: 0, error: MSG_NO_COLUMNS };
  }
  const items = [];
  let skipped = 0;
  for (const cells of rows.slice(1)) {
    const get = (f) => (map[f] === undefined ? '' : str(cells[map[f]]));
    const r = {
      title: get('title'), url: get('url'), username: get('username'), password: get('password'),
      notes: get('notes'), totp: get('totp'), folder: get('folder'),
      favorite: ['1', 'true', 'yes'].includes(get('favorite').trim().toLowerCase()),
    };
    const type = get('type').trim().toLowerCase();
    let kind = type === 'note' || type === 'securenote' ? 'note' : type === 'card' ? 'card' : '';
    if (source === 'lastpass' && /^https?:\/\/sn\/?$/i.test(r.url.trim())) {
      kind = 'note';
      r.clearUrl = true;
    }
    if (!hasContent(r)) { skipped += 1; continue; }
    items.push(makeImported(r, kind));
  }
  return { items, skipped };
}

function importBitwardenJson(data) {
  const folders = new Map();
  for (const f of Array.isArray(data.folders) ? data.folders : []) {
    if (isObject(f)) folders.set(f.id, str(f.name));
  }
  const items = [];
  let skipped = 0;
  for (const e of data.items) {
    if (!isObject(e)) { skipped += 1; continue; }
    const login = isObject(e.login) ? e.login : {};
    const uris = Array.isArray(login.uris) ? login.uris : [];
    const first = uris[0];
    const url = isObject(first) ? str(first.uri) : str(first);
    const lines = [];
    if (str(e.notes)) lines.push(str(e.notes));
    for (const f of Array.isArray(e.fields) ? e.fields : []) {
      if (isObject(f)) lines.push(`${str(f.name)}: ${str(f.value)}`);
    }
    let kind = '';
    if (e.type === 2) kind = 'note';
    if (e.type === 3) {
      kind = 'card';
      const card = isObject(e.card) ? e.card : {};
      for (const key of ['cardholderName', 'brand', 'number', 'expMonth', 'expYear', 'code']) {
        if (card[key] !== undefined && card[key] !== null && str(card[key]) !== '') lines.push(`${key}: ${str(card[key])}`);
      }
    }
    const r = {
      title: str(e.name), url, username: str(login.username), password: str(login.password),
      totp: str(login.totp), notes: lines.join('\n'), folder: folders.get(e.folderId) || '',
      favorite: e.favorite === true,
    };
    if (!hasContent(r)) { skipped += 1; continue; }
    items.push(makeImported(r, kind));
  }
  return { items, skipped };
}

export function importForeign(text, fileName = '') {
  const raw = stripBom(str(text));
  const trimmed = raw.trim();
  let result;
  let source = 'csv';
  if (trimmed.startsWith('{') || trimmed.startsWith('[')) {
    let data = null;
    try { data = JSON.parse(trimmed); } catch { data = null; }
    if (isObject(data) && data.encrypted === true) {
      result = { items: [], skipped: 0, error: MSG_BW_ENCRYPTED };
      source = 'bitwarden-json';
    } else if (isObject(data) && Array.isArray(data.items)
      && ('folders' in data || (isObject(data.items[0]) && 'login' in data.items[0]))) {
      result = importBitwardenJson(data);
      source = 'bitwarden-json';
    } else {
      result = { items: [], skipped: 0, error: MSG_OWN_JSON };
      source = 'quillet';
    }
  } else if (/\.(1pux|kdbx|zip)$/i.test(str(fileName))) {
    result = { items: [], skipped: 0, error: MSG_UNSUPPORTED };
  } else {
    const rows = parseCsv(raw);
    source = rows.length ? detectCsvSource(rows[0]) : 'csv';
    result = importCsvRows(rows, source);
  }
  const out = { source, sourceLabel: IMPORT_SOURCE_LABELS[source] || IMPORT_SOURCE_LABELS.csv, items: result.items, skipped: result.skipped };
  if (result.error) { out.error = result.error; out.items = []; }
  return out;
}

function importKeys(item) {
  const host = hostOfAddress(item.url) || str(item.title).trim().toLowerCase();
  const user = str(item.username).trim().toLowerCase();
  const account = `${host}\u0001${user}`;
  return { account, dup: `${account}\u0001${str(item.password)}` };
}

export function planImport(existing, incoming) {
  const dupKeys = new Set();
  const accountKeys = new Set();
  for (const item of existing || []) {
    if (!isObject(item) || isTombstone(item)) continue;
    const k = importKeys(item);
    dupKeys.add(k.dup);
    accountKeys.add(k.account);
  }
  const add = [];
  let duplicates = 0;
  let conflicts = 0;
  for (const item of incoming || []) {
    if (!isObject(item)) continue;
    const k = importKeys(item);
    if (dupKeys.has(k.dup)) { duplicates += 1; continue; }
    dupKeys.add(k.dup);
    if (accountKeys.has(k.account) && str(item.password)) {
      conflicts += 1;
      item.importConflict = true;
    }
    accountKeys.add(k.account);
    add.push(item);
  }
  return { add, duplicates, conflicts };
}
