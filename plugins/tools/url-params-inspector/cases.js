export default [
  { name: 'parts and decoded parameters', steps: [{ fill: 'input', value: 'https://example.com:8443/a/b?q=%E4%BD%A0%E5%A5%BD&x=1#top' }],
    expect: [{ role: 'part-table', contains: ['example.com', '8443', '/a/b', '#top'] }, { role: 'value-0', equals: '你好' }, { role: 'key-1', equals: 'x' }] },
  { name: 'editing a value rebuilds the link', steps: [{ fill: 'input', value: 'https://a.com/p?x=1' }, { fill: 'value-0', value: 'a b&c' }],
    expect: [{ role: 'rebuilt', equals: 'https://a.com/p?x=a+b%26c' }] },
  { name: 'tracking parameters are removed', steps: [{ fill: 'input', value: 'https://a.com/?id=3&utm_source=x&fbclid=y' }, { click: 'strip' }],
    expect: [{ role: 'input', equals: 'https://a.com/?id=3' }] },
  { name: 'something that is not a link', steps: [{ fill: 'input', value: 'not a url' }], expect: [{ error: '无法解析该 URL' }] },
];
