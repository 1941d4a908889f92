export default [
  { name: 'encrypts and decrypts back with the same passphrase',
    steps: [{ fill: 'input', value: '机密 text ✓' }, { fill: 'passphrase', value: 'correct horse' }, { click: 'encrypt' }, { waitFor: '[data-role="busy"] >> text=完成' },
      { click: 'swap' }, { click: 'decrypt' }],
    expect: [{ role: 'output', equals: '机密 text ✓' }, { noError: true }] },
  { name: 'a wrong passphrase fails clearly',
    steps: [{ fill: 'input', value: 'x' }, { fill: 'passphrase', value: 'one' }, { click: 'encrypt' }, { waitFor: '[data-role="busy"] >> text=完成' },
      { click: 'swap' }, { fill: 'passphrase', value: 'two' }, { click: 'decrypt' }],
    expect: [{ error: '口令错误或密文已被改动' }, { role: 'output', equals: '' }] },
];
