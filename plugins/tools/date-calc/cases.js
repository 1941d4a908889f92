export default [
  { name: 'days, months and workdays between two dates', steps: [{ fill: 'from', value: '2024-01-31' }, { fill: 'to', value: '2025-03-01' }, { click: 'calc-diff' }],
    expect: [{ role: 'diff', contains: ['相差 395 天', '= 56 周 3 天', '= 1 年 1 个月 1 天', '工作日（周一至周五）283 天'] }] },
  { name: 'one month after 31 January of a leap year', steps: [{ fill: 'base', value: '2024-01-31' }, { fill: 'amount', value: '1' }, { select: 'unit', value: 'm' }, { click: 'calc-add' }],
    expect: [{ role: 'added', equals: '2024-02-29 星期四' }, { role: 'info', contains: '第 5 周' }] },
  { name: '100 days before', steps: [{ fill: 'base', value: '2024-03-01' }, { fill: 'amount', value: '100' }, { select: 'direction', value: '-1' }, { click: 'calc-add' }],
    expect: [{ role: 'added', equals: '2023-11-22 星期三' }] },
  { name: 'no date given', steps: [{ fill: 'from', value: '' }, { click: 'calc-diff' }], expect: [{ error: '日期格式应为 YYYY-MM-DD' }] },
];
