export default [
  { name: 'batches of two with quotes and group wrappers', steps: [{ fill: 'input', value: "a\nb\nO'Neil" }, { fill: 'size', value: '2' }, { select: 'quote', value: 'single' }, { fill: 'open', value: 'IN (' }, { fill: 'close', value: ')' }, { click: 'run' }],
    expect: [{ role: 'output', equals: "IN ('a', 'b')\nIN ('O''Neil')" }] },
  { name: 'HTML list preset', steps: [{ fill: 'input', value: 'x\ny' }, { click: 'preset-html' }], expect: [{ role: 'output', equals: '<ul>\n  <li>x</li>\n  <li>y</li>\n</ul>' }] },
  { name: 'a fractional batch size', steps: [{ fill: 'input', value: 'x' }, { fill: 'size', value: '1.5' }, { click: 'run' }], expect: [{ error: '每组数量需为整数' }] },
];
