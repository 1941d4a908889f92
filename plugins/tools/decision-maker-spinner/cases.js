export default [
  { name: 'the wheel lands on one of the options', steps: [{ fill: 'options', value: '甲\n乙\n丙' }, { click: 'spin' }], expect: [{ role: 'result', matches: /^🎯 (甲|乙|丙)$/ }] },
  { name: 'three different winners', steps: [{ fill: 'options', value: 'a,b,c,d,e' }, { fill: 'count', value: '3' }, { click: 'draw-winners' },
    { run: async ({ root, expect }) => { const t = await root.locator('[data-role="winners"]').textContent(); const w = t.split('、'); expect(new Set(w).size).toBe(3); for (const x of w) expect('abcde').toContain(x); } }],
  expect: [{ noError: true }] },
  { name: 'balanced teams', steps: [{ fill: 'options', value: '1\n2\n3\n4\n5' }, { fill: 'teams', value: '2' }, { click: 'make-teams' }],
    expect: [{ role: '[data-team="1"]', matches: /^第 1 组：\d、\d、\d$/ }, { role: '[data-team="2"]', matches: /^第 2 组：\d、\d$/ }] },
  { name: 'one option is no decision', steps: [{ fill: 'options', value: '只有一个' }, { click: 'spin' }], expect: [{ error: '请至少填写两个选项' }] },
];
