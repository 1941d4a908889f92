// Time texts read by the core's own rules. Engines disagree on what their date parser accepts
// beyond the ISO form ("2024.05.01" is a date in V8 and not-a-number in JavaScriptCore), and a
// record's time decides merge winners, so every client must read every text the same way.
//
// Accepted (anything else is not a time):
// - ISO 8601 / RFC 3339: "2024-05-01" (UTC midnight, as the standard parser reads a bare date),
//   "2024", "2024-05", "2024-05-01T10:30", ":45", ".123" (any number of fraction digits, cut to
//   milliseconds), "T" or a space, then optionally "Z" or an offset "+08:00" / "+0800" / "+08";
//   without a zone a date with a time is local time. Years also as "+002024" / "-000001".
// - the loose local form: a four-digit year, month and day of one or two digits separated by "-",
//   "/" or ".", optionally a space or "T" and hours:minutes[:seconds] of one or two digits.
// - what Date#toString and Date#toUTCString write ("Wed May 01 2024 10:30:00 GMT+0800 (…)",
//   "Wed, 01 May 2024 10:30:00 GMT"), which every engine must read back.
// Impossible dates and times (month 13, 30 February, 25:00) are not times either.

const MAX_TIME = 8.64e15;
const ISO_RE = /^([+-]\d{6}|\d{4})(?:-(\d{2})(?:-(\d{2})(?:[Tt ](\d{2}):(\d{2})(?::(\d{2})(?:[.,](\d+))?)?(?:([Zz])|([+-])(\d{2})(?::?(\d{2}))?)?)?)?)?$/;
const LOOSE_RE = /^(\d{4})[-/.](\d{1,2})[-/.](\d{1,2})(?:[ Tt](\d{1,2}):(\d{1,2})(?::(\d{1,2}))?)?$/;
const MONTHS = ['jan', 'feb', 'mar', 'apr', 'may', 'jun', 'jul', 'aug', 'sep', 'oct', 'nov', 'dec'];
const DAY_NAME = '(?:sun|mon|tue|wed|thu|fri|sat)';
const MONTH_NAME = `(${MONTHS.join('|')})`;
const TO_STRING_RE = new RegExp(`^${DAY_NAME} ${MONTH_NAME} (\\d{2}) (-?\\d{4,6}) (\\d{2}):(\\d{2}):(\\d{2}) GMT([+-])(\\d{2})(\\d{2})(?: \\(.*\\))?$`, 'i');
const TO_UTC_RE = new RegExp(`^${DAY_NAME}, (\\d{2}) ${MONTH_NAME} (-?\\d{4,6}) (\\d{2}):(\\d{2}):(\\d{2}) GMT$`, 'i');

const isLeap = (y) => (y % 4 === 0 && y % 100 !== 0) || y % 400 === 0;
const daysIn = (y, m) => [31, isLeap(y) ? 29 : 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31][m - 1];

function valid(y, mo, d, h, mi, s) {
  if (mo < 1 || mo > 12 || d < 1 || d > daysIn(y, mo)) return false;
  return h >= 0 && h <= 23 && mi >= 0 && mi <= 59 && s >= 0 && s <= 59;
}

function clip(t) {
  return Number.isFinite(t) && Math.abs(t) <= MAX_TIME ? t : NaN;
}

// Milliseconds of a UTC date and time; years 0–99 stay years 0–99 (Date.UTC would read them as
// 1900–1999).
function utc(y, mo, d, h, mi, s, ms) {
  if (y >= 100) return Date.UTC(y, mo - 1, d, h, mi, s, ms);
  const date = new Date(0);
  date.setUTCFullYear(y, mo - 1, d);
  date.setUTCHours(h, mi, s, ms);
  return date.getTime();
}

function local(y, mo, d, h, mi, s, ms) {
  const date = new Date(0);
  date.setFullYear(y, mo - 1, d);
  date.setHours(h, mi, s, ms);
  return date.getTime();
}

// Digits of text[at, at + len) as a number, or -1.
function digits(text, at, len) {
  let n = 0;
  for (let i = at; i < at + len; i++) {
    const c = text.charCodeAt(i) - 48;
    if (c < 0 || c > 9) return -1;
    n = n * 10 + c;
  }
  return n;
}

