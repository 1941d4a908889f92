export default [
  { name: 'formats with sorted keys and highlights keys and literals',
    steps: [{ fill: 'input', value: '{"b":[1,true],"a":"x"}' }, { check: 'sort' }, { click: 'format' }],
    expect: [{ role: 'output', equals: '{\n  "a": "x",\n  "b": [\n    1,\n    true\n  ]\n}' }, { role: '[data-role="output"] .ql-tk-j-key', equals: '"a"' },
      { role: '[data-role="output"] .ql-tk-j-lit', equals: 'true' }, { role: 'status', contains: '有效' }] },
  { name: 'a syntax error names the line and column', steps: [{ fill: 'input', value: '{\n  "a": 1,\n}' }, { click: 'format' }],
    expect: [{ error: '第 3 行' }, { role: 'output', equals: '' }] },
];
