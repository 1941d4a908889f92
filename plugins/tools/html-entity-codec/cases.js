export default [
  { name: 'markup is escaped, named entities on request', steps: [{ fill: 'input', value: '<a href="x">Tom & Jerry © 2024</a>' }, { select: 'mode', value: 'named' }, { click: 'encode' }],
    expect: [{ role: 'output', equals: '&lt;a href=&quot;x&quot;&gt;Tom &amp; Jerry &copy; 2024&lt;/a&gt;' }] },
  { name: 'named, decimal and hex entities decode; unknown ones stay', steps: [{ fill: 'input', value: '&lt;b&gt; &#20320;&#x597D; &hellip; &bogus; &#xD800;' }, { click: 'decode' }],
    expect: [{ role: 'output', equals: '<b> 你好 … &bogus; &#xD800;' }, { role: 'note', equals: '未识别、原样保留：&bogus; &#xD800;' }] },
];
