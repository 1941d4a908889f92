import { definePlugin, h, textInput, textArea, field, button, row, errorLine, guarded, section, setChildren, table } from '../../kit/index.js';
import { assess } from './logic.js';
import { stats, statGrid } from '../_common/form.js';

const ICON = { ok: '✅', warn: '⚠️', bad: '❌', info: 'ℹ️' };

definePlugin({
  id: 'vps-ip-quality',
  render(body) {
    const ip = textInput({ placeholder: '服务器 IP，如 203.0.113.5', role: 'ip', mono: true });
    const rn = textInput({ placeholder: '可选：反向解析名 (PTR)，如 server1.example-host.net', role: 'ptr', mono: true });
    const owner = textInput({ placeholder: '可选：网络归属 / ASN 组织名，如 AS13335 Cloudflare', role: 'owner' });
    const ping = textArea({ placeholder: '可选：粘贴在本机运行 ping 该 IP 的输出（Linux / macOS / Windows 均可）', rows: 6, role: 'ping' });
    const err = errorLine();
    const [grade, score, usage, type] = stats(['综合评价', 'grade'], ['得分', 'score'], ['用途判断', 'usage'], ['地址类型', 'type']);
    const list = h('div', { role: 'findings' });
    const pingBox = h('div', { role: 'ping-stats' });
    const run = () => guarded(err, () => {
      setChildren(list); setChildren(pingBox);
      const r = assess({ ip: ip.value, reverseName: rn.value, owner: owner.value, ping: ping.value });
      grade.set(r.grade); score.set(String(r.score)); usage.set(r.usage); type.set(r.address.label);
      setChildren(list, r.findings.map((f) => h('div', { dataset: { level: f.level }, text: `${ICON[f.level]} ${f.text}` })));
      if (r.ping) {
        const p = r.ping;
        const ms = (v) => (v === undefined ? '—' : `${v.toFixed(1)} ms`);
        setChildren(pingBox, table(null, [['发送 / 接收', `${p.sent} / ${p.received}`], ['丢包率', `${p.loss.toFixed(1)}%`], ['最小 / 平均 / 最大', `${ms(p.min)} / ${ms(p.avg)} / ${ms(p.max)}`], ['抖动', ms(p.jitter)]]));
      }
    });
    body.append(field('IP 地址', ip), row(field('反向解析名', rn), field('网络归属', owner)), field('Ping 输出', ping), row(button('开始体检', run, { role: 'check' })), err.el,
      statGrid(grade, score, usage, type), section('检查项', list), section('Ping 统计', pingBox),
      h('p', { class: 'ql-tk-muted', text: '离线体检：只分析你填写和粘贴的内容，不会向该 IP 或任何服务发送请求。如需测速，请在本机终端运行 ping 后把结果粘贴到上方。' }));
  },
});
