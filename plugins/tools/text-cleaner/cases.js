export default [
  { name: 'default steps trim lines and drop blank ones', steps: [{ fill: 'input', value: '  a  \n\n   \n\tb\t' }, { click: 'run' }], expect: [{ role: 'output', equals: 'a\nb' }, { role: 'info', contains: '4 行 → 2 行' }] },
  { name: 'dedupe, full-width and joining with a separator', steps: [{ fill: 'input', value: 'ＡＢ\nx\nＡＢ' }, { check: 'step-fullwidth' }, { check: 'step-dedupeLines' }, { check: 'step-joinLines' }, { fill: 'join-with', value: ',' }, { click: 'run' }],
    expect: [{ role: 'output', equals: 'AB,x' }] },
];
