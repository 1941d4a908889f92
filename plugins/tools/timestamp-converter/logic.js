// Unix time and calendar time, both ways. 10 digits or fewer are seconds, more are milliseconds.
const pad = (n, w = 2) => String(n).padStart(w, '0');

export function parseTimestamp(text) {
  const s = String(text).trim();
  if (!/^-?\d+(\.\d+)?$/.test(s)) throw new Error('时间戳只能是数字（秒或毫秒）');
  const digits = s.replace(/^-/, '').split('.')[0].length;
  const ms = digits > 11 ? Number(s) : Number(s) * 1000;
  if (!Number.isFinite(ms) || Math.abs(ms) > 8.64e15) throw new Error('时间戳超出可表示的范围');
  return { ms: Math.trunc(ms), unit: digits > 11 ? '毫秒' : '秒' };
}

export function formatLocal(ms) {
  const d = new Date(ms);
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())} ${pad(d.getHours())}:${pad(d.getMinutes())}:${pad(d.getSeconds())}`;
}

/** "YYYY-MM-DD[ HH:mm[:ss]]" is local time; anything with "T…Z" or an offset is taken as written. */
export function parseDate(text) {
  const s = String(text).trim();
  const m = /^(\d{4})[-/](\d{1,2})[-/](\d{1,2})(?:[ T](\d{1,2}):(\d{2})(?::(\d{2})(?:\.(\d{1,3}))?)?)?$/.exec(s);
  let d;
  if (m) {
    const [, y, mo, da, hh = 0, mi = 0, ss = 0, fr = '0'] = m;
    d = new Date(Number(y), Number(mo) - 1, Number(da), Number(hh), Number(mi), Number(ss), Number(fr.padEnd(3, '0')));
    if (d.getMonth() !== Number(mo) - 1 || d.getDate() !== Number(da)) throw new Error('日期不存在（请检查月份和日期）');
  } else if (/^\d{4}-\d{2}-\d{2}T.+(Z|[+-]\d{2}:?\d{2})$/.test(s)) {
    d = new Date(s);
  }
  if (!d || Number.isNaN(d.getTime())) throw new Error('无法识别的日期，请使用 2024-01-31 08:30:00 或 ISO 8601 格式');
  return d.getTime();
}

export function describe(ms) {
  return [
    ['Unix 秒', String(Math.floor(ms / 1000))],
    ['Unix 毫秒', String(ms)],
    ['本地时间', formatLocal(ms)],
    ['UTC (ISO 8601)', new Date(ms).toISOString()],
  ];
}
