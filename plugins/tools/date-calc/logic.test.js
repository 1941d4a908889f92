import { test } from 'node:test';
import assert from 'node:assert/strict';
import { parseDate, formatDate, addDays, addMonths, diff, dayInfo } from './logic.js';

test('parsing and impossible dates', () => {
  assert.equal(formatDate(parseDate('2024/2/29')), '2024-02-29');
  assert.equal(formatDate(parseDate('2024年3月1日')), '2024-03-01');
  for (const s of ['2023-02-29', '2024-13-01', '2024-04-31', 'abc', '']) assert.throws(() => parseDate(s), /日期/, s);
});

test('differences, adding and day facts', () => {
  const d = diff(parseDate('2024-01-31'), parseDate('2025-03-01'));
  assert.deepEqual([d.days, d.years, d.months, d.restDays, d.sign], [395, 1, 1, 1, 1]);
  assert.equal(diff(parseDate('2024-03-10'), parseDate('2024-03-01')).sign, -1);
  assert.equal(diff(parseDate('2024-03-04'), parseDate('2024-03-11')).workdays, 5);
  assert.equal(formatDate(addMonths(parseDate('2024-01-31'), 1)), '2024-02-29');
  assert.equal(formatDate(addMonths(parseDate('2024-03-31'), -1)), '2024-02-29');
  assert.equal(formatDate(addDays(parseDate('2024-12-31'), 1)), '2025-01-01');
  assert.equal(formatDate(addDays(parseDate('2024-03-01'), -1)), '2024-02-29');
  assert.deepEqual(dayInfo(parseDate('2021-01-03')), { weekday: '星期日', dayOfYear: 3, isoWeek: 53, isoYear: 2020, leap: false, daysInYear: 365 });
  assert.equal(dayInfo(parseDate('2024-12-30')).isoWeek, 1);
  assert.equal(dayInfo(parseDate('2024-12-31')).dayOfYear, 366);
});
