// Unit tables: each unit's factor to the group's base unit; temperature needs offsets.
export const GROUPS = {
  length: { label: '长度', units: { m: ['米', 1], km: ['千米', 1000], cm: ['厘米', 0.01], mm: ['毫米', 0.001], um: ['微米', 1e-6], nm: ['纳米', 1e-9], in: ['英寸', 0.0254], ft: ['英尺', 0.3048], yd: ['码', 0.9144], mi: ['英里', 1609.344], nmi: ['海里', 1852], li: ['里', 500], zhang: ['丈', 10 / 3], chi: ['尺', 1 / 3], cun: ['寸', 1 / 30] } },
  mass: { label: '重量', units: { kg: ['千克', 1], g: ['克', 0.001], mg: ['毫克', 1e-6], t: ['吨', 1000], lb: ['磅', 0.45359237], oz: ['盎司', 0.028349523125], jin: ['斤', 0.5], liang: ['两', 0.05], ct: ['克拉', 0.0002] } },
  area: { label: '面积', units: { m2: ['平方米', 1], km2: ['平方千米', 1e6], cm2: ['平方厘米', 1e-4], ha: ['公顷', 1e4], mu: ['亩', 10000 / 15], acre: ['英亩', 4046.8564224], ft2: ['平方英尺', 0.09290304], in2: ['平方英寸', 0.00064516] } },
  volume: { label: '体积', units: { l: ['升', 1], ml: ['毫升', 0.001], m3: ['立方米', 1000], cm3: ['立方厘米', 0.001], galUS: ['美制加仑', 3.785411784], galUK: ['英制加仑', 4.54609], qt: ['美制夸脱', 0.946352946], floz: ['美制液量盎司', 0.0295735295625], cup: ['美制杯', 0.2365882365] } },
  temperature: { label: '温度', units: { c: ['摄氏度 ℃', null], f: ['华氏度 ℉', null], k: ['开尔文 K', null], r: ['兰氏度 °R', null] } },
  speed: { label: '速度', units: { mps: ['米/秒', 1], kmh: ['千米/时', 1 / 3.6], mph: ['英里/时', 0.44704], kn: ['节', 1852 / 3600], fps: ['英尺/秒', 0.3048], mach: ['马赫 (15℃ 海平面)', 340.29] } },
  time: { label: '时间', units: { s: ['秒', 1], ms: ['毫秒', 0.001], us: ['微秒', 1e-6], min: ['分钟', 60], h: ['小时', 3600], d: ['天', 86400], wk: ['周', 604800], yr: ['年 (365 天)', 31536000] } },
  data: { label: '存储容量', units: { B: ['字节 B', 1], bit: ['比特 bit', 0.125], KB: ['KB (1000)', 1e3], MB: ['MB (1000²)', 1e6], GB: ['GB (1000³)', 1e9], TB: ['TB (1000⁴)', 1e12], KiB: ['KiB (1024)', 1024], MiB: ['MiB (1024²)', 1024 ** 2], GiB: ['GiB (1024³)', 1024 ** 3], TiB: ['TiB (1024⁴)', 1024 ** 4] } },
  rate: { label: '网速', units: { bps: ['bit/s', 1], Kbps: ['Kbit/s', 1e3], Mbps: ['Mbit/s', 1e6], Gbps: ['Gbit/s', 1e9], Bps: ['字节/秒 B/s', 8], KBps: ['KB/s', 8e3], MBps: ['MB/s', 8e6] } },
  pressure: { label: '压强', units: { pa: ['帕 Pa', 1], kpa: ['千帕 kPa', 1000], mpa: ['兆帕 MPa', 1e6], bar: ['巴 bar', 1e5], atm: ['标准大气压 atm', 101325], psi: ['磅力/平方英寸 psi', 6894.757293168], mmhg: ['毫米汞柱 mmHg', 133.322387415] } },
  energy: { label: '能量', units: { j: ['焦耳 J', 1], kj: ['千焦 kJ', 1000], cal: ['卡 cal', 4.184], kcal: ['千卡 kcal', 4184], wh: ['瓦时 Wh', 3600], kwh: ['千瓦时 (度)', 3.6e6], ev: ['电子伏 eV', 1.602176634e-19] } },
  power: { label: '功率', units: { w: ['瓦 W', 1], kw: ['千瓦 kW', 1000], hp: ['马力 (公制)', 735.49875], hpUS: ['马力 (英制)', 745.69987158227022] } },
  angle: { label: '角度', units: { deg: ['度 °', 1], rad: ['弧度 rad', 180 / Math.PI], grad: ['百分度 grad', 0.9], arcmin: ['角分 ′', 1 / 60], arcsec: ['角秒 ″', 1 / 3600], turn: ['圈', 360] } },
};

const toKelvin = { c: (v) => v + 273.15, f: (v) => (v - 32) * 5 / 9 + 273.15, k: (v) => v, r: (v) => v * 5 / 9 };
const fromKelvin = { c: (v) => v - 273.15, f: (v) => (v - 273.15) * 9 / 5 + 32, k: (v) => v, r: (v) => v * 9 / 5 };

export function convert(group, from, to, value) {
  const g = GROUPS[group];
  if (!g || !g.units[from] || !g.units[to]) throw new Error('未知的单位');
  if (!Number.isFinite(value)) throw new Error('请输入有效的数值');
  if (group === 'temperature') {
    const k = toKelvin[from](value);
    if (k < -1e-9) throw new Error('温度低于绝对零度');
    return fromKelvin[to](k);
  }
  return value * g.units[from][1] / g.units[to][1];
}

export function convertAll(group, from, value) {
  return Object.entries(GROUPS[group].units).map(([id, [label]]) => ({ id, label, value: convert(group, from, id, value) }));
}

export function formatNumber(v) {
  if (v === 0) return '0';
  const a = Math.abs(v);
  if (a >= 1e15 || a < 1e-6) return v.toExponential(6).replace(/\.?0+e/, 'e');
  return String(Number(v.toPrecision(12)));
}
