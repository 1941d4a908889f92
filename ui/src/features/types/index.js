// The item type catalogue: 22 built-in types, the user's custom types and the type grid.
import { expose } from '../../app/expose.js';
import { registerActions } from '../../app/actions.js';
import { state } from '../../app/state.js';
import { escapeHtml, escapeAttr } from '../../app/dom.js';
import { showAppPrompt, showAppConfirm, showToast } from '../modals/index.js';
import { changed } from '../../app/notify.js';
import { refreshEditorTypeSelect, openNewItemModal } from '../editor/index.js';
import { persistVaultItemsToExeDir } from '../../vault/save-queue.js';

export const VAULT_ITEM_TYPES = [
  {
    id: 'login', title: '登录信息', col: 1, icon: 'lock', badgeBg: 'bg-cyan-500/15 text-cyan-700 dark:text-cyan-300',
    fields: [
      { key: 'url', label: '网址 (URL)', type: 'url', placeholder: 'https://example.com/login' },
      { key: 'username', label: '用户名 / 邮箱 / 手机号', type: 'text', placeholder: 'name@example.com' },
      { key: 'password', label: '密码', type: 'password', placeholder: '••••••••' },
      { key: 'totp', label: '两步验证密钥 (TOTP Secret)', type: 'text', placeholder: 'JBSWY3DPEHPK3PXP' },
    ],
  },
  {
    id: 'credit-card', title: '信用卡', col: 1, icon: 'credit-card', badgeBg: 'bg-blue-500/15 text-blue-700 dark:text-blue-300',
    fields: [
      { key: 'cardholder', label: '持卡人姓名', type: 'text', placeholder: 'ZHANG SAN' },
      { key: 'card_number', label: '卡号', type: 'text', placeholder: '6225 8800 1234 5678' },
      { key: 'expiry', label: '有效期 (MM/YY)', type: 'text', placeholder: '08/29' },
      { key: 'cvv', label: '安全码 (CVV/CVC)', type: 'password', placeholder: '123' },
      { key: 'pin', label: '取款 PIN 码', type: 'password', placeholder: '6 位数字' },
      { key: 'bank', label: '发卡银行', type: 'text', placeholder: '招商银行' },
    ],
  },
  {
    id: 'password', title: '密码', col: 1, icon: 'key', badgeBg: 'bg-teal-500/15 text-teal-700 dark:text-teal-300',
    fields: [
      { key: 'password', label: '核心密钥 / 密码', type: 'password', placeholder: '••••••••' },
      { key: 'strength', label: '强度等级说明', type: 'text', placeholder: '高强度 · 20 位随机' },
      { key: 'history', label: '历史旧密码备注', type: 'text', placeholder: '2025 年前使用旧口令' },
    ],
  },
  {
    id: 'api-credential', title: 'API 凭据', col: 1, icon: 'code-2', badgeBg: 'bg-emerald-500/15 text-emerald-700 dark:text-emerald-300',
    fields: [
      { key: 'endpoint', label: '接口端点 / Base URL', type: 'url', placeholder: 'https://api.example.com/v1' },
      { key: 'api_key', label: 'API Key / Access Key ID', type: 'text', placeholder: 'AKIAXXXXXXXXXXXX' },
      { key: 'api_secret', label: 'API Secret / Token', type: 'password', placeholder: 'sk-••••••••' },
      { key: 'scope', label: '权限范围 / 作用域', type: 'text', placeholder: 'read:all write:repo' },
    ],
  },
  {
    id: 'membership', title: '会员信息', col: 1, icon: 'award', badgeBg: 'bg-purple-500/15 text-purple-700 dark:text-purple-300',
    fields: [
      { key: 'organization', label: '机构 / 品牌名称', type: 'text', placeholder: '星巴克 / 航空公司' },
      { key: 'member_id', label: '会员卡号', type: 'text', placeholder: 'M12345678' },
      { key: 'tier', label: '会员等级', type: 'text', placeholder: '金卡' },
      { key: 'expiry', label: '会员有效期至', type: 'text', placeholder: '2027-12-31' },
    ],
  },
  {
    id: 'medical-record', title: '医疗记录', col: 1, icon: 'heart-pulse', badgeBg: 'bg-rose-500/15 text-rose-700 dark:text-rose-300',
    fields: [
      { key: 'patient_name', label: '就诊人姓名', type: 'text', placeholder: '张三' },
      { key: 'hospital', label: '就诊医院 / 机构', type: 'text', placeholder: '市第一人民医院' },
      { key: 'record_no', label: '病历号 / 医保卡号', type: 'text', placeholder: 'BL20260001' },
      { key: 'doctor', label: '主治医生', type: 'text', placeholder: '李医生' },
      { key: 'medication', label: '用药方案与过敏史', type: 'text', placeholder: '青霉素过敏' },
    ],
  },
  {
    id: 'outdoor-license', title: '户外许可证', col: 1, icon: 'trees', badgeBg: 'bg-green-600/15 text-green-700 dark:text-green-300',
    fields: [
      { key: 'license_type', label: '许可证类型', type: 'text', placeholder: '国家公园徒步许可' },
      { key: 'license_no', label: '许可证编号', type: 'text', placeholder: 'NP-2026-0815' },
      { key: 'holder', label: '持有人姓名', type: 'text', placeholder: '张三' },
      { key: 'region', label: '准入区域 / 范围', type: 'text', placeholder: '核心保护区以外' },
      { key: 'valid_until', label: '有效期至', type: 'text', placeholder: '2026-12-31' },
    ],
  },
  {
    id: 'database', title: '数据库', col: 1, icon: 'database', badgeBg: 'bg-slate-500/15 text-slate-700 dark:text-slate-300',
    fields: [
      { key: 'db_type', label: '数据库类型', type: 'text', placeholder: 'PostgreSQL / MySQL' },
      { key: 'host', label: '主机名 / IP 地址', type: 'text', placeholder: '10.0.0.12' },
      { key: 'port', label: '端口', type: 'text', placeholder: '5432' },
      { key: 'database', label: '数据库名称', type: 'text', placeholder: 'app_prod' },
      { key: 'username', label: '用户名', type: 'text', placeholder: 'dbadmin' },
      { key: 'password', label: '数据库密码', type: 'password', placeholder: '••••••••' },
      { key: 'conn_str', label: '连接字符串 (URI/JDBC)', type: 'password', placeholder: 'postgres://user:pass@host:5432/db' },
    ],
  },
  {
    id: 'server', title: '服务器', col: 1, icon: 'server', badgeBg: 'bg-sky-500/15 text-sky-700 dark:text-sky-300',
    fields: [
      { key: 'host', label: '服务器 IP / 域名', type: 'text', placeholder: '203.0.113.10' },
      { key: 'port', label: 'SSH / 管理端口', type: 'text', placeholder: '22' },
      { key: 'os', label: '操作系统', type: 'text', placeholder: 'Debian 12' },
      { key: 'username', label: '登录账号', type: 'text', placeholder: 'root' },
      { key: 'password', label: '登录密码', type: 'password', placeholder: '••••••••' },
      { key: 'admin_url', label: 'Web 管理控制台 URL', type: 'url', placeholder: 'https://panel.example.com' },
    ],
  },
  {
    id: 'ssn', title: '社会保险号码', col: 1, icon: 'shield', badgeBg: 'bg-indigo-500/15 text-indigo-700 dark:text-indigo-300',
    fields: [
      { key: 'full_name', label: '公民姓名', type: 'text', placeholder: '张三' },
      { key: 'ssn_no', label: '社保编号 / 公民识别码', type: 'text', placeholder: '3101XXXXXXXX' },
      { key: 'location', label: '参保登记地', type: 'text', placeholder: '上海市' },
      { key: 'issue_date', label: '生效起始日', type: 'text', placeholder: '2020-01-01' },
    ],
  },
  {
    id: 'bank-account', title: '银行账户', col: 1, icon: 'landmark', badgeBg: 'bg-amber-500/15 text-amber-700 dark:text-amber-300',
    fields: [
      { key: 'bank_name', label: '银行名称', type: 'text', placeholder: '中国银行' },
      { key: 'account_holder', label: '账户持有人姓名', type: 'text', placeholder: '张三' },
      { key: 'account_no', label: '银行账号 / 借记卡号', type: 'text', placeholder: '6217 0000 0000 0000' },
      { key: 'branch', label: '开户支行联行号', type: 'text', placeholder: '104290003011' },
      { key: 'swift', label: 'SWIFT / BIC 代码', type: 'text', placeholder: 'BKCHCNBJ' },
      { key: 'iban', label: 'IBAN (国际结算账号)', type: 'text', placeholder: 'DE89 3704 0044 0532 0130 00' },
    ],
  },
  {
    id: 'secure-note', title: '安全备注', col: 2, icon: 'sticky-note', badgeBg: 'bg-yellow-500/15 text-yellow-700 dark:text-yellow-300',
    fields: [
      { key: 'content', label: '保密正文内容', type: 'textarea', placeholder: '在此记录需要加密保存的文字' },
    ],
  },
  {
    id: 'identity', title: '身份标识', col: 2, icon: 'user-check', badgeBg: 'bg-emerald-500/15 text-emerald-700 dark:text-emerald-300',
    fields: [
      { key: 'name', label: '姓名', type: 'text', placeholder: '张三' },
      { key: 'gender', label: '性别', type: 'text', placeholder: '男 / 女' },
      { key: 'id_number', label: '身份证号码', type: 'text', placeholder: '110101199001011234' },
      { key: 'birthday', label: '出生日期', type: 'text', placeholder: '1990-01-01' },
      { key: 'address', label: '户籍地址', type: 'text', placeholder: '北京市东城区' },
      { key: 'authority', label: '签发机关', type: 'text', placeholder: '北京市公安局东城分局' },
    ],
  },
  {
    id: 'document', title: '文档', col: 2, icon: 'file-text', badgeBg: 'bg-sky-500/15 text-sky-700 dark:text-sky-300',
    fields: [
      { key: 'doc_type', label: '文档类型', type: 'text', placeholder: '房产证 / 合同' },
      { key: 'doc_no', label: '文档编号 / 登记号', type: 'text', placeholder: '京(2026)0001号' },
      { key: 'issuer', label: '出具部门 / 签署方', type: 'text', placeholder: '不动产登记中心' },
    ],
  },
  {
    id: 'ssh-key', title: 'SSH 密钥', col: 2, icon: 'terminal', badgeBg: 'bg-slate-700/15 text-slate-800 dark:text-slate-300',
    fields: [
      { key: 'private_key', label: '私钥 (Private Key PEM)', type: 'textarea', masked: true, placeholder: '-----BEGIN OPENSSH PRIVATE KEY-----' },
      { key: 'public_key', label: '公钥 (Public Key)', type: 'textarea', placeholder: 'ssh-ed25519 AAAA... user@host' },
      { key: 'passphrase', label: '私钥口令 (Passphrase)', type: 'password', placeholder: '••••••••' },
      { key: 'fingerprint', label: '密钥指纹 (SHA-256)', type: 'text', placeholder: 'SHA256:xxxxxxxx' },
    ],
  },
  {
    id: 'crypto-wallet', title: '加密钱包', col: 2, icon: 'wallet', badgeBg: 'bg-blue-600/15 text-blue-700 dark:text-blue-300',
    fields: [
      { key: 'wallet_name', label: '钱包名称', type: 'text', placeholder: '冷钱包 #1' },
      { key: 'chain', label: '主网类型', type: 'text', placeholder: 'Ethereum / Bitcoin' },
      { key: 'address', label: '公开收款地址 (Public Address)', type: 'text', placeholder: '0x1234...abcd' },
      { key: 'mnemonic', label: '助记词 (12/24 Seed Words)', type: 'textarea', masked: true, placeholder: 'word1 word2 word3 ...' },
      { key: 'private_key', label: '钱包私钥 (Private Key)', type: 'password', placeholder: '0x••••••••' },
    ],
  },
  {
    id: 'reward-program', title: '奖励活动', col: 2, icon: 'gift', badgeBg: 'bg-pink-500/15 text-pink-700 dark:text-pink-300',
    fields: [
      { key: 'program_name', label: '活动 / 品牌积分计划', type: 'text', placeholder: '航空里程计划' },
      { key: 'member_no', label: '卡号 / 会员兑换码', type: 'text', placeholder: 'R88886666' },
      { key: 'points', label: '当前积分余额', type: 'text', placeholder: '12000' },
      { key: 'expiry_date', label: '积分过期时间', type: 'text', placeholder: '2027-06-30' },
      { key: 'url', label: '兑换商城 URL', type: 'url', placeholder: 'https://rewards.example.com' },
    ],
  },
  {
    id: 'passport', title: '护照', col: 2, icon: 'globe', badgeBg: 'bg-sky-600/15 text-sky-700 dark:text-sky-300',
    fields: [
      { key: 'passport_no', label: '护照号码', type: 'text', placeholder: 'E12345678' },
      { key: 'nationality', label: '国籍', type: 'text', placeholder: '中国' },
      { key: 'pinyin_name', label: '英文 / 拼音姓名', type: 'text', placeholder: 'ZHANG SAN' },
      { key: 'birth_date', label: '出生日期', type: 'text', placeholder: '1990-01-01' },
      { key: 'issue_place', label: '签发地点', type: 'text', placeholder: '北京' },
      { key: 'expiry_date', label: '有效期至', type: 'text', placeholder: '2034-05-20' },
    ],
  },
  {
    id: 'wireless-router', title: '无线路由器', col: 2, icon: 'wifi', badgeBg: 'bg-cyan-600/15 text-cyan-700 dark:text-cyan-300',
    fields: [
      { key: 'ssid', label: 'Wi-Fi 网络名称 (SSID)', type: 'text', placeholder: 'Office-5G' },
      { key: 'wifi_password', label: 'Wi-Fi 接入密码', type: 'password', placeholder: '••••••••' },
      { key: 'admin_ip', label: '管理后台 IP', type: 'text', placeholder: '192.168.1.1' },
      { key: 'admin_user', label: '后台管理用户名', type: 'text', placeholder: 'admin' },
      { key: 'admin_password', label: '后台管理密码', type: 'password', placeholder: '••••••••' },
      { key: 'security', label: '安全协议', type: 'text', placeholder: 'WPA3-Personal' },
    ],
  },
  {
    id: 'email-account', title: '电子邮件账户', col: 2, icon: 'mail', badgeBg: 'bg-rose-600/15 text-rose-700 dark:text-rose-300',
    fields: [
      { key: 'email', label: '邮箱地址', type: 'text', placeholder: 'name@example.com' },
      { key: 'password', label: '登录密码 / 专用授权码', type: 'password', placeholder: '••••••••' },
      { key: 'imap_server', label: 'IMAP 收信服务器与端口', type: 'text', placeholder: 'imap.example.com:993' },
      { key: 'smtp_server', label: 'SMTP 发信服务器与端口', type: 'text', placeholder: 'smtp.example.com:465' },
    ],
  },
  {
    id: 'software-license', title: '软件许可', col: 2, icon: 'check-circle-2', badgeBg: 'bg-blue-600/15 text-blue-700 dark:text-blue-300',
    fields: [
      { key: 'software_name', label: '软件产品名称', type: 'text', placeholder: 'JetBrains All Products' },
      { key: 'license_key', label: '许可证密钥 / 序列号', type: 'textarea', placeholder: 'XXXXX-XXXXX-XXXXX-XXXXX' },
      { key: 'licensed_to', label: '授权对象 / 邮箱', type: 'text', placeholder: 'name@example.com' },
      { key: 'seats', label: '授权席位数量', type: 'text', placeholder: '1' },
    ],
  },
  {
    id: 'driver-license', title: '驾驶执照', col: 2, icon: 'car', badgeBg: 'bg-fuchsia-500/15 text-fuchsia-700 dark:text-fuchsia-300',
    fields: [
      { key: 'license_no', label: '驾驶证号码', type: 'text', placeholder: '110101199001011234' },
      { key: 'holder', label: '持证人姓名', type: 'text', placeholder: '张三' },
      { key: 'vehicle_class', label: '准驾车型代号', type: 'text', placeholder: 'C1' },
      { key: 'first_issue', label: '初次领证日期', type: 'text', placeholder: '2012-07-01' },
      { key: 'valid_period', label: '有效期限', type: 'text', placeholder: '2022-07-01 至 2032-07-01' },
    ],
  },
];
for (const t of VAULT_ITEM_TYPES) {
  for (const f of t.fields) Object.freeze(f);
  Object.freeze(t.fields);
  Object.freeze(t);
}
Object.freeze(VAULT_ITEM_TYPES);

