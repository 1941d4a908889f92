export default [
  { name: 'Chinese and an emoji as \\u escapes (surrogate pair)', steps: [{ fill: 'input', value: '你好 A😀' }, { click: 'encode' }],
    expect: [{ role: 'output', equals: '\\u4f60\\u597d A\\ud83d\\ude00' }] },
  { name: 'mixed notations decode', steps: [{ fill: 'input', value: '\\u4f60&#x597D;&#65;U+1F600 \\u{4e2d}' }, { click: 'decode' }],
    expect: [{ role: 'output', equals: '你好A😀中' }] },
  { name: 'a lone surrogate is refused', steps: [{ fill: 'input', value: '\\ud83d!' }, { click: 'decode' }], expect: [{ error: '不成对的代理项' }] },
];
