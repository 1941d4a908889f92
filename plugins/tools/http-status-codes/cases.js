export default [
  { name: 'a code and its meaning', steps: [{ fill: 'query', value: '429' }], expect: [{ role: '[data-role="codes"] tbody', contains: ['Too Many Requests', '限流', '4xx 客户端错误'] }] },
  { name: 'a header by keyword', steps: [{ fill: 'query', value: 'cors' }], expect: [{ role: 'headers', contains: 'Access-Control-Allow-Origin' }, { role: 'codes', contains: '没有匹配的状态码' }] },
  { name: 'not an HTTP status', steps: [{ fill: 'query', value: '700' }], expect: [{ error: 'HTTP 状态码范围为 100–599' }] },
];
