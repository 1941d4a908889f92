import { definePlugin, h, textInput, field, button, row, errorLine, guarded, section, setChildren, table, output } from '../../kit/index.js';
import { subnetInfo, splitSubnet } from './logic.js';

definePlugin({
  id: 'subnet-mask-calc',
  render(body) {
    const input = textInput({ value: '192.168.1.0/24', role: 'input', mono: true, placeholder: '192.168.1.10/26、10.0.0.0 255.255.0.0 或 2001:db8::/48' });
    const err = errorLine();
    const out = h('div', { role: 'result' });
    const newPrefix = textInput({ role: 'new-prefix', mono: true, placeholder: '如 26' });
    const split = output({ role: 'subnets' });
    const calc = () => guarded(err, () => {
      setChildren(out);
      const r = subnetInfo(input.value);
      const cell = (k, v) => h('span', { dataset: { k }, text: v == null ? '—' : String(v) });
      const rows = r.version === 4 ? [
        ['CIDR', cell('cidr', r.cidr)], ['网络地址', cell('network', r.network)], ['广播地址', cell('broadcast', r.broadcast ?? '无（/31、/32）')], ['子网掩码', cell('mask', r.mask)],
        ['通配符掩码', cell('wildcard', r.wildcard)], ['掩码二进制', cell('binary', r.binaryMask)], ['第一个可用主机', cell('first', r.firstHost)], ['最后一个可用主机', cell('last', r.lastHost)],
        ['地址总数', cell('total', r.total)], ['可用主机数', cell('hosts', r.usable)], ['地址类别', cell('class', r.ipClass)],
      ] : [
        ['CIDR', cell('cidr', r.cidr)], ['网络前缀', cell('network', r.network)], ['第一个地址', cell('first', r.firstHost)], ['最后一个地址', cell('last', r.lastAddress)], ['地址总数', cell('total', r.total)],
      ];
      setChildren(out, table(null, rows));
    });
    input.addEventListener('input', calc);
    body.append(field('IP / 前缀', input), err.el, section('计算结果', out),
      section('子网划分', row(field('划分为前缀', newPrefix), button('划分', () => guarded(err, () => {
        const s = splitSubnet(input.value, newPrefix.value.trim());
        split.set(`共 ${s.count} 个子网${s.count > 256n ? '（仅列出前 256 个）' : ''}：\n${s.list.join('\n')}`);
      }), { role: 'split', variant: 'ghost' })), split));
    calc();
  },
});
