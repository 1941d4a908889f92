export default [
  { name: 'tracking parameters go, real ones stay, duplicates merge',
    steps: [{ fill: 'input', value: '见 https://example.com/a?id=7&utm_source=wx&fbclid=abc，还有 https://example.com/a?id=7 以及(https://b.test/x?spm=1.2#top).' }, { fill: 'extra', value: 'id2' }, { click: 'clean' }],
    expect: [{ role: 'output', equals: 'https://example.com/a?id=7\nhttps://b.test/x#top' }, { role: 'count', equals: '共 2 个链接' }] },
  { name: 'no link in the text', steps: [{ fill: 'input', value: 'nothing here' }, { click: 'clean' }], expect: [{ error: '没有找到' }] },
];
