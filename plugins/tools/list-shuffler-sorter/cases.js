export default [
  { name: 'natural sort and reverse', steps: [{ fill: 'input', value: 'b10\na2\nb9\n\n' }, { click: 'sort-asc' }], expect: [{ role: 'output', equals: 'a2\nb9\nb10' }, { role: 'info', equals: '3 项' }] },
  { name: 'dedupe ignoring case', steps: [{ fill: 'input', value: 'Apple\napple\nPear\nAPPLE' }, { check: 'ignore-case' }, { click: 'dedupe' }],
    expect: [{ role: 'output', equals: 'Apple\nPear' }, { role: 'info', equals: '2 项（移除 2 个重复）' }] },
  { name: 'shuffle keeps every item', steps: [{ fill: 'input', value: 'a,b,c,d,e' }, { select: 'separator', value: 'comma' }, { click: 'shuffle' },
    { run: async ({ root, expect }) => { const v = await root.locator('[data-role="output"]').inputValue(); expect(v.split('\n').sort()).toEqual(['a', 'b', 'c', 'd', 'e']); } }],
  expect: [{ role: 'info', equals: '5 项' }] },
  { name: 'picking more than there are', steps: [{ fill: 'input', value: 'a\nb' }, { fill: 'pick-count', value: '3' }, { click: 'pick' }], expect: [{ error: '列表只有 2 项，无法抽取 3 项' }] },
];
