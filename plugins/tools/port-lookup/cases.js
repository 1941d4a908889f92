export default [
  { name: 'by number', steps: [{ fill: 'query', value: '3389' }], expect: [{ role: '[data-role="result"] tbody tr', contains: ['RDP', 'Windows 远程桌面'] }, { role: 'note', contains: '注册端口' }] },
  { name: 'by name', steps: [{ fill: 'query', value: 'redis' }], expect: [{ role: '[data-role="result"] tbody', contains: '6379' }, { role: 'note', equals: '共 1 条' }] },
  { name: 'out of range', steps: [{ fill: 'query', value: '99999' }], expect: [{ error: '端口号范围为 0–65535' }] },
];
