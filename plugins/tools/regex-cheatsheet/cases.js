export default [
  { name: 'mobile numbers pulled from text', steps: [{ fill: 'text', value: '张三 13812345678，李四 15900001111，座机 010-88886666，又是 13812345678' }, { click: 'extract-cn-mobile' }],
    expect: [{ role: 'result', equals: '13812345678\n15900001111' }, { role: 'info', contains: '共提取 2 项' }] },
  { name: 'ID numbers with a wrong check digit are left out', steps: [{ fill: 'text', value: '11010519491231002X 110105194912310021' }, { click: 'extract-cn-id' }],
    expect: [{ role: 'result', equals: '11010519491231002X' }] },
  { name: 'search narrows the list', steps: [{ fill: 'search', value: 'IPv4' }], expect: [{ role: 'list', contains: 'IPv4 地址' }, { role: 'list', notContains: '手机号' }] },
];
