export default [
  { name: 'matches and groups are listed', steps: [{ fill: 'text', value: 'a 2024-05 b 1999-12' }, { fill: 'pattern', value: '(\\d{4})-(\\d{2})' }],
    expect: [{ role: 'count', equals: '共 2 处匹配' }, { role: '[data-role="highlight"] mark', equals: '2024-05' }, { role: '[data-role="matches"] tbody tr:nth-child(2)', contains: ['1999-12', '12-19', '1999'] }] },
  { name: 'replacement with group references', steps: [{ fill: 'text', value: 'john@host' }, { fill: 'pattern', value: '(\\w+)@(\\w+)' }, { fill: 'replacement', value: '$2 at $1' }],
    expect: [{ role: 'replaced', equals: 'host at john' }] },
  { name: 'a broken pattern says why', steps: [{ fill: 'text', value: 'x' }, { fill: 'pattern', value: '(ab' }], expect: [{ error: '正则表达式语法错误' }] },
  { name: 'an unknown flag is named', steps: [{ fill: 'pattern', value: 'a' }, { fill: 'flags', value: 'gx' }], expect: [{ error: '无效的修饰符: x' }] },
];
