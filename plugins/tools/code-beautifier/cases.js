export default [
  { name: 'JavaScript is indented', steps: [{ fill: 'input', value: 'function f(a){if(a){return 1}else{return 2}}' }, { click: 'format' }],
    expect: [{ role: 'output', equals: 'function f(a) {\n  if (a) {\n    return 1\n  } else {\n    return 2\n  }\n}' }] },
  { name: 'CSS minified and HTML formatted', steps: [{ select: 'lang', value: 'css' }, { fill: 'input', value: 'a  { color : red ; }\n/* x */ b{margin:0}' }, { click: 'minify' }],
    expect: [{ role: 'output', equals: 'a{color:red}b{margin:0}' }] },
  { name: 'HTML with four spaces', steps: [{ select: 'lang', value: 'html' }, { select: 'indent', value: '4' }, { fill: 'input', value: '<div><p>hi</p><ul><li>a</li></ul></div>' }, { click: 'format' }],
    expect: [{ role: 'output', equals: '<div>\n    <p>hi</p>\n    <ul>\n        <li>a</li>\n    </ul>\n</div>' }] },
  { name: 'broken JSON is located', steps: [{ select: 'lang', value: 'json' }, { fill: 'input', value: '{"a": 1,}' }, { click: 'format' }], expect: [{ error: 'JSON 语法错误' }] },
];
