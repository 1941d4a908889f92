export default [
  { name: 'weekday mornings from a fixed start', steps: [{ fill: 'expr', value: '0 9 * * 1-5' }, { fill: 'from', value: '2024-01-05 10:00' }, { click: 'predict' }],
    expect: [{ role: 'runs', equals: '2024-01-08 09:00:002024-01-09 09:00:002024-01-10 09:00:002024-01-11 09:00:002024-01-12 09:00:00' },
      { role: 'fields', contains: '星期1-5取 1-5' }] },
  { name: 'every 15 minutes composed from fields', steps: [{ fill: 'f-minute', value: '*/15' }, { fill: 'f-hour', value: '*' }, { fill: 'f-weekday', value: '*' },
    { fill: 'from', value: '2024-02-29 23:40' }, { click: 'compose' }],
    expect: [{ role: 'expr', equals: '*/15 * * * *' }, { role: '[data-role="runs"] li:nth-child(2)', equals: '2024-03-01 00:00:00' }] },
  { name: 'an out-of-range field is refused', steps: [{ fill: 'expr', value: '61 * * * *' }, { click: 'predict' }], expect: [{ error: 'Cron 表达式无效' }] },
];
