// Calendar arithmetic on plain dates (no time zone: a date is a day, computed in UTC so that
// daylight-saving changes cannot shift it).
const DAY = 86400000;
export const WEEKDAYS = ['星期日', '星期一', '星期二', '星期三', '星期四', '星期五', '星期六'];

export function parseDate(text) {
  const m = /^(\d{4})[-/.年](\d{1,2})[-/.月](\d{1,2})日?$/.exec(String(text ?? '').trim());
  if (!m) throw new Error(`日期格式应为 YYYY-MM-DD：${text || '（空）'}`);
  const [y, mo, d] = [Number(m[1]), Number(m[2]), Number(m[3])];
  const t = Date.UTC(y, mo - 1, d);
  const back = new Date(t);
  if (back.getUTCFullYear() !== y || back.getUTCMonth() !== mo - 1 || back.getUTCDate() !== d) throw new Error(`不存在的日期：${text}`);
  return t;
}

export function formatDate(t) {
  const d = new Date(t);
  return `${d.getUTCFullYear()}-${String(d.getUTCMonth() + 1).padStart(2, '0')}-${String(d.getUTCDate()).padStart(2, '0')}`;
}

export function addDays(t, n) { return t + n * DAY; }

// Adds months the way people mean it: 31 January + 1 month is the last day of February.
export function addMonths(t, n) {
  const d = new Date(t);
  const y = d.getUTCFullYear();
  const m = d.getUTCMonth() + n;
  const last = new Date(Date.UTC(y, m + 1, 0)).getUTCDate();
  return Date.UTC(y, m, Math.min(d.getUTCDate(), last));
}

export function diff(a, b) {
  const sign = b >= a ? 1 : -1;
  const [from, to] = sign > 0 ? [a, b] : [b, a];
  const days = Math.round((to - from) / DAY);
  const f = new Date(from);
  const tt = new Date(to);
  let months = (tt.getUTCFullYear() - f.getUTCFullYear()) * 12 + tt.getUTCMonth() - f.getUTCMonth();
  if (addMonths(from, months) > to) months -= 1;
  const rest = Math.round((to - addMonths(from, months)) / DAY);
  let workdays = 0;
  for (let i = 0; i < days && days <= 400000; i += 1) {
    const wd = new Date(from + i * DAY).getUTCDay();
    if (wd !== 0 && wd !== 6) workdays += 1;
  }
  return { sign, days, weeks: Math.floor(days / 7), weekRest: days % 7, years: Math.floor(months / 12), months: months % 12, totalMonths: months, restDays: rest, workdays };
}

export function dayInfo(t) {
  const d = new Date(t);
  const y = d.getUTCFullYear();
  const dayOfYear = Math.round((t - Date.UTC(y, 0, 1)) / DAY) + 1;
  // ISO week: the week with the year's first Thursday is week 1.
  const wd = (d.getUTCDay() + 6) % 7;
  const thursday = t + (3 - wd) * DAY;
  const ty = new Date(thursday).getUTCFullYear();
  const isoWeek = Math.floor(Math.round((thursday - Date.UTC(ty, 0, 1)) / DAY) / 7) + 1;
  const leap = (y % 4 === 0 && y % 100 !== 0) || y % 400 === 0;
  return { weekday: WEEKDAYS[d.getUTCDay()], dayOfYear, isoWeek, isoYear: ty, leap, daysInYear: leap ? 366 : 365 };
}

export function todayUtc(now = new Date()) {
  return Date.UTC(now.getFullYear(), now.getMonth(), now.getDate());
}
