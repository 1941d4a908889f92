export default [
  { name: 'changed, added and removed lines are marked', steps: [{ fill: 'left', value: 'alpha\nbeta\ngamma' }, { fill: 'right', value: 'alpha\nBETA\ngamma\ndelta' }],
    expect: [{ role: 'summary', equals: '新增 2 行，删除 1 行，未变 2 行' }, { role: '[data-kind="del"]', contains: '− beta' },
      { role: '[data-role="rows"] > div:nth-child(3)', contains: '+ BETA' }, { role: '[data-role="rows"] > div:last-child', contains: '+ delta' }] },
  { name: 'ignoring case makes texts equal', steps: [{ fill: 'left', value: 'Hello World' }, { fill: 'right', value: 'hello world' }, { check: 'ignore-case' }],
    expect: [{ role: 'summary', equals: '✓ 两段文本相同' }] },
  { name: 'word mode marks only the changed word', steps: [{ fill: 'left', value: 'the quick fox' }, { fill: 'right', value: 'the slow fox' }, { select: 'mode', value: 'word' }],
    expect: [{ role: '[data-kind="del"]', equals: 'quick' }, { role: '[data-kind="add"]', equals: 'slow' }] },
  { name: 'markup in the compared text stays text', steps: [{ fill: 'left', value: '<img src=x onerror="window.__xss=1">' }, { fill: 'right', value: '<b>x</b>' },
    { run: async ({ frame, root, expect }) => {
      await expect(root.locator('[data-role="rows"] img, [data-role="rows"] b')).toHaveCount(0);
      expect(await frame().evaluate(() => window.__xss)).toBeUndefined();
    } }],
  expect: [{ role: '[data-kind="del"]', contains: '<img src=x onerror' }] },
];
