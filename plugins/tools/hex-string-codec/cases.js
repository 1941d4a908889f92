export default [
  { name: 'Chinese text as UTF-8 bytes', steps: [{ fill: 'input', value: '你好' }, { click: 'encode' }], expect: [{ role: 'output', equals: 'e4 bd a0 e5 a5 bd' }] },
  { name: '0x and \\x forms, any case, decode', steps: [{ fill: 'input', value: '0xE4 0xBD\\xa0\\xe5:a5:bd 21' }, { click: 'decode' }], expect: [{ role: 'output', equals: '你好!' }] },
  { name: 'odd number of digits', steps: [{ fill: 'input', value: 'e4b' }, { click: 'decode' }], expect: [{ error: '奇数' }] },
];
