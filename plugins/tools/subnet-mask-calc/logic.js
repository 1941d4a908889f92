// IPv4 and IPv6 address arithmetic with BigInt, CIDR blocks, and the special-purpose ranges
// (IANA registries) used to classify an address.
export function parseIPv4(text) {
  const s = String(text ?? '').trim();
  const parts = s.split('.');
  if (parts.length !== 4 || parts.some((p) => !/^\d{1,3}$/.test(p) || Number(p) > 255 || (p.length > 1 && p[0] === '0'))) return null;
  return parts.reduce((acc, p) => (acc << 8n) | BigInt(p), 0n);
}

export function formatIPv4(n) {
  return [24n, 16n, 8n, 0n].map((s) => String((n >> s) & 255n)).join('.');
}

export function parseIPv6(text) {
  let s = String(text ?? '').trim().replace(/^\[|\]$/g, '');
  if (s.includes('%')) s = s.slice(0, s.indexOf('%'));
  if (!/^[0-9a-fA-F:.]+$/.test(s) || (s.match(/::/g) || []).length > 1) return null;
  let tail = [];
  const v4 = /(\d+\.\d+\.\d+\.\d+)$/.exec(s);
  if (v4) {
    const n = parseIPv4(v4[1]);
    if (n === null) return null;
    tail = [Number(n >> 16n), Number(n & 0xffffn)].map((x) => x.toString(16));
    s = s.slice(0, -v4[1].length) + (s.endsWith(`::${v4[1]}`) ? '' : '');
    if (s.endsWith(':') && !s.endsWith('::')) s = s.slice(0, -1);
  }
  const [head, rest] = s.includes('::') ? s.split('::') : [s, null];
  const hs = head ? head.split(':') : [];
  const rs = rest ? rest.split(':') : [];
  const groups = rest === null ? [...hs, ...tail] : null;
  let all;
  if (groups) all = groups;
  else {
    const fill = 8 - hs.length - rs.length - tail.length;
    if (fill < 1) return null;
    all = [...hs, ...Array(fill).fill('0'), ...rs, ...tail];
  }
  if (all.length !== 8 || all.some((g) => !/^[0-9a-fA-F]{1,4}$/.test(g))) return null;
  return all.reduce((acc, g) => (acc << 16n) | BigInt(parseInt(g, 16)), 0n);
}

// RFC 5952 text: lower case, longest zero run (two groups or more) shortened to "::".
export function formatIPv6(n) {
  const g = Array.from({ length: 8 }, (_, i) => Number((n >> BigInt((7 - i) * 16)) & 0xffffn));
  let best = [-1, 0];
  for (let i = 0; i < 8;) {
    if (g[i] !== 0) { i += 1; continue; }
    let j = i;
    while (j < 8 && g[j] === 0) j += 1;
    if (j - i > best[1]) best = [i, j - i];
    i = j;
  }
  const hex = g.map((x) => x.toString(16));
  if (best[1] < 2) return hex.join(':');
  return `${hex.slice(0, best[0]).join(':')}::${hex.slice(best[0] + best[1]).join(':')}`;
}

export function parseAddress(text) {
  const v4 = parseIPv4(text);
  if (v4 !== null) return { version: 4, value: v4, bits: 32 };
  const v6 = parseIPv6(text);
  if (v6 !== null) return { version: 6, value: v6, bits: 128 };
  return null;
}

const mask = (bits, prefix) => (prefix === 0 ? 0n : ((1n << BigInt(bits)) - 1n) ^ ((1n << BigInt(bits - prefix)) - 1n));

// "192.168.1.10/26", "10.0.0.0 255.255.255.0", "2001:db8::/48".
export function parseCidr(text) {
  const s = String(text ?? '').trim();
  if (!s) throw new Error('请输入 IP 地址与前缀，如 192.168.1.0/24');
  let [addr, pre] = s.split(/\s*\/\s*|\s+/);
  const a = parseAddress(addr);
  if (!a) throw new Error(`不是有效的 IP 地址：${addr}`);
  let prefix;
  if (pre === undefined) prefix = a.bits;
  else if (/^\d{1,3}$/.test(pre)) prefix = Number(pre);
  else if (a.version === 4 && parseIPv4(pre) !== null) prefix = maskToPrefix(pre);
  else throw new Error(`无效的前缀或掩码：${pre}`);
  if (prefix < 0 || prefix > a.bits) throw new Error(`前缀长度需在 0 到 ${a.bits} 之间`);
  return { ...a, prefix };
}

export function maskToPrefix(maskText) {
  const m = parseIPv4(maskText);
  if (m === null) throw new Error(`不是有效的子网掩码：${maskText}`);
  const bin = m.toString(2).padStart(32, '0');
  if (!/^1*0*$/.test(bin)) throw new Error(`子网掩码的 1 必须连续：${maskText}`);
  return bin.indexOf('0') === -1 ? 32 : bin.indexOf('0');
}

export function subnetInfo(text) {
  const c = parseCidr(text);
  const m = mask(c.bits, c.prefix);
  const network = c.value & m;
  const last = network | (((1n << BigInt(c.bits)) - 1n) ^ m);
  const total = 1n << BigInt(c.bits - c.prefix);
  const fmt = c.version === 4 ? formatIPv4 : formatIPv6;
  const r = { version: c.version, prefix: c.prefix, address: fmt(c.value), network: fmt(network), total, cidr: `${fmt(network)}/${c.prefix}` };
  if (c.version === 4) {
    // /31 point-to-point links (RFC 3021) use both addresses; /32 is one host.
    const usable = c.prefix >= 31 ? total : total - 2n;
    Object.assign(r, {
      mask: formatIPv4(m), wildcard: formatIPv4(m ^ 0xffffffffn), broadcast: c.prefix >= 31 ? null : formatIPv4(last),
      firstHost: formatIPv4(c.prefix >= 31 ? network : network + 1n), lastHost: formatIPv4(c.prefix >= 31 ? last : last - 1n), usable,
      binaryMask: m.toString(2).padStart(32, '0').replace(/(.{8})(?!$)/g, '$1.'), ipClass: ipv4Class(c.value),
    });
  } else {
    Object.assign(r, { lastAddress: formatIPv6(last), firstHost: formatIPv6(network), lastHost: formatIPv6(last), usable: total });
  }
  return r;
}

