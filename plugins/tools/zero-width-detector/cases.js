export default [
  { name: 'hidden characters are found, shown and removed', steps: [{ fill: 'input', value: 'pass\u200Bword\u202E!\uFEFF' }, { click: 'clean' }],
    expect: [{ role: 'summary', contains: '发现 3 个隐形字符' }, { role: 'detail', contains: ['U+200B', 'U+202E', 'U+FEFF'] }, { role: 'revealed', equals: 'pass⟦U+200B⟧word⟦U+202E⟧!⟦U+FEFF⟧' }, { role: 'output', equals: 'password!' }] },
  { name: 'clean text', steps: [{ fill: 'input', value: '普通文本 👨\u200D👩\u200D👧' }, { click: 'clean' }], expect: [{ role: 'summary', contains: '发现 2 个' }, { role: 'output', equals: '普通文本 👨\u200D👩\u200D👧' }] },
];