// "2024-05-01T10:30:00.000Z", the form every document writer uses: read without a regular
// expression, since a merge reads tens of thousands of them. → NaN when the text has another form.
function parseCanonical(text) {
  if (text.length !== 24 || text[4] !== '-' || text[7] !== '-' || text[10] !== 'T' || text[13] !== ':' || text[16] !== ':' || text[19] !== '.' || text[23] !== 'Z') return NaN;
  const y = digits(text, 0, 4);
  const mo = digits(text, 5, 2);
  const d = digits(text, 8, 2);
  const h = digits(text, 11, 2);
  const mi = digits(text, 14, 2);
  const s = digits(text, 17, 2);
  const ms = digits(text, 20, 3);
  if (y < 100 || mo < 0 || d < 0 || h < 0 || mi < 0 || s < 0 || ms < 0 || !valid(y, mo, d, h, mi, s)) return NaN;
  return Date.UTC(y, mo - 1, d, h, mi, s, ms);
}

// True when `text` is a time in the form every document writer uses ("2024-05-01T10:30:00.000Z"),
// which is exactly what Date#toISOString writes for it: such a text needs no round trip through a
// Date to be checked or put in normal form.
export function isCanonicalTimestamp(text) {
  return typeof text === 'string' && !Number.isNaN(parseCanonical(text));
}

function parseIso(text) {
  const m = ISO_RE.exec(text);
  if (!m) return NaN;
  const [, ys, mos, ds, hs, mis, ss, frac, z, sign, oh, om] = m;
  if (ys === '-000000') return NaN;
  const y = Number(ys);
  const mo = mos ? Number(mos) : 1;
  const d = ds ? Number(ds) : 1;
  let h = hs ? Number(hs) : 0;
  const mi = mis ? Number(mis) : 0;
  const s = ss ? Number(ss) : 0;
  const ms = frac ? Number(frac.slice(0, 3).padEnd(3, '0')) : 0;
  let nextDay = 0;
  // "24:00" is the end of the day, the next day's midnight.
  if (h === 24 && mi === 0 && s === 0 && ms === 0) {
    h = 0;
    nextDay = 86400000;
  }
  if (!valid(y, mo, d, h, mi, s)) return NaN;
  if (hs === undefined || z) return clip(utc(y, mo, d, h, mi, s, ms) + nextDay);
  if (sign) {
    const offH = Number(oh);
    const offM = om ? Number(om) : 0;
    if (offH > 23 || offM > 59) return NaN;
    const offset = (sign === '-' ? -1 : 1) * (offH * 60 + offM) * 60000;
    return clip(utc(y, mo, d, h, mi, s, ms) + nextDay - offset);
  }
  return clip(local(y, mo, d, h, mi, s, ms) + nextDay);
}

function parseLoose(text) {
  const m = LOOSE_RE.exec(text);
  if (!m) return NaN;
  const [y, mo, d, h, mi, s] = m.slice(1).map((x) => (x === undefined ? 0 : Number(x)));
  return valid(y, mo, d, h, mi, s) ? clip(local(y, mo, d, h, mi, s, 0)) : NaN;
}

function parseDateString(text) {
  let m = TO_STRING_RE.exec(text);
  if (m) {
    const [, mon, ds, ys, hs, mis, ss, sign, oh, om] = m;
    const [y, mo, d, h, mi, s] = [Number(ys), MONTHS.indexOf(mon.toLowerCase()) + 1, Number(ds), Number(hs), Number(mis), Number(ss)];
    if (!valid(y, mo, d, h, mi, s)) return NaN;
    const offset = (sign === '-' ? -1 : 1) * (Number(oh) * 60 + Number(om)) * 60000;
    return clip(utc(y, mo, d, h, mi, s, 0) - offset);
  }
  m = TO_UTC_RE.exec(text);
  if (m) {
    const [, ds, mon, ys, hs, mis, ss] = m;
    const [y, mo, d, h, mi, s] = [Number(ys), MONTHS.indexOf(mon.toLowerCase()) + 1, Number(ds), Number(hs), Number(mis), Number(ss)];
    return valid(y, mo, d, h, mi, s) ? clip(utc(y, mo, d, h, mi, s, 0)) : NaN;
  }
  return NaN;
}

// A record's time: milliseconds since the epoch, or NaN. Numbers are taken as milliseconds.
export function parseTimestamp(v) {
  if (typeof v === 'number') return clip(Math.trunc(v)) + 0;
  if (typeof v !== 'string') return NaN;
  const canonical = parseCanonical(v);
  if (!Number.isNaN(canonical)) return canonical;
  const text = v.trim();
  if (!text) return NaN;
  const iso = parseIso(text);
  if (!Number.isNaN(iso)) return iso;
  const loose = parseLoose(text);
  if (!Number.isNaN(loose)) return loose;
  return parseDateString(text);
}

// The loose reading used for password ages: a year-month-day text is local time even without a
// clock time; everything else as parseTimestamp.
export function parseLocalFirst(text) {
  const t = parseLoose(String(text).trim());
  return Number.isNaN(t) ? parseTimestamp(text) : t;
}