export const UNKNOWN_ITEM_TYPE = Object.freeze({
  id: '', title: '自定义条目', col: 1, icon: 'file-text',
  badgeBg: 'bg-slate-500/15 text-slate-700 dark:text-slate-300', fields: Object.freeze([]),
});

const CUSTOM_BADGE = 'bg-indigo-500/15 text-indigo-700 dark:text-indigo-300';
const DEFAULT_CUSTOM_LABELS = ['网址/平台', '账号/ID', '登录密码'];

export function getAllDesktopItemTypes() {
  const custom = Array.isArray(state.customItemTypes) ? state.customItemTypes : [];
  return [...VAULT_ITEM_TYPES, ...custom];
}

export function findItemType(typeId) {
  return getAllDesktopItemTypes().find((t) => t && t.id === typeId) || null;
}

// The definition to show an item with; unknown types get the generic "custom entry" look.
export function getItemTypeDef(typeId) {
  return findItemType(typeId) || { ...UNKNOWN_ITEM_TYPE, id: String(typeId ?? '') };
}

export function isKnownItemType(typeId) {
  return !!findItemType(typeId);
}

// Field labels of a new custom type → field definitions (key, kind, placeholder).
export function buildCustomTypeFields(answer) {
  let labels = [];
  if (typeof answer === 'string' && answer.trim()) {
    labels = answer.split(/[,，、]+/).map((s) => s.trim()).filter(Boolean);
  }
  if (!labels.length) labels = [...DEFAULT_CUSTOM_LABELS];
  return labels.map((label, i) => {
    const low = label.toLowerCase();
    const has = (...words) => words.some((w) => low.includes(w));
    const secret = has('密码', '口令', '密钥', 'pin', 'secret', 'key', 'pass');
    let key;
    if (i === 0 && has('网', 'url', '地', '平')) key = 'url';
    else if (has('邮', 'mail') && !has('手', 'phone')) key = 'email';
    else if (has('手', '电', 'phone', 'mobile') && !has('邮')) key = 'phone';
    else if (has('账', '用', '号', 'id', 'user') && !secret) key = 'username';
    else if (secret && i <= 3) key = 'password';
    else key = `field_${i}`;
    return { key, label, type: secret ? 'password' : 'text', placeholder: `请输入${label}` };
  });
}

