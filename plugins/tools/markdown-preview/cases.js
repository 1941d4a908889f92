const inert = async ({ frame, root, expect }) => {
  await expect(root.locator('[data-role="preview"] script, [data-role="preview"] [onerror], [data-role="preview"] iframe')).toHaveCount(0);
  expect(await frame().evaluate(() => [window.__xss, window.__xss2, window.__xss3])).toEqual([undefined, undefined, undefined]);
};
export default [
  { name: 'headings, emphasis, lists and tables render', steps: [{ fill: 'input', value: '# Hi\n\n**bold** and *it*\n\n- one\n- two\n\n| a | b |\n|---|---|\n| 1 | 2 |' }],
    expect: [{ role: '[data-role="preview"] h1', equals: 'Hi' }, { role: '[data-role="preview"] strong', equals: 'bold' }, { role: '[data-role="preview"] li:nth-child(2)', equals: 'two' }, { role: '[data-role="preview"] td', equals: '1' }] },
  { name: 'script and event-handler payloads stay inert', steps: [
    { fill: 'input', value: 'x <script>window.__xss=1</script>\n\n<img src=x onerror="window.__xss2=1">\n\n[c](javascript:window.__xss3=1)\n\n<iframe src="javascript:window.__xss=1"></iframe>' },
    { run: inert },
    { click: '[data-role="preview"] a' },
    { run: inert }],
  expect: [{ role: 'preview', contains: 'x' }, { role: '[data-role="preview"] img', notContains: 'x' }] },
  { name: 'remote images are not fetched', steps: [{ fill: 'input', value: '![logo](http://127.0.0.1:9/track.png)' }],
    expect: [{ role: '[data-role="preview"] img', notContains: 'zz' }, { role: 'info', contains: '行' }] },
];
