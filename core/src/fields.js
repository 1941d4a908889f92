// Which of an item's fields is its password, its user name and its address: one choice for quick
// copy, autofill, the detail pane, the editor, the CSV export and share links, so a column, a
// copied value and a shared value never name different fields of the same item.
//
// An item keeps its values in `fields` by key (the item type's field names); records from older
// files and imports may also carry flat `password`, `username` and `url` values, which win.

// Secrets, in the order the primary one is chosen. `api_key` is the secret of an API credential
// without a separate `api_secret`; with one, the key is what identifies the account.
// `conn_str` is a secret: a connection string usually carries the database password.
export const SECRET_FIELD_NAMES = Object.freeze(['password', 'api_secret', 'api_key', 'wifi_password', 'passphrase',
  'admin_password', 'private_key', 'mnemonic', 'pin', 'cvv', 'conn_str']);

// The user name (the account a password belongs to), in the order it is chosen.
export const USER_NAME_FIELD_NAMES = Object.freeze(['username', 'email', 'phone', 'account', 'user', 'admin_user',
  'login', 'id', 'cardholder', 'account_holder']);

// Web addresses, in the order chosen: what opening the item's site or autofill uses.
export const WEB_ADDRESS_FIELD_NAMES = Object.freeze(['url', 'admin_url', 'endpoint', 'login_url', 'website']);

// Any address, for a table or a share: the site, else a server's host, else another web address.
export const ADDRESS_FIELD_NAMES = Object.freeze(['url', 'host', ...WEB_ADDRESS_FIELD_NAMES.filter((k) => k !== 'url')]);

const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
const fieldsOf = (item) => (isObject(item) && isObject(item.fields) ? item.fields : {});
const text = (v) => (typeof v === 'string' ? v : typeof v === 'number' && Number.isFinite(v) ? String(v) : '');

// Whether the field `key` of `fields` holds a secret (masked, not shown in lists or exports).
export function isSecretFieldName(key, fields = {}) {
  if (key === 'api_key') return !text(fieldsOf({ fields }).api_secret).trim();
  return SECRET_FIELD_NAMES.includes(key);
}

// The first field of `names` with a value that is not blank, as stored ('' when none).
export function firstFieldValue(item, names) {
  const fields = fieldsOf(item);
  for (const name of names) {
    const v = text(fields[name]);
    if (v.trim()) return v;
  }
  return '';
}

function chosen(item, flat, names) {
  const own = isObject(item) ? text(item[flat]) : '';
  return own.trim() ? own : firstFieldValue(item, names);
}

// The item's password (its primary secret), as stored; '' when it has none.
export function primaryPassword(item) {
  return chosen(item, 'password', SECRET_FIELD_NAMES);
}

export function primaryUserName(item) {
  return chosen(item, 'username', USER_NAME_FIELD_NAMES);
}

// The item's address as typed (a site or a host), for a table or a share.
export function primaryAddress(item) {
  return chosen(item, 'url', ADDRESS_FIELD_NAMES);
}