export function buildCustomItemType(name, answer, now = Date.now()) {
  const before = getAllDesktopItemTypes().length;
  return {
    id: `ctype_${now}`,
    title: name,
    col: before % 2 === 0 ? 1 : 2,
    icon: 'layers',
    badgeBg: CUSTOM_BADGE,
    fields: buildCustomTypeFields(answer),
    isCustom: true,
  };
}

function saveVault() {
  return persistVaultItemsToExeDir();
}

export async function openCustomTypeCreatePrompt(fromEditor = false) {
  const raw = await showAppPrompt({
    title: '新建自定义凭据类型',
    subtitle: '在内置 22 种凭据类型之外扩展专属结构模板',
    label: '🏷️ 请输入新建的凭据类型名称（例如：游戏账号 / 政务社保 / 门禁卡）：',
    placeholder: '例如：游戏通行证 / 税务UKey / 校园卡',
    isPassword: false,
  });
  if (raw === null) return null;
  const name = String(raw).trim();
  if (!name) {
    showToast('⚠️ 凭据类型名称不能为空');
    return null;
  }
  if (getAllDesktopItemTypes().some((t) => t.title === name)) {
    showToast('⚠️ 该凭据类型已存在');
    return null;
  }
  const answer = await showAppPrompt({
    title: '配置专属字段（可选）',
    subtitle: '多个字段用逗号分隔，留空则默认包含「网址、账号、密码」',
    label: '📝 自定义字段名称列表：',
    defaultValue: '网址/平台, 账号/ID, 登录密码, 绑定手机/邮箱',
    isPassword: false,
  });
  const type = buildCustomItemType(name, answer);
  state.customItemTypes = [...(state.customItemTypes || []), type];
  saveVault();
  changed('types');
  if (fromEditor === true) refreshEditorTypeSelect(type.id);
  showToast(`✅ 已新建凭据类型「${name}」`);
  return type;
}

