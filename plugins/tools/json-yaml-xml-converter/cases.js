export default [
  { name: 'JSON to YAML', steps: [{ fill: 'input', value: '{"a":1,"b":[1,2],"c":"中文"}' }, { click: 'convert' }],
    expect: [{ role: 'output', equals: 'a: 1\nb:\n  - 1\n  - 2\nc: 中文\n' }] },
  { name: 'XML with an attribute to JSON', steps: [{ select: 'from', value: 'xml' }, { select: 'to', value: 'json' },
    { fill: 'input', value: '<server id="7"><host>127.0.0.1</host><port>80</port><port>443</port></server>' }, { click: 'convert' }],
    expect: [{ role: 'output', equals: '{\n  "server": {\n    "host": "127.0.0.1",\n    "port": [\n      80,\n      443\n    ],\n    "@_id": "7"\n  }\n}' }] },
  { name: 'broken YAML names the problem', steps: [{ select: 'from', value: 'yaml' }, { fill: 'input', value: 'a: [1, 2\nb: 3' }, { click: 'convert' }],
    expect: [{ error: 'YAML 解析失败' }] },
];
