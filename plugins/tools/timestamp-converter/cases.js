export default [
  { name: 'seconds become the UTC instant', steps: [{ fill: 'timestamp', value: '1700000000' }, { click: 'from-ts' }],
    expect: [{ role: 'r-UTC', equals: '2023-11-14T22:13:20.000Z' }, { role: 'r-Unix', equals: '1700000000' }, { role: 'result', contains: '按秒解析' }] },
  { name: 'thirteen digits are milliseconds', steps: [{ fill: 'timestamp', value: '1700000000123' }, { click: 'from-ts' }],
    expect: [{ role: 'r-UTC', equals: '2023-11-14T22:13:20.123Z' }, { role: 'result', contains: '按毫秒解析' }] },
  { name: 'an ISO date with offset becomes seconds', steps: [{ fill: 'date', value: '2024-01-01T08:00:00+08:00' }, { click: 'from-date' }],
    expect: [{ role: 'r-Unix', equals: '1704067200' }] },
  { name: 'an impossible date is refused', steps: [{ fill: 'date', value: '2023-02-30' }, { click: 'from-date' }], expect: [{ error: '日期不存在' }] },
];
