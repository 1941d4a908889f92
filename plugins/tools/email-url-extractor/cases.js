export default [
  { name: 'every kind from one text', steps: [{ fill: 'input', value: '邮件 a@b.com、x.y@corp.cn；官网 https://ex.com/a?b=1。电话 13812345678，服务器 10.0.0.1 与 300.1.1.1，v6 2001:db8::1。重复 a@b.com' }],
    expect: [{ role: 'out-email', equals: 'a@b.com\nx.y@corp.cn' }, { role: 'out-url', equals: 'https://ex.com/a?b=1' }, { role: 'out-phone', equals: '13812345678' },
      { role: 'out-ipv4', equals: '10.0.0.1' }, { role: 'out-ipv6', equals: '2001:db8::1' }] },
  { name: 'duplicates kept when asked', steps: [{ fill: 'input', value: 'a@b.com a@b.com' }, { uncheck: 'unique' }], expect: [{ role: 'out-email', equals: 'a@b.com\na@b.com' }] },
];
