export default [
  { name: 'builds a POST with a quote in the body safely quoted',
    steps: [{ select: 'method', value: 'POST' }, { fill: 'url', value: 'https://api.example.com/v1/items?a=1&b=2' },
      { fill: 'headers', value: 'Content-Type: application/json' }, { fill: 'body', value: `{"name":"O'Neil"}` }, { click: 'build' }],
    expect: [{ role: 'command', equals: `curl -X POST 'https://api.example.com/v1/items?a=1&b=2' -H 'Content-Type: application/json' --data-raw '{"name":"O'\\''Neil"}'` }] },
  { name: 'parses a multi-line command with quotes and continuations',
    steps: [{ fill: 'curl', value: `curl 'https://x.test/api' \\\n  -H 'Accept: */*' \\\n  -H "X-Token: a\\"b" \\\n  --data-raw '{"q":1}' --compressed` }, { click: 'parse' }],
    expect: [{ role: 'p-method', equals: 'POST' }, { role: 'p-url', equals: 'https://x.test/api' }, { role: 'p-headers', equals: 'Accept: */*\nX-Token: a"b' },
      { role: 'p-body', equals: '{"q":1}' }] },
  { name: 'an unclosed quote is reported', steps: [{ fill: 'curl', value: "curl 'https://x.test" }, { click: 'parse' }], expect: [{ error: '单引号没有闭合' }] },
];
