// @ts-check
// Item rules every area uses: finding items, types and spaces, and the quick-copy extraction
// (primary account, secret, address, one-time code, notes). No interface here: the features
// that copy or show these values do that.
import { persistVaultItemsToExeDir } from './save-queue.js';
import { getAllDesktopItemTypes } from './item-types.js';
import { normalizeVaultCategoryId, getSpaceDisplayName } from './spaces.js';
import { state } from '../app/state.js';
import { core } from '../app/util.js';
import { extractTotpSecret } from './otp-secret.js';

// ---- shared helpers (also used by the detail pane and the editor) ----

// Saves the vault; a failure is reported by the save queue and resolves to false.
export function saveVault() {
  return persistVaultItemsToExeDir();
}

export function nowDisplayTime(d = new Date()) {
  const p = (n) => String(n).padStart(2, '0');
  return `${d.getFullYear()}-${p(d.getMonth() + 1)}-${p(d.getDate())} ${p(d.getHours())}:${p(d.getMinutes())}`;
}

export function getAllTypes() {
  return getAllDesktopItemTypes();
}

export function findType(typeId) {
  return getAllTypes().find((t) => t.id === typeId) || null;
}

export function itemSpaceId(item) {
  return normalizeVaultCategoryId(item && item.vault, item && item.space) || '';
}

export function spaceDisplayName(id) {
  return getSpaceDisplayName(id);
}

export function findSpace(id) {
  return (state.customVaults || []).find((v) => v && v.id === id) || null;
}

export function liveItems() {
  return state.vaultItems.filter((i) => i && !i.isDeleted);
}

export function findItem(id) {
  return state.vaultItems.find((i) => i && i.id === id) || null;
}

export function fieldText(v) {
  return v == null ? '' : String(v).trim();
}

// ---- quick-copy extraction ----

const ACCOUNT_KEYS = ['username', 'email', 'phone', 'account', 'user', 'admin_user', 'login', 'account_no',
  'card_number', 'api_key', 'ssid', 'host', 'address', 'member_id', 'license_key', 'id_number', 'passport_no',
  'cardholder', 'account_holder'];
// Which field is the password, the user name and the address is the vault core's choice
// (core/src/fields.js), shared with the detail pane, the editor, the CSV export and share links.
// The field a new password is written to is narrower: never a key, a phrase or a card's number.
const SECRET_FIELD_KEYS = ['password', 'api_secret', 'api_key', 'wifi_password', 'passphrase', 'admin_password', 'pin'];

function firstField(item, keys) {
  const f = (item && item.fields) || {};
  for (const k of keys) {
    const v = fieldText(f[k]);
    if (v) return v;
  }
  return '';
}

export function extractPrimaryPassword(item) {
  return fieldText(core().primaryPassword(item));
}

export function extractPrimarySecretFieldKey(item) {
  const f = (item && item.fields) || {};
  for (const k of SECRET_FIELD_KEYS) if (Object.prototype.hasOwnProperty.call(f, k)) return k;
  return 'password';
}

export function extractPrimaryUsername(item) {
  return fieldText(core().primaryUserName(item));
}

const HTTP_RE = /^https?:\/\//i;
const BARE_HOST_RE = /^[A-Za-z0-9.-]*[A-Za-z0-9-]\.[A-Za-z]{2,}(\/.*)?$/;

function normaliseAddress(raw) {
  const v = fieldText(raw);
  if (!v) return '';
  if (HTTP_RE.test(v)) return v;
  if (BARE_HOST_RE.test(v)) return `https://${v}`;
  return '';
}

function customFieldList(item) {
  const cf = item && item.customFields;
  if (Array.isArray(cf)) return cf.filter((c) => c && typeof c === 'object');
  if (cf && typeof cf === 'object') {
    return Object.entries(cf).map(([label, value]) => ({ label, value, isSecret: /码|密钥|key|secret|pin|pass/i.test(label) }));
  }
  return [];
}
export { customFieldList };

