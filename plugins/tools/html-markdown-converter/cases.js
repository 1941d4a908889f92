const inert = async ({ frame, root, expect }) => {
  await expect(root.locator('[data-role="preview"] script, [data-role="preview"] [onerror]')).toHaveCount(0);
  expect(await frame().evaluate(() => [window.__xss, window.__xss2])).toEqual([undefined, undefined]);
};
export default [
  { name: 'HTML to Markdown', steps: [{ fill: 'html', value: '<h2>Title</h2><p>Hello <strong>world</strong> <a href="https://a.cn/">link</a></p><ul><li>one</li><li>two</li></ul>' }, { click: 'to-markdown' }],
    expect: [{ role: 'markdown', equals: '## Title\n\nHello **world** [link](https://a.cn/)\n\n-   one\n-   two' }, { role: '[data-role="preview"] h2', equals: 'Title' }] },
  { name: 'Markdown to HTML drops scripts and handlers', steps: [{ fill: 'markdown', value: '# T\n\n<script>window.__xss=1</script><img src=x onerror="window.__xss2=1">' }, { click: 'to-html' }, { run: inert }],
    expect: [{ role: 'html', contains: '<h1>T</h1>' }, { role: 'html', notContains: 'onerror' }, { role: 'html', notContains: '<script' }] },
  { name: 'script in pasted HTML is not run and not kept', steps: [{ fill: 'html', value: '<p>ok</p><script>window.__xss=1</script><img src=x onerror="window.__xss2=1">' }, { click: 'to-markdown' }, { run: inert }],
    expect: [{ role: 'markdown', notContains: 'script' }, { role: 'markdown', contains: 'ok' }] },
];
