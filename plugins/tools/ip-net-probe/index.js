import { definePlugin, h, textArea, field, section, setChildren, table, errorLine, row, button } from '../../kit/index.js';
import { classify } from '../subnet-mask-calc/logic.js';

// Everything here is read locally: the browser's own view of its network and the addresses the
// user types. Nothing is sent anywhere.
function environment() {
  const n = globalThis.navigator || {};
  const c = n.connection || {};
  const tz = Intl.DateTimeFormat().resolvedOptions().timeZone;
  const off = -new Date().getTimezoneOffset();
  return [
    ['联网状态', n.onLine === false ? '离线' : '在线'],
    ['网络类型（估计）', c.effectiveType ? `${c.effectiveType}${c.type ? ` / ${c.type}` : ''}` : '浏览器未提供'],
    ['估计下行带宽', c.downlink ? `${c.downlink} Mbps` : '浏览器未提供'],
    ['估计往返时延', c.rtt ? `${c.rtt} ms` : '浏览器未提供'],
    ['省流量模式', c.saveData ? '开启' : '关闭或未知'],
    ['时区', `${tz}（UTC${off >= 0 ? '+' : '−'}${String(Math.floor(Math.abs(off) / 60)).padStart(2, '0')}:${String(Math.abs(off) % 60).padStart(2, '0')}）`],
    ['首选语言', (n.languages || [n.language]).filter(Boolean).join(', ')],
    ['屏幕', globalThis.screen ? `${screen.width} × ${screen.height} @${globalThis.devicePixelRatio || 1}x` : '未知'],
    ['User-Agent', n.userAgent || ''],
  ];
}

definePlugin({
  id: 'ip-net-probe',
  render(body) {
    const env = h('div', { role: 'environment' });
    const input = textArea({ placeholder: '每行一个 IPv4 / IPv6 地址，如\n8.8.8.8\n192.168.1.1\n2400:3200::1', rows: 5, role: 'input' });
    const err = errorLine();
    const out = h('div', { role: 'result', style: { overflowX: 'auto' } });
    const check = () => {
      err.clear();
      const lines = input.value.split(/\r?\n/).map((s) => s.trim()).filter(Boolean);
      const rows = lines.map((ip) => {
        try {
          const c = classify(ip);
          return [ip, `IPv${c.version}`, h('span', { dataset: { kind: c.kind }, text: c.label }), c.public ? '✅ 是' : '否', c.reverse, c.version === 4 ? c.integer : c.expanded];
        } catch (e) {
          return [ip, '—', h('span', { dataset: { kind: 'invalid' }, class: 'ql-tk-error', text: e.message }), '—', '—', '—'];
        }
      });
      setChildren(out, rows.length ? table(['输入', '版本', '类型', '公网', '反向解析名 (PTR)', '整数 / 完整形式'], rows) : null);
      if (rows.some((r) => r[1] === '—')) err.show('部分输入不是有效的 IP 地址，见下表');
    };
    input.addEventListener('input', check);
    body.append(section('本机网络环境（浏览器可见的信息，仅在本地读取）', env, row(button('刷新', () => setChildren(env, table(null, environment())), { variant: 'ghost', role: 'refresh' }))),
      field('IP 地址校验与归类（离线）', input), err.el, out,
      h('p', { class: 'ql-tk-muted', text: '本工具不联网：不会查询你的公网 IP、地理位置或归属运营商，也不会向任何地址发送请求。' }));
    setChildren(env, table(null, environment()));
  },
});
