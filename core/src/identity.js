// Classifying values as e-mail, phone or account name, and absorbing them into the identity presets.
import { newId, isTombstone } from './document.js';

export const AUTH_IDENTITY_LABEL = '云端通行证';

const EMAIL_RE = /^[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\.[A-Za-z]{2,}$/;
const CN_MOBILE_RE = /^(?:\+?86)?(1[3-9]\d{9})$/;
const INTL_PHONE_RE = /^\+\d{1,4}\d{6,12}$/;
const IPV4_RE = /^\d{1,3}(?:\.\d{1,3}){3}(?::\d+)?$/;
const CARD_RE = /^\d{15,19}$/;
const ACCOUNT_RE = /^\S{2,64}$/;

const CATEGORY = {
  email: { category: 'emails', type: 'email', prefix: 'id_em' },
  phone: { category: 'phones', type: 'phone', prefix: 'id_ph' },
  username: { category: 'usernames', type: 'username', prefix: 'id_un' },
};
const result = (type, value) => ({ category: CATEGORY[type].category, type, value });

export function classifyIdentityValue(value) {
  if (value === null || value === undefined) return null;
  const text = String(value).trim();
  if (text.length < 2 || text.length > 96) return null;
  if (/^https?:\/\//i.test(text) || /^[A-Za-z]+:\/\//.test(text)) return null;
  if (IPV4_RE.test(text)) return null;
  if (EMAIL_RE.test(text)) return result('email', text);
  const compact = text.replace(/[\s()-]/g, '');
  const mobile = CN_MOBILE_RE.exec(compact);
  if (mobile) return result('phone', mobile[1]);
  if (INTL_PHONE_RE.test(compact)) return result('phone', compact);
  if (CARD_RE.test(text)) return null;
  if (ACCOUNT_RE.test(text)) return result('username', text);
  return null;
}

const ITEM_FIELD_KEYS = ['email', 'phone', 'mobile', 'username', 'user', 'admin_user', 'licensed_to'];
const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);

export function extractIdentitiesFromItem(item, spaceLabel) {
  if (!isObject(item) || isTombstone(item) || item.isDeleted) return [];
  const candidates = [];
  if (typeof item.username === 'string' && item.username) candidates.push(item.username);
  if (isObject(item.fields)) {
    for (const key of ITEM_FIELD_KEYS) {
      const v = item.fields[key];
      if (typeof v === 'string' && v) candidates.push(v);
    }
  }
  let label = typeof spaceLabel === 'string' ? spaceLabel.trim() : '';
  if (!label) label = Array.from(String(item.title ?? '').trim()).slice(0, 12).join('');
  const seen = new Set();
  const out = [];
  for (const c of candidates) {
    const cls = classifyIdentityValue(c);
    if (!cls) continue;
    const key = cls.category + '\n' + cls.value.toLowerCase();
    if (seen.has(key)) continue;
    seen.add(key);
    out.push({ ...cls, label });
  }
  return out;
}

function copyPresets(current) {
  const src = isObject(current) ? current : {};
  const lists = { ...src };
  for (const name of ['emails', 'phones', 'usernames']) {
    lists[name] = (Array.isArray(src[name]) ? src[name] : []).filter(isObject).map((e) => ({ ...e }));
  }
  return lists;
}

// Each list's first entry per lower-cased value: a vault of thousands of distinct accounts is
// absorbed in one pass instead of a search of the whole list for every value.
function indexPresets(presets) {
  const index = {};
  for (const name of ['emails', 'phones', 'usernames']) {
    const byValue = new Map();
    for (const e of presets[name]) {
      const lower = String(e.value ?? '').toLowerCase();
      if (!byValue.has(lower)) byValue.set(lower, e);
    }
    index[name] = byValue;
  }
  return index;
}

function absorbOne(presets, index, entry) {
  const list = presets[entry.category];
  const lower = entry.value.toLowerCase();
  const found = index[entry.category].get(lower);
  if (found) {
    if (!found.label && entry.label) found.label = entry.label;
    return 0;
  }
  const added = { id: newId(CATEGORY[entry.type].prefix), value: entry.value, label: entry.label || '', isDefault: list.length === 0 };
  list.push(added);
  index[entry.category].set(lower, added);
  return 1;
}

function settleDefaults(presets) {
  for (const name of ['emails', 'phones', 'usernames']) {
    const list = presets[name];
    if (list.length && !list.some((e) => e.isDefault === true)) list[0].isDefault = true;
  }
  return presets;
}

export function absorbIdentities(currentPresets, itemsOrItem, spaceLabelResolver) {
  const presets = copyPresets(currentPresets);
  const index = indexPresets(presets);
  let addedCount = 0;
  const items = Array.isArray(itemsOrItem) ? itemsOrItem : [itemsOrItem];
  for (const item of items) {
    if (!isObject(item) || isTombstone(item) || item.isDeleted) continue;
    const label = typeof spaceLabelResolver === 'function' ? spaceLabelResolver(item) : spaceLabelResolver;
    for (const entry of extractIdentitiesFromItem(item, typeof label === 'string' ? label : '')) addedCount += absorbOne(presets, index, entry);
  }
  return { presets: settleDefaults(presets), addedCount };
}

const AUTH_KEYS = ['email', 'phone', 'mobile', 'account', 'username', 'canonicalUsername'];

export function absorbAuthIdentity(currentPresets, authInfo, defaultLabel) {
  const presets = copyPresets(currentPresets);
  const index = indexPresets(presets);
  const label = (typeof defaultLabel === 'string' && defaultLabel.trim()) || AUTH_IDENTITY_LABEL;
  const candidates = [];
  if (typeof authInfo === 'string') candidates.push(authInfo);
  else if (isObject(authInfo)) {
    for (const key of AUTH_KEYS) {
      const v = typeof authInfo[key] === 'string' ? authInfo[key].trim() : '';
      if (v) candidates.push(v);
    }
  }
  let addedCount = 0;
  for (const c of candidates) {
    const cls = classifyIdentityValue(c);
    if (cls) addedCount += absorbOne(presets, index, { ...cls, label });
  }
  return { presets: settleDefaults(presets), addedCount };
}
