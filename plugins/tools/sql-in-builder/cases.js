export default [
  { name: 'mixed values, quotes doubled, duplicates dropped',
    steps: [{ fill: 'input', value: "1001\n1002, O'Brien\n1001\n" }, { fill: 'column', value: 'user_id' }, { select: 'quote', value: 'auto' }, { click: 'build' }],
    expect: [{ role: 'output', equals: "user_id IN (1001, 1002, 'O''Brien')" }, { role: 'count', equals: '共 3 个值' }] },
  { name: 'unquoted mode refuses text values', steps: [{ fill: 'input', value: '1\n2 OR 1=1' }, { select: 'quote', value: 'none' }, { click: 'build' }],
    expect: [{ error: '不加引号时只能是数字' }] },
];
