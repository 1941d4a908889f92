// Cron expressions: checking, a plain description of each field, and the next run times.
import { CronExpressionParser } from 'cron-parser';

const FIELDS5 = ['分钟', '小时', '日', '月', '星期'];
const FIELDS6 = ['秒', ...FIELDS5];

export function describeFields(expr) {
  const parts = String(expr).trim().split(/\s+/);
  if (parts.length !== 5 && parts.length !== 6) throw new Error('Cron 表达式应有 5 段（分 时 日 月 周）或 6 段（含秒）');
  const names = parts.length === 6 ? FIELDS6 : FIELDS5;
  return parts.map((p, i) => [names[i], p, p === '*' ? '每个' : p.includes('/') ? `每隔 ${p.split('/')[1]}（从 ${p.split('/')[0] === '*' ? '起始' : p.split('/')[0]} 开始）` : p.includes('-') || p.includes(',') ? `取 ${p}` : p === '?' ? '不指定' : `固定 ${p}`]);
}

/** The next `count` run times after `from` (a Date), as Dates in the local time zone. */
export function nextRuns(expr, from, count = 5) {
  describeFields(expr);
  let it;
  try {
    it = CronExpressionParser.parse(String(expr).trim(), { currentDate: from });
  } catch (e) {
    throw new Error(`Cron 表达式无效：${e.message}`);
  }
  const out = [];
  for (let i = 0; i < count; i++) out.push(it.next().toDate());
  return out;
}

export function buildExpr({ minute = '0', hour = '*', day = '*', month = '*', weekday = '*' }) {
  return [minute, hour, day, month, weekday].map((v) => String(v).trim() || '*').join(' ');
}
