export default [
  { name: 'quoted fields with commas, quotes and a line break', steps: [{ fill: 'input', value: 'name,note\n张三,"北京, ""朝阳""\n二行"\n李四,ok' }, { click: 'to-json' }],
    expect: [{ role: 'output', equals: '[\n  {\n    "name": "张三",\n    "note": "北京, \\"朝阳\\"\\n二行"\n  },\n  {\n    "name": "李四",\n    "note": "ok"\n  }\n]' }] },
  { name: 'objects with different keys become one table', steps: [{ fill: 'input', value: '[{"a":1,"b":"x,y"},{"c":true}]' }, { click: 'to-csv' }],
    expect: [{ role: 'output', equals: 'a,b,c\n1,"x,y",\n,,true' }] },
  { name: 'an unclosed quote is reported with its line', steps: [{ fill: 'input', value: 'a,b\n1,"2\n3,4' }, { click: 'to-json' }],
    expect: [{ error: '第 2 行开始的引号没有闭合' }] },
];
