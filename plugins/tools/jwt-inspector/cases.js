// Header {"alg":"HS256","typ":"JWT"}; payload {"sub":"1234567890","name":"张三","iat":1516239022,"exp":1516242622}.
const TOKEN = 'eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9.eyJzdWIiOiIxMjM0NTY3ODkwIiwibmFtZSI6IuW8oOS4iSIsImlhdCI6MTUxNjIzOTAyMiwiZXhwIjoxNTE2MjQyNjIyfQ.c2lnbmF0dXJl';
export default [
  { name: 'header and payload decoded, expiry shown', steps: [{ fill: 'input', value: `Bearer ${TOKEN}` }, { click: 'decode' }],
    expect: [{ role: 'header', equals: '{\n  "alg": "HS256",\n  "typ": "JWT"\n}' }, { role: 'payload', contains: '"name": "张三"' },
      { role: 'claims', contains: ['过期时间 (exp)2018-01-18T02:30:22.000Z已过期', '签名未校验'] }] },
  { name: 'two segments are not a token', steps: [{ fill: 'input', value: 'abc.def' }, { click: 'decode' }], expect: [{ error: '三段' }] },
  { name: 'a payload that is not JSON', steps: [{ fill: 'input', value: 'eyJhbGciOiJub25lIn0.bm90IGpzb24.' }, { click: 'decode' }], expect: [{ error: '载荷不是有效的' }] },
];
