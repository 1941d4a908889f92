import { linuxPing } from './ping-samples.js';

const PING = linuxPing([[1, 30.1], [2, 32.1], [3, 31.1]]);
export default [
  { name: 'a cloud server with a clean ping', steps: [{ fill: 'ip', value: '45.77.1.2' }, { fill: 'ptr', value: '45.77.1.2.vultrusercontent.com' }, { fill: 'owner', value: 'AS20473 Vultr' }, { fill: 'ping', value: PING }, { click: 'check' }],
    expect: [{ role: 'usage', equals: '数据中心 / 云主机' }, { role: 'type', equals: '公网地址（全球单播）' }, { role: 'ping-stats', contains: ['3 / 3', '0.0%', '30.1 ms / 31.1 ms / 32.1 ms'] }, { role: 'grade', equals: '良好' }] },
  { name: 'a private address fails', steps: [{ fill: 'ip', value: '192.168.0.10' }, { click: 'check' }], expect: [{ role: 'grade', equals: '较差' }, { role: '[data-level="bad"]', contains: '不是公网地址' }] },
  { name: 'unreadable ping output', steps: [{ fill: 'ip', value: '8.8.8.8' }, { fill: 'ping', value: 'something else' }, { click: 'check' }], expect: [{ error: '无法识别的 ping 输出' }] },
];
