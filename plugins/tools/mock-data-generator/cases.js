export default [
  { name: 'three JSON records with the chosen fields', steps: [{ fill: 'count', value: '3' }, { check: 'f-age' }, { uncheck: 'f-city' }, { click: 'generate' }],
    expect: [{ role: 'output', matches: /^\[(\s*\{\s*"姓名": "[\u4e00-\u9fff]{2,3}",\s*"手机号": "1[3-9]\d{9}",\s*"邮箱": "[a-z]+\.[a-z]+\d+@[a-z.]+",\s*"年龄": \d{2}\s*\},?){3}\s*\]$/ }] },
  { name: 'SQL statements quote text values', steps: [{ fill: 'count', value: '2' }, { select: 'format', value: 'sql' }, { click: 'generate' }],
    expect: [{ role: 'output', matches: /^(INSERT INTO mock_data \(姓名, 手机号, 邮箱, 城市\) VALUES \('[^']+', '1\d{10}', '[^']+@[^']+', '[^']+市'\);\n?){2}$/ }] },
  { name: 'no field chosen', steps: [{ uncheck: 'f-name' }, { uncheck: 'f-phone' }, { uncheck: 'f-email' }, { uncheck: 'f-city' }, { click: 'generate' }],
    expect: [{ error: '请至少选择一个字段' }] },
];
