export default [
  { name: 'Chinese text encodes as UTF-8 Base64', steps: [{ fill: 'input', value: '你好' }, { click: 'b64-encode' }], expect: [{ role: 'output', equals: '5L2g5aW9' }, { noError: true }] },
  { name: 'URL-safe Base64 without padding decodes', steps: [{ fill: 'input', value: '5L2g5aW9\n8J-YgA' }, { click: 'b64-decode' }], expect: [{ role: 'output', equals: '你好😀' }] },
  { name: 'URL encoding of reserved characters and Chinese', steps: [{ fill: 'input', value: 'a b&c=中' }, { click: 'url-encode' }], expect: [{ role: 'output', equals: 'a%20b%26c%3D%E4%B8%AD' }] },
  { name: 'invalid Base64 shows an error', steps: [{ fill: 'input', value: '5L2g*5aW9' }, { click: 'b64-decode' }], expect: [{ error: '不是有效的 Base64' }] },
  { name: 'Base64 of non-UTF-8 bytes is reported, not shown as garbage', steps: [{ fill: 'input', value: '//79' }, { click: 'b64-decode' }], expect: [{ error: 'UTF-8' }] },
];