export function extractPrimaryUrl(item) {
  if (!item) return '';
  const f = item.fields || {};
  let found = firstField(item, core().WEB_ADDRESS_FIELD_NAMES);
  if (!found) {
    for (const [k, raw] of Object.entries(f)) {
      const v = fieldText(raw);
      if (!v) continue;
      if (HTTP_RE.test(v) || (/url|网址|链接|网站|地址/i.test(k) && v.includes('.'))) { found = v; break; }
    }
  }
  if (!found) {
    const c = customFieldList(item).find((c) => HTTP_RE.test(fieldText(c.value)));
    if (c) found = fieldText(c.value);
  }
  return normaliseAddress(found);
}

export function itemTotpSecret(item) {
  return extractTotpSecret(item) || '';
}

export function getItemQuickCopyMeta(item) {
  const f = (item && item.fields) || {};
  let account;
  let secret;
  if (item && item.type === 'api-credential' && fieldText(f.api_key) && fieldText(f.api_secret)) {
    account = fieldText(f.api_key);
    secret = fieldText(f.api_secret);
  } else {
    account = firstField(item, ACCOUNT_KEYS);
    secret = extractPrimaryPassword(item);
    if (secret && secret === account) account = '';
  }
  return {
    account,
    secret,
    totp: itemTotpSecret(item),
    url: extractPrimaryUrl(item),
    notes: fieldText(item && item.notes),
  };
}

// The value one quick-copy button copies, or the reason there is none. `totp` gives the secret;
// the code is computed by the caller at the moment of copying.
const QUICK_EMPTY = {
  account: '⚠️ 该条目暂未填写可复制的账号/标识字段',
  password: '⚠️ 该条目暂未填写可复制的密码/密钥字段',
  totp: '⚠️ 该条目暂未配置 2FA 动态口令密钥',
  url: '⚠️ 该条目暂未填写网址',
  notes: '⚠️ 该条目暂无备注内容',
};

/** @returns {{ value: string, empty: string } | null} null for an unknown part */
export function quickCopyValue(item, part) {
  if (!Object.prototype.hasOwnProperty.call(QUICK_EMPTY, part)) return null;
  const meta = getItemQuickCopyMeta(item);
  const value = { account: meta.account, password: meta.secret, totp: meta.totp, url: meta.url, notes: meta.notes }[part];
  return { value, empty: QUICK_EMPTY[part] };
}

// --- Password history: the last three earlier passwords, newest first -------------------

export const HISTORY_MAX = 3;

export function normalizedHistory(item) {
  const core = globalThis.QuilletCore;
  if (core && typeof core.normalizePasswordHistory === 'function') {
    return core.normalizePasswordHistory(Array.isArray(item.passwordHistory) ? item.passwordHistory : [], HISTORY_MAX);
  }
  const out = [];
  const seen = new Set();
  for (const e of Array.isArray(item.passwordHistory) ? item.passwordHistory : []) {
    const pw = typeof e === 'string' ? e : e && typeof e.password === 'string' ? e.password : '';
    if (!pw || seen.has(pw)) continue;
    seen.add(pw);
    out.push({ password: pw, changedAt: e && typeof e.changedAt === 'string' ? e.changedAt : '' });
    if (out.length >= HISTORY_MAX) break;
  }
  return out;
}

export function recordHistory(history, oldPassword, newPassword, changedAt) {
  const core = globalThis.QuilletCore;
  if (core && typeof core.recordPasswordHistory === 'function') {
    return core.recordPasswordHistory(history, oldPassword, newPassword, changedAt, HISTORY_MAX);
  }
  const base = normalizedHistory({ passwordHistory: history });
  if (!oldPassword || oldPassword === newPassword) return base;
  return normalizedHistory({ passwordHistory: [{ password: oldPassword, changedAt: changedAt || nowDisplayTime() }, ...base] });
}
