// @ts-check
// An item's one-time code secret, wherever older and newer versions kept it: a field, a key or
// an otpauth:// link. Computing the codes and the widget belong to the one-time code feature.

function firstSet(...values) {
  for (const v of values) {
    if (v !== undefined && v !== null && String(v).trim() !== '') return String(v);
  }
  return '';
}

function secretFromLink(text) {
  try {
    const secret = new URL(text).searchParams.get('secret');
    return secret || '';
  } catch {
    return null; // not a URL: the text itself is then tried as the secret
  }
}

export function extractTotpSecret(item) {
  if (!item || typeof item !== 'object') return '';
  const fields = item.fields && typeof item.fields === 'object' ? item.fields : {};
  let raw = firstSet(fields.totp, fields.totpKey, item.totpKey, item.totp);
  if (/^otpauth:\/\//i.test(raw.trim())) {
    const fromLink = secretFromLink(raw.trim());
    // An unparsable link is kept as it stands; decoding then decides whether it is usable.
    if (fromLink !== null) raw = fromLink;
  }
  return raw.replace(/\s+/g, '').toUpperCase();
}
