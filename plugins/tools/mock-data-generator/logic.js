// Made-up test records (names, phone numbers, e-mail addresses, …) from a secure random source.
import { randomInt, uuidV4 } from '../password-batch-generator/logic.js';

const SURNAMES = '王李张刘陈杨黄赵吴周徐孙马朱胡郭何林罗高郑梁谢宋唐许韩冯邓曹彭曾肖田董袁潘蒋蔡余杜叶程苏魏吕丁任沈姚卢姜崔钟谭陆汪范金石廖贾夏韦付方白邹孟熊秦邱江尹薛闫段雷侯龙史陶黎贺顾毛郝龚邵万钱严覃武戴莫孔向汤';
const GIVEN = '伟芳娜敏静丽强磊军洋勇艳杰娟涛明超秀霞平刚桂英华玉兰萍红梅鑫波斌宇浩凯健俊帆帅旭宁龙林欣怡晨阳思雨轩子涵梓睿博文佳琪';
const CITIES = ['北京市', '上海市', '广州市', '深圳市', '杭州市', '成都市', '武汉市', '南京市', '西安市', '重庆市', '苏州市', '天津市', '长沙市', '郑州市', '青岛市'];
const STREETS = ['人民路', '中山路', '解放路', '建设路', '和平路', '新华路', '文化路', '长江路', '黄河路', '科技路'];
const COMPANY_A = ['星辰', '云帆', '海纳', '远景', '博雅', '启明', '天工', '华信', '卓越', '恒通'];
const COMPANY_B = ['科技', '网络', '信息技术', '数据', '软件', '电子商务'];
const MAIL = ['example.com', 'example.org', 'example.net', 'test.local'];
const PREFIX = ['130', '131', '132', '135', '136', '137', '138', '139', '150', '151', '152', '158', '159', '177', '180', '186', '188', '199'];
const PINYIN = ['wang', 'li', 'zhang', 'liu', 'chen', 'yang', 'huang', 'zhao', 'wu', 'zhou', 'xu', 'sun', 'ma', 'zhu', 'hu', 'guo', 'lin', 'he', 'gao', 'luo'];

const pick = (arr) => arr[randomInt(arr.length)];
const digits = (n) => Array.from({ length: n }, () => randomInt(10)).join('');

export const FIELDS = {
  name: ['姓名', () => pick([...SURNAMES]) + pick([...GIVEN]) + (randomInt(2) ? pick([...GIVEN]) : '')],
  phone: ['手机号', () => pick(PREFIX) + digits(8)],
  email: ['邮箱', () => `${pick(PINYIN)}.${pick(PINYIN)}${randomInt(1000)}@${pick(MAIL)}`],
  city: ['城市', () => pick(CITIES)],
  address: ['地址', () => `${pick(CITIES)}${pick(STREETS)}${1 + randomInt(999)}号`],
  company: ['公司', () => `${pick(CITIES).replace('市', '')}${pick(COMPANY_A)}${pick(COMPANY_B)}有限公司`],
  age: ['年龄', () => 18 + randomInt(50)],
  date: ['日期', () => { const d = new Date(Date.UTC(2000, 0, 1) + randomInt(9000) * 86400000); return d.toISOString().slice(0, 10); }],
  uuid: ['UUID', () => uuidV4()],
  ipv4: ['IPv4', () => `${10 + randomInt(200)}.${randomInt(256)}.${randomInt(256)}.${1 + randomInt(254)}`],
};

export function generateRecords(keys, count) {
  const n = Number(count);
  if (!keys.length) throw new Error('请至少选择一个字段');
  if (!Number.isInteger(n) || n < 1 || n > 5000) throw new Error('条数需在 1 到 5000 之间');
  return Array.from({ length: n }, () => Object.fromEntries(keys.map((k) => [FIELDS[k][0], FIELDS[k][1]()])));
}

export function toCsv(records) {
  const cols = Object.keys(records[0]);
  const cell = (v) => { const s = String(v); return /[",\n]/.test(s) ? `"${s.replace(/"/g, '""')}"` : s; };
  return [cols.join(','), ...records.map((r) => cols.map((c) => cell(r[c])).join(','))].join('\n');
}

export function toSql(records, table = 'mock_data') {
  const cols = Object.keys(records[0]);
  const lit = (v) => (typeof v === 'number' ? String(v) : `'${String(v).replace(/'/g, "''")}'`);
  return records.map((r) => `INSERT INTO ${table} (${cols.join(', ')}) VALUES (${cols.map((c) => lit(r[c])).join(', ')});`).join('\n');
}
