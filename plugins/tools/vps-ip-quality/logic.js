// An offline health check of a server's IP: what kind of address it is, whether its reverse name
// and network owner (as the user copied them from their provider or a whois page) look like a
// data centre or a home line, and how a pasted ping run went.
import { classify } from '../subnet-mask-calc/logic.js';

export const HOSTING_WORDS = ['amazon', 'aws', 'google', 'microsoft', 'azure', 'alibaba', 'aliyun', 'tencent', 'huawei', 'oracle', 'digitalocean', 'linode', 'akamai', 'vultr', 'choopa',
  'ovh', 'hetzner', 'contabo', 'leaseweb', 'bandwagon', 'it7', 'racknerd', 'colocrossing', 'hostinger', 'cloudflare', 'fastly', 'scaleway', 'ionos', 'godaddy', 'dmit', 'misaka',
  'kamatera', 'upcloud', 'datacamp', 'm247', 'psychz', 'quadranet', 'cogent', 'zenlayer', 'ucloud', 'kingsoft', 'baidu', 'jd cloud', 'volcengine', 'bytedance'];
const HOSTING_NAME = /(^|[.-])(vps|vm|server|srv|host(ing)?|cloud|dedi(cated)?|colo|static|node|compute|ec2|cdn|dc\d*)([.-]|\d|$)/i;
const HOME_NAME = /(^|[.-])(dyn(amic)?|dsl|adsl|vdsl|cable|pool|dhcp|ppp(oe)?|dial(up)?|broadband|fttx?|ftth|home|res(idential)?|cust(omer)?|mobile|lte|4g|5g)([.-]|\d|$)/i;
const HOME_ISPS = ['chinanet', 'china telecom', 'china unicom', 'china mobile', 'cmnet', 'comcast', 'verizon', 'at&t', 'charter', 'spectrum', 'bt ', 'kddi', 'ntt', 'softbank', 'kt corporation', 'sk broadband', 'deutsche telekom', 'orange', 'vodafone', 'telstra', 'hinet', 'pccw', 'hkbn'];

export function analysePing(text) {
  const s = String(text ?? '');
  if (!s.trim()) return null;
  const times = [...s.matchAll(/(?:time|时间)[=<]\s*([\d.]+)\s*ms/gi)].map((m) => Number(m[1]));
  let sent = null, received = null;
  const lin = /(\d+)\s+packets transmitted,\s+(\d+)\s+(?:packets )?received/i.exec(s);
  const win = /(?:Sent|已发送)\s*=\s*(\d+).*?(?:Received|已接收)\s*=\s*(\d+)/is.exec(s);
  if (lin) [sent, received] = [Number(lin[1]), Number(lin[2])];
  else if (win) [sent, received] = [Number(win[1]), Number(win[2])];
  else if (times.length) [sent, received] = [times.length + (s.match(/(request timed out|请求超时|no answer|unreachable|无法访问)/gi) || []).length, times.length];
  if (sent === null) throw new Error('无法识别的 ping 输出，请粘贴完整的 ping 结果');
  const loss = sent ? (1 - received / sent) * 100 : 100;
  const stats = times.length ? {
    min: Math.min(...times), max: Math.max(...times), avg: times.reduce((a, b) => a + b, 0) / times.length,
    jitter: times.length > 1 ? times.slice(1).reduce((a, t, i) => a + Math.abs(t - times[i]), 0) / (times.length - 1) : 0,
  } : null;
  return { sent, received, loss, ...stats };
}

export function assess({ ip, reverseName = '', owner = '', ping = '' }) {
  const c = classify(ip);
  const findings = [];
  let score = 100;
  const add = (level, text, cost = 0) => { findings.push({ level, text }); score -= cost; };
  if (c.public) add('ok', `公网地址（IPv${c.version}），可从互联网直接访问。`);
  else add('bad', `不是公网地址：${c.label}。VPS 的对外地址应为公网地址，这可能是内网或 NAT 后的地址。`, 60);
  const rn = reverseName.trim().toLowerCase();
  const ow = owner.trim().toLowerCase();
  let usage = '未知';
  if (rn) {
    if (HOME_NAME.test(rn)) { usage = '家庭宽带 / 移动网络'; add('info', `反向解析名「${reverseName.trim()}」带有动态或家宽特征（dyn、pool、dsl、ppp 等）。`); }
    else if (HOSTING_NAME.test(rn) || HOSTING_WORDS.some((w) => rn.includes(w.replace(/ /g, '')))) { usage = '数据中心 / 云主机'; add('info', `反向解析名「${reverseName.trim()}」是机房或云主机的命名方式。`); }
    else add('info', `反向解析名「${reverseName.trim()}」未显示明显的用途特征。`);
  } else add('warn', '未填写反向解析名（PTR）。没有 PTR 记录的服务器发信易被判为垃圾邮件。', 5);
  if (ow) {
    const hosting = HOSTING_WORDS.find((w) => ow.includes(w));
    const home = HOME_ISPS.find((w) => ow.includes(w));
    if (hosting) { usage = '数据中心 / 云主机'; add('info', `网络归属含「${hosting}」：常见云服务或机房运营商，部分网站会对机房 IP 加强验证。`, 10); }
    else if (home) { usage = usage === '未知' ? '家庭宽带 / 移动网络（运营商）' : usage; add('info', `网络归属含「${home.trim()}」：电信运营商网段。`); }
  }
  const p = ping ? analysePing(ping) : null;
  if (p) {
    if (p.loss >= 20) add('bad', `丢包率 ${p.loss.toFixed(1)}%，线路质量差。`, 30);
    else if (p.loss > 0) add('warn', `丢包率 ${p.loss.toFixed(1)}%。`, 10);
    else add('ok', `无丢包（${p.received}/${p.sent}）。`);
    if (p.avg !== undefined) {
      if (p.avg > 250) add('warn', `平均延迟 ${p.avg.toFixed(1)} ms，偏高。`, 10);
      else add('ok', `平均延迟 ${p.avg.toFixed(1)} ms。`);
      if (p.jitter > 30) add('warn', `抖动 ${p.jitter.toFixed(1)} ms，延迟不稳定。`, 10);
    }
  }
  score = Math.max(0, score);
  return { address: c, usage, findings, ping: p, score, grade: score >= 85 ? '良好' : score >= 60 ? '一般' : '较差' };
}
