const k = (name) => `[data-k="${name}"]`;
export default [
  { name: 'a /26 has 62 hosts', steps: [{ fill: 'input', value: '192.168.1.77/26' }],
    expect: [{ role: k('hosts'), equals: '62' }, { role: k('network'), equals: '192.168.1.64' }, { role: k('broadcast'), equals: '192.168.1.127' }, { role: k('mask'), equals: '255.255.255.192' }, { role: k('last'), equals: '192.168.1.126' }] },
  { name: 'a dotted mask and a point-to-point /31', steps: [{ fill: 'input', value: '10.1.1.0 255.255.255.254' }], expect: [{ role: k('cidr'), equals: '10.1.1.0/31' }, { role: k('hosts'), equals: '2' }] },
  { name: 'splitting a /24 into /26', steps: [{ fill: 'input', value: '10.0.0.0/24' }, { fill: 'new-prefix', value: '26' }, { click: 'split' }],
    expect: [{ role: 'subnets', equals: '共 4 个子网：\n10.0.0.0/26\n10.0.0.64/26\n10.0.0.128/26\n10.0.0.192/26' }] },
  { name: 'an IPv6 /48', steps: [{ fill: 'input', value: '2001:db8:abcd:12::1/48' }], expect: [{ role: k('network'), equals: '2001:db8:abcd::' }, { role: k('total'), equals: String(2n ** 80n) }] },
  { name: 'a mask with holes', steps: [{ fill: 'input', value: '10.0.0.0 255.0.255.0' }], expect: [{ error: '子网掩码的 1 必须连续' }] },
];
