// Accounts remembered on this installation (newest first, at most 8), the display name and
// avatar of the session, and the identity presets an account form adds.
import { state } from '../../app/state.js';
import { getDesktopClientPrefs, getDesktopCloudSession, normalizeCloudBase, getOfficialCloudBase } from '../session/index.js';
import { normalizeDesktopIdentityPresets } from '../identities/index.js';

export const MAX_SAVED_ACCOUNTS = 8;
export const SESSION_DAYS_MS = 30 * 24 * 3600 * 1000;
export const AVATAR_COLORS = [
  { id: 'emerald', name: '翡翠绿', cls: 'bg-emerald-500' },
  { id: 'blue', name: '宝石蓝', cls: 'bg-blue-500' },
  { id: 'indigo', name: '紫罗兰', cls: 'bg-indigo-500' },
  { id: 'amber', name: '琥珀金', cls: 'bg-amber-500' },
  { id: 'rose', name: '珊瑚红', cls: 'bg-rose-500' },
];
const COLOR_IDS = AVATAR_COLORS.map((c) => c.id);

export const avatarClass = (color) => (AVATAR_COLORS.find((c) => c.id === color) || AVATAR_COLORS[0]).cls;
export const validColor = (c) => (COLOR_IDS.includes(c) ? c : '');
const str = (v) => (typeof v === 'string' ? v : '');

export function savedAccounts() {
  const p = getDesktopClientPrefs();
  if (!Array.isArray(p.savedAccounts)) p.savedAccounts = [];
  return p.savedAccounts;
}

export function desktopAccountKey(base, username, account) {
  const b = normalizeCloudBase(base) || getOfficialCloudBase();
  return `${b}|${String(username || account || '').trim().toLowerCase()}`;
}

export const sessionKey = (s = getDesktopCloudSession()) => desktopAccountKey(s.base, s.username, s.account);

export function hasUsableToken(entry, now = Date.now()) {
  if (!entry || !entry.token) return false;
  const exp = Number(entry.expiresAt) || 0;
  return exp === 0 || exp > now;
}

export function findSavedAccount(key) {
  return savedAccounts().find((e) => e && e.key === key) || null;
}

// Upserts the account of a session with a token: its entry moves to the front, the list keeps 8.
export function rememberDesktopSavedAccount(session = getDesktopCloudSession()) {
  const s = session;
  if (!s || !s.token) return null;
  const base = normalizeCloudBase(s.base) || getOfficialCloudBase();
  const key = desktopAccountKey(base, s.username, s.account);
  const list = savedAccounts();
  const prev = list.find((e) => e && e.key === key) || {};
  const remembered = state.rememberMe !== false;
  const entry = { key, base, lastUsedAt: new Date().toISOString() };
  for (const f of ['username', 'account', 'nickname', 'email', 'phone', 'bio']) entry[f] = str(s[f]) || str(prev[f]);
  entry.avatarColor = validColor(s.avatarColor) || validColor(prev.avatarColor) || 'emerald';
  entry.token = remembered ? s.token : '';
  entry.expiresAt = remembered ? (Number(state.expiresAt) || Number(prev.expiresAt) || Date.now() + SESSION_DAYS_MS) : 0;
  const rest = list.filter((e) => e && e.key !== key);
  getDesktopClientPrefs().savedAccounts = [entry, ...rest].slice(0, MAX_SAVED_ACCOUNTS);
  return entry;
}

export function forgetSavedAccount(key) {
  const p = getDesktopClientPrefs();
  const before = savedAccounts();
  p.savedAccounts = before.filter((e) => e && e.key !== key);
  return p.savedAccounts.length !== before.length;
}

// --- Display name and avatar -----------------------------------------------------------

export function displayNameOf(s) {
  if (!s) return '未登录';
  return String(s.nickname || '').trim() || s.username || s.account || '已登录账号';
}

export function getDesktopAccountDisplayName(s = getDesktopCloudSession()) {
  return s && s.token ? displayNameOf(s) : '未登录';
}

export function avatarLetter(name) {
  const first = Array.from(String(name || '').trim())[0];
  return first ? first.toUpperCase() : 'U';
}

export const hostOfBase = (base) => String(base || '').replace(/^https?:\/\//i, '').split(/[/?#]/)[0];

// --- Identity presets from account forms ------------------------------------------------

/**
 * Adds each [list, value, label] whose value is not in its list yet (ignoring case). Ids take
 * the time in milliseconds plus the entry's position, so one call never repeats an id.
 * → the number added.
 */
export function addAccountIdentityPresets(entries) {
  const p = normalizeDesktopIdentityPresets(state.identityPresets);
  const prefix = { emails: 'id_em_', phones: 'id_ph_', usernames: 'id_un_' };
  const now = Date.now();
  const iso = new Date(now).toISOString();
  let added = 0;
  entries.forEach(([list, raw, label], i) => {
    const value = String(raw || '').trim();
    if (!value || !p[list]) return;
    if (p[list].some((e) => String(e.value).toLowerCase() === value.toLowerCase())) return;
    p[list].push({ id: `${prefix[list]}${now + i}`, value, label, isDefault: p[list].length === 0, updatedAt: iso });
    added += 1;
  });
  if (added) state.identityPresets = normalizeDesktopIdentityPresets(p);
  return added;
}
