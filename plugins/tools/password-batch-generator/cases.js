export default [
  { name: 'five 24-character passwords with every chosen set', steps: [{ fill: 'length', value: '24' }, { fill: 'count', value: '5' }, { uncheck: 'set-symbols' }, { click: 'generate' }],
    expect: [{ role: 'output', matches: /^(?=[^\n]*[A-Z])(?=[^\n]*[a-z])(?=[^\n]*\d)[A-Za-z0-9]{24}(\n(?=[^\n]*[A-Z])(?=[^\n]*[a-z])(?=[^\n]*\d)[A-Za-z0-9]{24}){4}$/ }] },
  { name: 'UUID v4 format', steps: [{ select: 'kind', value: 'uuid' }, { fill: 'count', value: '3' }, { click: 'generate' }],
    expect: [{ role: 'output', matches: /^([0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}\n?){3}$/ }] },
  { name: 'no character set chosen', steps: [{ uncheck: 'set-upper' }, { uncheck: 'set-lower' }, { uncheck: 'set-digits' }, { uncheck: 'set-symbols' }, { click: 'generate' }],
    expect: [{ error: '请至少选择一种字符类型' }] },
];