export async function deleteCustomItemType(typeId) {
  const type = (state.customItemTypes || []).find((t) => t.id === typeId);
  if (!type) return false;
  const n = state.vaultItems.filter((it) => it.type === typeId && !it.isDeleted).length;
  const yes = await showAppConfirm({
    title: '删除自定义凭据类型',
    subtitle: n > 0 ? `当前有 ${n} 条凭据使用该类型，删除后将转为「登录信息」` : '该自定义类型下暂无凭据',
    message: `确定要删除自定义凭据类型「${escapeHtml(type.title)}」吗？`,
    confirmText: '确认删除',
    isDanger: true,
  });
  if (!yes) return false;
  for (const it of state.vaultItems) if (it.type === typeId) it.type = 'login';
  state.customItemTypes = state.customItemTypes.filter((t) => t.id !== typeId);
  if (state.currentViewCategory === typeId) state.currentViewCategory = 'all';
  saveVault();
  changed('types', 'items');
  showToast(`🗑️ 已移除自定义类型「${type.title}」`);
  return true;
}

function typeCardHtml(t) {
  const id = escapeAttr(t.id);
  const title = escapeHtml(t.title);
  return `<div class="ql-type-card group" data-action="newItemOfType" data-type-id="${id}" role="button" tabindex="0">
  <span class="w-8 h-8 rounded-lg flex items-center justify-center shrink-0 ${escapeAttr(t.badgeBg)}"><i data-lucide="${escapeAttr(t.icon || 'layers')}" class="w-4 h-4"></i></span>
  <span class="flex-1 min-w-0 truncate text-sm font-medium">${title}</span>
  ${t.isCustom ? `<span class="text-[10px] px-1.5 py-0.5 rounded bg-indigo-500/10 text-indigo-600 dark:text-indigo-300">自定义类型</span>
  <button type="button" class="ql-icon-btn opacity-60 hover:opacity-100" data-action="deleteCustomItemType" data-type-id="${id}" title="删除自定义类型"><i data-lucide="trash-2" class="w-3.5 h-3.5"></i></button>` : ''}
  <button type="button" class="ql-icon-btn" data-action="newItemOfType" data-type-id="${id}" title="${escapeAttr(`新建 ${t.title}`)}"><i data-lucide="plus" class="w-4 h-4"></i></button>
</div>`;
}