function ipv4Class(n) {
  const first = Number(n >> 24n);
  return first < 128 ? 'A' : first < 192 ? 'B' : first < 224 ? 'C' : first < 240 ? 'D（组播）' : 'E（保留）';
}

// Splits a block into equal smaller blocks (at most 256 listed).
export function splitSubnet(text, newPrefix) {
  const c = parseCidr(text);
  const p = Number(newPrefix);
  if (!Number.isInteger(p) || p < c.prefix || p > c.bits) throw new Error(`新前缀需在 ${c.prefix} 到 ${c.bits} 之间`);
  const count = 1n << BigInt(p - c.prefix);
  const size = 1n << BigInt(c.bits - p);
  const base = c.value & mask(c.bits, c.prefix);
  const fmt = c.version === 4 ? formatIPv4 : formatIPv6;
  const shown = count > 256n ? 256n : count;
  const list = [];
  for (let i = 0n; i < shown; i += 1n) list.push(`${fmt(base + i * size)}/${p}`);
  return { count, list };
}

export const SPECIAL_V4 = [
  ['0.0.0.0/8', '本网络（"this network"）', 'reserved'], ['10.0.0.0/8', '私有地址 (RFC 1918)', 'private'], ['100.64.0.0/10', '运营商级 NAT 共享地址 (CGNAT)', 'cgnat'],
  ['127.0.0.0/8', '环回地址', 'loopback'], ['169.254.0.0/16', '链路本地地址（自动分配）', 'link-local'], ['172.16.0.0/12', '私有地址 (RFC 1918)', 'private'],
  ['192.0.0.0/24', 'IETF 协议分配', 'reserved'], ['192.0.2.0/24', '文档示例地址 TEST-NET-1', 'documentation'], ['192.88.99.0/24', '6to4 中继（已废弃）', 'reserved'],
  ['192.168.0.0/16', '私有地址 (RFC 1918)', 'private'], ['198.18.0.0/15', '网络设备基准测试', 'reserved'], ['198.51.100.0/24', '文档示例地址 TEST-NET-2', 'documentation'],
  ['203.0.113.0/24', '文档示例地址 TEST-NET-3', 'documentation'], ['224.0.0.0/4', '组播地址', 'multicast'], ['240.0.0.0/4', '保留地址', 'reserved'],
  ['255.255.255.255/32', '受限广播地址', 'broadcast'],
];
export const SPECIAL_V6 = [
  ['::/128', '未指定地址', 'reserved'], ['::1/128', '环回地址', 'loopback'], ['::ffff:0:0/96', 'IPv4 映射地址', 'mapped'], ['64:ff9b::/96', 'NAT64 转换地址', 'reserved'],
  ['100::/64', '丢弃前缀', 'reserved'], ['2001::/32', 'Teredo 隧道', 'tunnel'], ['2001:db8::/32', '文档示例地址', 'documentation'], ['2002::/16', '6to4 地址', 'tunnel'],
  ['fc00::/7', '唯一本地地址 (ULA，相当于私有地址)', 'private'], ['fe80::/10', '链路本地地址', 'link-local'], ['ff00::/8', '组播地址', 'multicast'],
];

function inBlock(value, bits, cidr) {
  const c = parseCidr(cidr);
  const m = mask(bits, c.prefix);
  return (value & m) === (c.value & m);
}

export function classify(text) {
  const a = parseAddress(text);
  if (!a) throw new Error(`不是有效的 IPv4 或 IPv6 地址：${String(text ?? '').trim() || '（空）'}`);
  const table = a.version === 4 ? SPECIAL_V4 : SPECIAL_V6;
  const hits = table.filter(([cidr]) => inBlock(a.value, a.bits, cidr)).sort((x, y) => parseCidr(y[0]).prefix - parseCidr(x[0]).prefix);
  const hit = hits[0];
  let kind = hit ? hit[2] : 'public';
  if (a.version === 6 && !hit && !inBlock(a.value, 128, '2000::/3')) kind = 'reserved';
  const fmt = a.version === 4 ? formatIPv4 : formatIPv6;
  const out = {
    version: a.version, address: fmt(a.value), kind, label: hit ? hit[1] : kind === 'public' ? '公网地址（全球单播）' : '未分配 / 保留地址', block: hit ? hit[0] : null,
    public: kind === 'public', integer: a.value.toString(), hex: `0x${a.value.toString(16).padStart(a.bits / 4, '0')}`,
  };
  if (a.version === 4) {
    out.binary = a.value.toString(2).padStart(32, '0').replace(/(.{8})(?!$)/g, '$1.');
    out.reverse = `${formatIPv4(a.value).split('.').reverse().join('.')}.in-addr.arpa`;
    out.mapped = `::ffff:${formatIPv4(a.value)}`;
  } else {
    out.expanded = Array.from({ length: 8 }, (_, i) => ((a.value >> BigInt((7 - i) * 16)) & 0xffffn).toString(16).padStart(4, '0')).join(':');
    out.reverse = `${out.expanded.replace(/:/g, '').split('').reverse().join('.')}.ip6.arpa`;
    if (kind === 'mapped') out.embeddedV4 = formatIPv4(a.value & 0xffffffffn);
  }
  return out;
}
