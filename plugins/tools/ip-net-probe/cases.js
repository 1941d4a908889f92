export default [
  { name: 'addresses are classified offline', steps: [{ fill: 'input', value: '8.8.8.8\n192.168.1.1\n::1\n100.64.0.7' }],
    expect: [{ role: '[data-role="result"] tbody tr:nth-child(1)', contains: ['IPv4', '公网地址', '8.8.8.8.in-addr.arpa', '134744072'] }, { role: '[data-role="result"] tbody tr:nth-child(2) [data-kind]', equals: '私有地址 (RFC 1918)' },
      { role: '[data-role="result"] tbody tr:nth-child(3)', contains: ['IPv6', '环回地址'] }, { role: '[data-kind="cgnat"]', contains: 'CGNAT' }, { noError: true }] },
  { name: 'the environment is read locally', steps: [{ click: 'refresh' }], expect: [{ role: 'environment', contains: ['联网状态', '时区', 'User-Agent'] }] },
  { name: 'a bad address is named', steps: [{ fill: 'input', value: '1.2.3.4\n999.1.1.1' }], expect: [{ error: '部分输入不是有效的 IP 地址' }, { role: '[data-kind="invalid"]', contains: '999.1.1.1' }] },
];