export function renderTypeMatrixGrid() {
  const all = getAllDesktopItemTypes();
  const cols = [[], []];
  all.forEach((t, i) => {
    const col = t.col === 1 || t.col === 2 ? t.col : (i % 2 === 0 ? 1 : 2);
    cols[col - 1].push(t);
  });
  return `<div class="ql-type-grid p-5" id="typeMatrixGrid">
  <div class="flex items-start gap-3 mb-4">
    <div class="flex-1 min-w-0">
      <div class="flex items-center gap-2"><h2 class="text-base font-semibold">常用密码与凭据类型</h2><span class="text-xs px-2 py-0.5 rounded-full bg-[var(--accent-soft)] text-[var(--accent-primary)]">${all.length} 项类型</span></div>
      <p class="text-xs text-[var(--text-secondary)] mt-1">选择下方类型快速录入（支持按「私人 / 公司 / 家人」归属分类，保存后自动提取邮箱/手机/账号到常用身份）</p>
    </div>
    <div class="flex gap-2 shrink-0">
      <button type="button" class="ql-btn ql-btn-ghost" data-action="openCustomTypeCreatePrompt"><i data-lucide="layers" class="w-4 h-4"></i>新建类型</button>
      <button type="button" class="ql-btn ql-btn-ghost" data-action="openImportModal"><i data-lucide="upload" class="w-4 h-4"></i>导入 CSV / 备份</button>
      <button type="button" class="ql-btn ql-btn-primary" data-action="newItemOfType" data-type-id="login"><i data-lucide="plus" class="w-4 h-4"></i>新建凭据</button>
    </div>
  </div>
  <div class="grid grid-cols-2 gap-3">
    <div class="flex flex-col gap-2">${cols[0].map(typeCardHtml).join('')}</div>
    <div class="flex flex-col gap-2">${cols[1].map(typeCardHtml).join('')}</div>
  </div>
</div>`;
}

export function init() {
  expose({
    VAULT_ITEM_TYPES, getAllDesktopItemTypes, getItemTypeDef, isKnownItemType, buildCustomTypeFields,
    openCustomTypeCreatePrompt, deleteCustomItemType, renderTypeMatrixGrid,
  });
  registerActions({
    openCustomTypeCreatePrompt: (el) => openCustomTypeCreatePrompt(el.dataset.fromEditor === '1'),
    deleteCustomItemType: (el, e) => {
      e.stopPropagation();
      deleteCustomItemType(el.dataset.typeId);
    },
    newItemOfType: (el, e) => {
      e.stopPropagation();
      openNewItemModal(el.dataset.typeId || 'login');
    },
  });
}
