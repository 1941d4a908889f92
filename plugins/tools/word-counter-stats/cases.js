export default [
  { name: 'mixed Chinese and English text', steps: [{ fill: 'input', value: '你好，世界！Hello world 2024.\n\n第二段。' }],
    expect: [{ role: 'words', equals: '10' }, { role: 'han', equals: '7' }, { role: 'latin', equals: '2' }, { role: 'paragraphs', equals: '2' }, { role: 'lines', equals: '3' }] },
  { name: 'empty text counts zero', steps: [{ fill: 'input', value: '' }], expect: [{ role: 'words', equals: '0' }, { role: 'reading', equals: '0 秒' }] },
];
