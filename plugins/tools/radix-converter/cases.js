export default [
  { name: 'hex to every base, also beyond 2^53', steps: [{ fill: 'value', value: '0xFFFFFFFFFFFFFFFF' }, { fill: 'base', value: '16' }, { click: 'convert' }],
    expect: [{ role: 'b10', equals: '18446744073709551615' }, { role: 'b8', equals: '1777777777777777777777' }, { role: 'b36', equals: '3w5e11264sgsf' }] },
  { name: 'base 7 target and a negative binary input', steps: [{ fill: 'value', value: '-1010' }, { fill: 'base', value: '2' }, { click: 'convert' }],
    expect: [{ role: 'b10', equals: '-10' }, { role: 'b7', equals: '-13' }] },
  { name: 'NOT in 8 bits', steps: [{ fill: 'a', value: '5' }, { select: 'op', value: 'not' }, { select: 'width', value: '8' }, { click: 'calc' }],
    expect: [{ role: 'bit-dec', equals: '250' }] },
  { name: 'a digit outside the base', steps: [{ fill: 'value', value: '129' }, { fill: 'base', value: '8' }, { click: 'convert' }], expect: [{ error: '"9" 不是 8 进制' }] },
];
