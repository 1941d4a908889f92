const cell = (k, col = 1) => `[data-stat="${k}"][data-col="${col}"]`;
export default [
  { name: 'a known sample', steps: [{ fill: 'input', value: '2\n4\n4\n4\n5\n5\n7\n9' }],
    expect: [{ role: cell('mean'), equals: '5' }, { role: cell('median'), equals: '4.5' }, { role: cell('mode'), equals: '4' }, { role: cell('popStdDev'), equals: '2' },
      { role: cell('sampleVariance'), equals: '4.57143' }, { role: cell('q3'), equals: '5.5' }] },
  { name: 'two columns and their correlation; a bad row is skipped', steps: [{ fill: 'input', value: '1,2\n2,4\nx,1\n3,6\n4,8' }],
    expect: [{ role: cell('sum', 2), equals: '20' }, { role: '[data-r="1-2"]', equals: '1' }, { role: 'warnings', contains: '第 3 行含有非数字内容' }] },
  { name: 'nothing to count', steps: [{ fill: 'input', value: 'abc' }, { click: 'calc' }], expect: [{ error: '没有可统计的数字' }] },
];
