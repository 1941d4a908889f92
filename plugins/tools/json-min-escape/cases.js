export default [
  { name: 'minify then escape into a string literal', steps: [{ fill: 'input', value: '{\n  "a": "say \\"hi\\"",\n  "b": [1, 2]\n}' }, { click: 'escape' }],
    expect: [{ role: 'output', equals: '"{\\"a\\":\\"say \\\\\\"hi\\\\\\"\\",\\"b\\":[1,2]}"' }] },
  { name: 'an escaped literal without outer quotes unescapes to pretty JSON', steps: [{ fill: 'input', value: '{\\"a\\":\\"中\\\\n文\\"}' }, { click: 'unescape' }],
    expect: [{ role: 'output', equals: '{\n  "a": "中\\n文"\n}' }] },
  { name: 'minifying broken JSON', steps: [{ fill: 'input', value: '{"a":}' }, { click: 'minify' }], expect: [{ error: 'JSON 解析失败' }] },
];
