// Watchtower: a local audit of weak, reused, old, breached and two-factor-less passwords,
// plain-HTTP addresses and expiring cards. Only the breach check touches the network, and
// only when the user asks for it.
import { expose } from '../../app/expose.js';
import { links } from '../../app/links.js';
import { state } from '../../app/state.js';
import { escapeHtml, escapeAttr } from '../../app/dom.js';
import { registerActions } from '../../app/actions.js';
import { showToast } from '../../app/toast.js';
import { getBuildSetting } from '../../app/build-settings.js';
import { extractTotpSecret } from '../totp/index.js';
import { normalizeVaultCategoryId } from '../spaces/index.js';
import { changed, itemChangeCount, onLock } from '../../app/notify.js';
import { copyToClipboard } from '../clipboard/index.js';
import { getDesktopClientPrefs, saveDesktopClientSession } from '../session/index.js';
import { generateStrongPassword } from '../generator/index.js';
import { persistVaultItemsToExeDir } from '../../vault/save-queue.js';
import {
  extractPrimaryPassword, extractPrimarySecretFieldKey, extractPrimaryUrl,
} from '../../vault/items.js';
import { readStored, writeStored, readStoredJson, writeStoredJson } from '../../app/storage.js';
import { isObject, core } from '../../app/util.js';

const DISMISSED_KEY = 'tarnwick_dismissed_watchtower_v1';
const AUDIT_2FA_KEY = 'tarnwick_enable_2fa_audit';
const TWO_FA_TYPES = new Set(['login', 'server', 'database', 'api-credential']);
const DAY_MS = 86400000;

function nowLocal() {
  const d = new Date();
  const p = (n) => String(n).padStart(2, '0');
  return `${d.getFullYear()}-${p(d.getMonth() + 1)}-${p(d.getDate())} ${p(d.getHours())}:${p(d.getMinutes())}`;
}

// ---- item helpers (the list module owns the extraction rules) ---------------------------


function fieldsOf(item) {
  return item && item.fields && typeof item.fields === 'object' ? item.fields : {};
}

function primarySecret(item) {
  return String(extractPrimaryPassword(item) || '');
}

function primarySecretKey(item) {
  return extractPrimarySecretFieldKey(item) || 'password';
}

function primaryUrl(item) {
  return String(extractPrimaryUrl(item) || '');
}

function isLive(item) {
  return item && !item.isDeleted;
}

// ---- preferences and silencing ----------------------------------------------------------

function readDismissedMap() {
  return readStoredJson(DISMISSED_KEY, {}, isObject);
}

function writeDismissedMap(map) {
  writeStoredJson(DISMISSED_KEY, map);
  dismissedVersion++;
}

let dismissedVersion = 0;

function itemSignature(item) {
  const secret = primarySecret(item);
  return `${secret.slice(0, 3)}:${secret.length}|${primaryUrl(item)}`;
}

export function isItemWatchtowerDismissed(item, map) {
  if (!item) return false;
  if (item.watchtowerDismissed) return true;
  const m = map || readDismissedMap();
  const v = Object.prototype.hasOwnProperty.call(m, item.id) ? m[item.id] : undefined;
  if (v === true || v === 'all') return true;
  return typeof v === 'string' && v !== '' && v === itemSignature(item);
}

// ---- breach counts (memory only) ----------------------------------------------------------

let breach = null; // { counts: Map, at: Date, checked, failed }
let breachRunning = false;
let breachProgress = '';
let breachVersion = 0;

// Called on lock as well: the cached reports and their audited values (secrets among them) and
// the remembered addresses go with the counts.
export function forgetWatchtowerBreachCounts() {
  breach = null;
  breachVersion++;
  cache.length = 0;
  verified = null;
  siteMemo.clear();
}

// ---- audit --------------------------------------------------------------------------------

function charClasses(s) {
  let v = 0;
  if (/[A-Z]/.test(s)) v++;
  if (/[a-z]/.test(s)) v++;
  if (/[0-9]/.test(s)) v++;
  if (/[^A-Za-z0-9]/.test(s)) v++;
  return v;
}

function cardExpiryFinding(item, now) {
  const expiry = String(fieldsOf(item).expiry || '').trim();
  if (!expiry) return null;
  const parts = expiry.split('/');
  if (parts.length !== 2) return null;
  const m = parseInt(parts[0], 10);
  let y = parseInt(parts[1], 10);
  if (!Number.isFinite(m) || !Number.isFinite(y)) return null;
  if (y < 100) y += 2000;
  if (!(m >= 1 && m <= 12 && y > 2000)) return null;
  const lastDay = new Date(y, m, 0); // start of the last day of month m
  const d = Math.floor((lastDay.getTime() - now) / DAY_MS);
  if (d >= 90) return null;
  return {
    type: 'expiring', severity: 'info',
    title: d < 0 ? '卡片已过期' : '卡片即将到期',
    detail: `有效期至 ${expiry}，请及时更新换卡信息`,
  };
}

function httpAddress(item) {
  const f = fieldsOf(item);
  for (const k of ['url', 'admin_url', 'endpoint']) {
    const v = f[k];
    if (v !== undefined && v !== null && String(v).trim() !== '') return String(v).trim();
  }
  return '';
}

// Many items share a site; the lookup parses the address, so remember answers.
const siteMemo = new Map();

function siteOf(siteFor, url) {
  if (!url) return '';
  let site = siteMemo.get(url);
  if (site === undefined) {
    site = siteFor(url) || '';
    if (siteMemo.size > 20000) siteMemo.clear();
    siteMemo.set(url, site);
  }
  return site;
}

function computeAudit(items, now) {
  const dismissedMap = readDismissedMap();
  const live = items.filter(isLive);
  const groups = new Map();
  for (const it of live) {
    if (it.type === 'secure-note') continue;
    const s = primarySecret(it);
    if (!s) continue;
    groups.set(s, (groups.get(s) || 0) + 1);
  }
  const counts = breach && breach.counts;
  const { passwordAgeDays: agedays, twoFactorSiteFor: siteFor } = core();
  const report = {
    score: 100, grade: '', totalCount: live.length, riskItemCount: 0, dismissedItemCount: 0,
    weakList: [], reusedList: [], missing2faList: [], httpList: [], expiringList: [], pwnedList: [], oldList: [],
    // Keyed by item id; no prototype, so no id can collide with an inherited name.
    findings: [], itemFindings: Object.create(null), dismissedFindings: Object.create(null),
  };
  const listOf = { weak: report.weakList, reused: report.reusedList, no2fa: report.missing2faList, http: report.httpList, expiring: report.expiringList, pwned: report.pwnedList, old: report.oldList };
  for (const item of live) {
    const found = [];
    const add = (f) => found.push({ itemId: item.id, item, ...f });
    const secret = item.type === 'secure-note' ? '' : primarySecret(item);
    if (secret) {
      const v = charClasses(secret);
      if (secret.length < 10 || v < 2) {
        add({ type: 'weak', severity: 'danger', title: '弱口令风险', detail: `密码长度 ${secret.length} 位（字符集复杂度 ${v}/4），易遭彩虹表或字典撞库破解` });
      }
      const pc = counts ? counts.get(secret) : 0;
      if (pc > 0) {
        add({ type: 'pwned', severity: 'danger', title: '密码已泄露', detail: `这个密码在公开的泄露数据里出现过 ${Number(pc).toLocaleString('en-US')} 次，别人可以直接拿来试，请尽快更换` });
      }
      const age = agedays(item, now);
      if (typeof age === 'number' && age >= 365) {
        add({ type: 'old', severity: 'info', title: '密码很久没换', detail: `这个密码已经用了 ${age} 天（超过一年），重要账号建议定期更换` });
      }
      const g = groups.get(secret) || 0;
      if (g > 1) {
        add({ type: 'reused', severity: 'danger', title: '跨站口令复用', detail: `与其他 ${g - 1} 个条目共用相同密码，一处泄露将引发连锁撞库` });
      }
    }
    if (TWO_FA_TYPES.has(item.type) && !item.totpDisabled && !extractTotpSecret(item) && !item.passkey && !fieldsOf(item).passkey) {
      const site = siteOf(siteFor, primaryUrl(item));
      if (site) {
        add({ type: 'no2fa', severity: 'warning', title: '可以开两步验证', detail: `${site} 支持用验证器 App 做两步验证。在网站上开启后，把密钥存进这个条目，Tessik会自动算动态码`, site });
      } else if (is2faAuditOn()) {
        add({ type: 'no2fa', severity: 'warning', title: '未启用 2FA 双因子认证', detail: '核心账号或基础设施未绑定 TOTP 动态口令，建议开启双因子防线' });
      }
    }
    const addr = httpAddress(item);
    if (/^http:\/\//i.test(addr) && !/localhost|127\.0\.0\.1|192\.168\./.test(addr)) {
      add({ type: 'http', severity: 'warning', title: '未加密 HTTP 明文链接', detail: `访问地址 (${addr}) 未启用 HTTPS TLS 加密，易被中间人嗅探` });
    }
    if (item.type === 'credit-card') {
      const f = cardExpiryFinding(item, now);
      if (f) add(f);
    }
    if (!found.length) continue;
    if (isItemWatchtowerDismissed(item, dismissedMap)) {
      report.dismissedFindings[item.id] = found;
      report.dismissedItemCount++;
      continue;
    }
    report.itemFindings[item.id] = found;
    report.riskItemCount++;
    // An item has at most one finding of each type.
    for (const f of found) {
      report.findings.push(f);
      listOf[f.type].push(item);
    }
  }
  let score = 100;
  if (live.length) {
    score = 100 - 12 * report.weakList.length - 10 * report.reusedList.length - 3 * report.missing2faList.length
      - 15 * report.pwnedList.length - Math.min(report.oldList.length, 10) - 4 * report.httpList.length
      - 2 * report.expiringList.length;
  }
  report.score = Math.max(15, Math.min(100, score));
  report.grade = report.score >= 90 ? '极佳 · 坚如Tessik'
    : report.score >= 75 ? '良好 · 建议加固'
      : report.score >= 55 ? '中危 · 存在隐患' : '高危 · 亟需整改';
  return report;
}

// The list, counts and detail pane ask for the same audit many times per render. A report is
// reused only while every item still has the same audited content — type, flags, secret,
// two-factor secret, addresses, card expiry and the times the password age is read from — and
// the silencing, breach counts, preference and hour are unchanged. An edit that keeps the
// object and its minute-resolution edit time (an address fixed from http to https) is seen.
function flagsOf(it) {
  return (it.isDeleted ? 1 : 0) | (it.watchtowerDismissed ? 2 : 0) | (it.totpDisabled ? 4 : 0) | (it.passkey ? 8 : 0)
    | (fieldsOf(it).passkey ? 16 : 0);
}

function historyStamp(it) {
  const h = it.passwordHistory;
  if (!Array.isArray(h) || !h.length) return '';
  const last = h[h.length - 1];
  return `${h.length}:${last && (last.changedAt || last.time || last.date) || ''}`;
}

// Everything the rules read comes from the type, the flags, the fields, the custom fields, the
// older top-level secret fields and the password's times. A cached report is reused only while
// each of these values is still the one it was audited with: an edit made in place shows at
// once. The values are visited in a fixed order and compared one by one, which allocates
// nothing, so a selection in a large vault does not build (and collect) a text per item.
// `visit` returns false to stop early.
function visitAudited(it, visit) {
  if (!visit(it.type) || !visit(flagsOf(it)) || !visit(it.passwordChangedAt || '') || !visit(it.createdAt || '')
    || !visit(historyStamp(it)) || !visit(it.password ?? '') || !visit(it.totp ?? '') || !visit(it.totpKey ?? '')) return false;
  const f = fieldsOf(it);
  let n = 0;
  for (const k in f) {
    if (!visit(k) || !visit(f[k])) return false;
    n += 1;
  }
  if (!visit(n)) return false;
  const custom = it.customFields;
  if (!Array.isArray(custom)) return visit(-1);
  if (!visit(custom.length)) return false;
  for (const c of custom) {
    if (c && typeof c === 'object') {
      if (!visit(true) || !visit(c.label) || !visit(c.type) || !visit(c.value)) return false;
    } else if (!visit(false)) return false;
  }
  return true;
}

// The audited values of all items in one flat array, item i's ending at ends[i]: one array per
// report instead of one per item.
function auditedValues(list) {
  const values = [];
  const ends = new Uint32Array(list.length);
  const push = (v) => { values.push(v); return true; };
  for (let i = 0; i < list.length; i++) {
    if (list[i]) visitAudited(list[i], push);
    ends[i] = values.length;
  }
  return { values, ends };
}

// The comparison's cursor, kept outside so that checking an item allocates nothing.
let expected = [];
let at = 0;
let stop = 0;
const sameAsExpected = (v) => at < stop && Object.is(v, expected[at++]);

function stillAudited(it, entry, i) {
  const from = i ? entry.ends[i - 1] : 0;
  const to = entry.ends[i];
  if (!it) return from === to;
  expected = entry.values;
  at = from;
  stop = to;
  const same = visitAudited(it, sameAsExpected) && at === to;
  expected = [];
  return same;
}

const cache = [];

function snapshotMatches(entry, list) {
  const n = list.length;
  if (entry.items.length !== n) return false;
  const { items } = entry;
  for (let i = 0; i < n; i++) {
    if (list[i] !== items[i] || !stillAudited(list[i], entry, i)) return false;
  }
  return true;
}

function auditContext(now) {
  return `${dismissedVersion}|${readStored(DISMISSED_KEY)}|${breachVersion}|${is2faAuditOn() ? 1 : 0}|${Math.floor(now / 3600000)}`;
}

function cachedReport(list, context) {
  for (const entry of cache) {
    if (entry.context === context && snapshotMatches(entry, list)) return entry.report;
  }
  return null;
}

// The report of `items` when one is at hand, without auditing; null when it would take an audit.
export function cachedDesktopWatchtowerAudit(items) {
  return cachedReport(Array.isArray(items) ? items : (state.vaultItems || []), auditContext(Date.now()));
}

function auditEntry(list, now, context) {
  for (const entry of cache) {
    if (entry.context === context && snapshotMatches(entry, list)) return entry;
  }
  const entry = { context, report: computeAudit(list, now), items: list.slice(), ...auditedValues(list) };
  cache.unshift(entry);
  // A render audits both the whole vault and the current space: keep a few reports.
  if (cache.length > 4) cache.pop();
  return entry;
}

export function runDesktopWatchtowerAudit(items) {
  const list = Array.isArray(items) ? items : (state.vaultItems || []);
  const now = Date.now();
  return auditEntry(list, now, auditContext(now)).report;
}

// The detail pane asks for the whole vault's report on every selection. Once a report has been
// checked item by item, it is reused without that check while no change has been told since
// (see itemChangeCount) and the shown item itself still has the values it was audited with, so
// an edit of that item made in place shows at once as well.
let verified = null;

function vaultReportFor(item) {
  const list = state.vaultItems || [];
  const now = Date.now();
  const context = auditContext(now);
  const changes = itemChangeCount();
  const v = verified;
  if (v && v.list === list && v.length === list.length && v.changes === changes && v.context === context) {
    const i = v.entry.items.indexOf(item);
    if (i >= 0 && stillAudited(item, v.entry, i)) return v.entry.report;
  }
  const entry = auditEntry(list, now, context);
  verified = { entry, list, length: list.length, changes, context };
  return entry.report;
}

// ---- rendering ------------------------------------------------------------------------------

const SEVERITY_CHIP = {
  danger: 'bg-red-500/10 text-red-600 border border-red-500/30',
  warning: 'bg-amber-500/10 text-amber-600 border border-amber-500/30',
  info: 'bg-blue-500/10 text-blue-600 border border-blue-500/30',
};

function spaceFilteredLive() {
  const f = state.currentVaultFilter;
  return (state.vaultItems || []).filter((it) => isLive(it) && (f === 'all' || !f || normalizeVaultCategoryId(it.vault, it.space) === f));
}

function breachStatusLine() {
  if (breach) {
    const t = breach.at;
    const p = (n) => String(n).padStart(2, '0');
    const time = `${t.getFullYear()}-${p(t.getMonth() + 1)}-${p(t.getDate())} ${p(t.getHours())}:${p(t.getMinutes())}`;
    return `泄露检查：${time} 查过 ${breach.checked} 个密码${breach.failed ? `，${breach.failed} 个没查成（网络问题）` : ''}`;
  }
  return '泄露检查需要联网，点右边按钮手动检查；不点不会联网';
}

function breachButtonLabel() {
  if (breachRunning) return breachProgress || '正在检查…';
  return breach ? '重新检查泄露' : '检查密码泄露';
}

export function renderWatchtowerDashboard() {
  const report = runDesktopWatchtowerAudit(spaceFilteredLive());
  const scoreColor = report.score >= 85 ? 'text-emerald-600' : report.score >= 65 ? 'text-amber-500' : 'text-red-600';
  const dismissed = report.dismissedItemCount;
  const tiles = [
    ['已泄露密码', breach ? report.pwnedList.length : '未检查', 'pwned'],
    ['弱口令隐患', report.weakList.length, 'weak'],
    ['重复复用密码', report.reusedList.length, 'reused'],
    [is2faAuditOn() ? '未开启 2FA' : '可开两步验证', report.missing2faList.length, 'no2fa'],
    ['HTTP 明文链接', report.httpList.length, 'http'],
    ['临期/过期证件', report.expiringList.length, 'expiring'],
    ['一年以上没换', report.oldList.length, 'old'],
  ].map(([label, value, type]) => `
      <div class="rounded-xl border border-[color:var(--border-subtle)] bg-[var(--bg-card)] p-3" data-tile="${type}">
        <div class="text-[11px] text-[color:var(--text-secondary)]">${label}</div>
        <div class="mt-1 text-xl font-bold text-[color:var(--text-primary)]" data-role="tile-value">${escapeHtml(value)}</div>
      </div>`).join('');
  const rows = report.findings.map((f) => {
    const upgrade = ['weak', 'reused', 'pwned', 'old'].includes(f.type)
      ? `<button type="button" class="rounded-md bg-blue-600 px-2 py-0.5 text-xs text-white hover:bg-blue-700" data-action="watchtower-upgrade" data-item-id="${escapeAttr(f.itemId)}">一键换密</button>` : '';
    return `
      <div class="flex items-start gap-2 rounded-xl border border-[color:var(--border-subtle)] bg-[var(--bg-card)] p-2.5" data-finding-type="${f.type}" data-item-id="${escapeAttr(f.itemId)}">
        <span class="shrink-0 rounded-md px-1.5 py-0.5 text-[11px] font-semibold ${SEVERITY_CHIP[f.severity]}">${escapeHtml(f.title)}</span>
        <div class="min-w-0 flex-1">
          <button type="button" class="truncate text-left text-sm font-semibold text-[color:var(--text-primary)] hover:text-blue-600" data-action="watchtower-select" data-item-id="${escapeAttr(f.itemId)}">${escapeHtml(f.item.title || '')}</button>
          <div class="text-xs text-[color:var(--text-secondary)]">${escapeHtml(f.detail)}</div>
        </div>
        <div class="flex shrink-0 items-center gap-1">
          ${upgrade}
          <button type="button" class="rounded-md border border-[color:var(--border-subtle)] px-2 py-0.5 text-xs text-[color:var(--text-secondary)] hover:bg-[var(--bg-subtle-hover)]" data-action="watchtower-select" data-item-id="${escapeAttr(f.itemId)}">详情</button>
          <button type="button" class="rounded-md px-1.5 py-0.5 text-xs text-[color:var(--text-muted)] hover:text-red-600" title="忽略该条目的提醒" data-action="watchtower-dismiss" data-item-id="${escapeAttr(f.itemId)}">×</button>
        </div>
      </div>`;
  }).join('');
  const empty = `
      <div class="rounded-xl border border-emerald-500/30 bg-emerald-500/10 p-4 text-center">
        <div class="text-sm font-bold text-emerald-700">全库安全体检满分通过</div>
        <div class="mt-1 text-xs text-emerald-600">所有活跃凭据均符合高熵强口令与防撞库安全规范${dismissed ? `（已手动忽略 ${dismissed} 个条目的提醒）` : ''}</div>
      </div>`;
  const tooltip = '只发送密码 SHA-1 哈希的前 5 个字符（k-匿名查询），密码本身和完整哈希都不会离开本机';
  return `
  <div id="watchtower-dashboard" class="space-y-4 p-5">
    <div class="flex items-center gap-4">
      <div class="text-center">
        <div id="watchtower-score" class="text-4xl font-black ${scoreColor}">${report.score}</div>
        <div class="text-[11px] text-[color:var(--text-secondary)]">安全评分</div>
      </div>
      <div class="min-w-0 flex-1">
        <div class="text-base font-bold text-[color:var(--text-primary)]">Watchtower 安全瞭望塔全景巡检 <span id="watchtower-grade" class="ml-1 rounded bg-[var(--bg-subtle)] px-1.5 py-0.5 text-xs font-semibold text-[color:var(--text-secondary)]">${escapeHtml(report.grade)}</span></div>
        <div class="mt-0.5 text-xs text-[color:var(--text-secondary)]">已扫描当前保管库 ${report.totalCount} 项数字资产，发现 ${report.findings.length} 项潜在安全建议（纯本地零知识静态分析）</div>
        <div id="watchtower-breach-status" class="mt-0.5 text-xs text-[color:var(--text-secondary)]">${escapeHtml(breachStatusLine())}</div>
      </div>
    </div>
    <div class="flex flex-wrap items-center gap-2">
      ${dismissed ? `<button type="button" class="rounded-lg border border-[color:var(--border-subtle)] px-2.5 py-1 text-xs text-[color:var(--text-secondary)] hover:bg-[var(--bg-subtle-hover)]" data-action="watchtower-restore-all">恢复已忽略提醒 (${dismissed})</button>` : ''}
      <button type="button" id="watchtower-breach-btn" class="rounded-lg bg-slate-800 px-2.5 py-1 text-xs text-white hover:bg-slate-700 disabled:opacity-60" title="${escapeAttr(tooltip)}" data-action="watchtower-pwned-check" ${breachRunning ? 'disabled' : ''}>${escapeHtml(breachButtonLabel())}</button>
      <label class="flex items-center gap-1.5 text-xs text-[color:var(--text-secondary)]">
        <input type="checkbox" id="watchtower-2fa-switch" data-change-action="watchtower-2fa-switch" ${is2faAuditOn() ? 'checked' : ''}> 未启用 2FA 提醒
      </label>
      <button type="button" class="ml-auto rounded-lg border border-[color:var(--border-subtle)] px-2.5 py-1 text-xs text-[color:var(--text-secondary)] hover:bg-[var(--bg-subtle-hover)]" data-action="watchtower-back">返回类型矩阵</button>
    </div>
    <div class="grid grid-cols-2 gap-2 sm:grid-cols-4">${tiles}</div>
    <div>
      <div class="mb-2 text-sm font-bold text-[color:var(--text-primary)]">巡检待办与一键修复清单 (${report.findings.length})</div>
      <div class="space-y-2">${report.findings.length ? rows : empty}</div>
    </div>
  </div>`;
}

export function renderWatchtowerDetailBar(item) {
  if (!item) return '';
  const report = vaultReportFor(item);
  const open = report.itemFindings[item.id] || [];
  const silenced = report.dismissedFindings[item.id] || [];
  const id = escapeAttr(item.id);
  if (!open.length) {
    if (silenced.length) {
      return `
    <div id="watchtower-detail-bar" class="flex items-center justify-between gap-2 rounded-xl border border-[color:var(--border-subtle)] bg-[var(--bg-subtle)] p-3 text-xs text-[color:var(--text-secondary)]" data-state="dismissed">
      <span>已忽略该条目的 ${silenced.length} 项 Watchtower 安全建议</span>
      <button type="button" class="rounded-md border border-[color:var(--border-strong)] bg-[var(--bg-card)] px-2 py-0.5 hover:bg-[var(--bg-subtle-hover)]" data-action="watchtower-restore" data-item-id="${id}">恢复提醒</button>
    </div>`;
    }
    return `
    <div id="watchtower-detail-bar" class="flex items-center justify-between gap-2 rounded-xl border border-emerald-500/30 bg-emerald-500/10 p-3 text-xs text-emerald-700" data-state="pass">
      <span>Watchtower 实时审计通过：高强度独立机密，未发现弱口令或复用风险</span>
      <span class="rounded bg-emerald-600 px-1.5 py-0.5 font-bold text-white">PASS · 100pts</span>
    </div>`;
  }
  const hasUpgrade = open.some((f) => f.type === 'weak' || f.type === 'reused');
  const has2fa = open.some((f) => f.type === 'no2fa');
  return `
    <div id="watchtower-detail-bar" class="rounded-xl border border-red-500/30 bg-red-500/10 p-3 text-xs text-red-700" data-state="open">
      <div class="flex items-center justify-between gap-2">
        <span class="font-bold">Watchtower 发现 ${open.length} 项安全隐患</span>
        <button type="button" class="rounded px-1.5 text-red-400 hover:text-red-700" title="忽略该条目的提醒" data-action="watchtower-dismiss" data-item-id="${id}">×</button>
      </div>
      <ul class="mt-1.5 space-y-1">
        ${open.map((f) => `<li data-finding-type="${f.type}"><b>${escapeHtml(f.title)}</b>：${escapeHtml(f.detail)}</li>`).join('')}
      </ul>
      <div class="mt-2 flex gap-2">
        ${hasUpgrade ? `<button type="button" class="rounded-md bg-red-600 px-2 py-1 text-white hover:bg-red-700" data-action="watchtower-upgrade" data-item-id="${id}">一键生成强密码替换</button>` : ''}
        ${has2fa ? `<button type="button" class="rounded-md border border-red-500/30 bg-[var(--bg-card)] px-2 py-1 hover:bg-red-500/20" data-action="watchtower-2fa-off" data-item-id="${id}">关闭 2FA 提醒</button>` : ''}
      </div>
    </div>`;
}

function rerender() {
  changed('items');
}

async function persist() {
  return persistVaultItemsToExeDir();
}

// ---- actions -----------------------------------------------------------------------------

function refreshBreachButton() {
  const btn = document.getElementById('watchtower-breach-btn');
  if (btn) btn.textContent = breachButtonLabel();
}

export async function runDesktopPwnedCheck() {
  if (breachRunning) return;
  const check = core().checkPwnedPasswords;
  if (typeof check !== 'function') { showToast('当前版本缺少泄露检查组件'); return; }
  const passwords = [];
  for (const it of state.vaultItems || []) {
    if (!isLive(it) || it.type === 'secure-note') continue;
    const s = primarySecret(it);
    if (s) passwords.push(s);
  }
  if (!passwords.length) { showToast('还没有可检查的密码'); return; }
  breachRunning = true;
  breachProgress = '';
  rerender();
  try {
    const result = await check(passwords, {
      // The host hands over the effective base (with a QUILLET_BREACH_RANGE_BASE override).
      rangeBase: getBuildSetting('BREACH_RANGE_BASE') || undefined,
      onProgress: (done, total) => { breachProgress = `正在检查 ${done}/${total}`; refreshBreachButton(); },
    });
    const counts = new Map();
    const raw = result && result.counts;
    if (raw instanceof Map) raw.forEach((v, k) => counts.set(k, Number(v) || 0));
    else if (raw && typeof raw === 'object') for (const k of Object.keys(raw)) counts.set(k, Number(raw[k]) || 0);
    breach = { counts, at: new Date(), checked: Number(result && result.checked) || 0, failed: Number(result && result.failed) || 0 };
    breachVersion++;
    const breached = passwords.filter((p, i) => passwords.indexOf(p) === i && counts.get(p) > 0).length;
    if (!breach.checked) showToast('⚠️ 没连上 Have I Been Pwned，请检查网络后重试');
    else if (breached) showToast(`⚠️ 有 ${breached} 个密码出现在公开泄露数据里，请尽快更换`);
    else showToast('✅ 没有发现已泄露的密码');
  } catch (e) {
    showToast(`泄露检查失败：${e && e.message ? e.message : e}`);
  } finally {
    breachRunning = false;
    breachProgress = '';
    rerender();
  }
}

function strongPassword() {
  return generateStrongPassword(20, true, true, true, true, true);
}

function liftSilencing(item) {
  delete item.watchtowerDismissed;
  const map = readDismissedMap();
  if (Object.prototype.hasOwnProperty.call(map, item.id)) {
    delete map[item.id];
    writeDismissedMap(map);
  }
}

function findItem(id) {
  return (state.vaultItems || []).find((it) => it && String(it.id) === String(id)) || null;
}

// Saves the change, redraws and confirms it, unless the save failed (the save says so itself).
async function saveAndSay(message) {
  const saved = await persist();
  rerender();
  if (saved !== false && message) showToast(message);
}

export async function quickUpgradeWeakPassword(itemId) {
  const item = findItem(itemId);
  if (!item) return;
  const key = primarySecretKey(item);
  if (!item.fields || typeof item.fields !== 'object') item.fields = {};
  const old = String(item.fields[key] ?? '');
  const next = strongPassword();
  if (old && old !== next) {
    const record = core().recordPasswordHistory;
    const changedAt = item.updatedAt || nowLocal();
    if (typeof record === 'function') item.passwordHistory = record(item.passwordHistory || [], old, next, changedAt, 3);
    else item.passwordHistory = [{ password: old, changedAt }, ...(item.passwordHistory || [])].slice(0, 3);
  }
  item.fields[key] = next;
  item.updatedAt = nowLocal();
  liftSilencing(item);
  const copied = await copyToClipboard(next, true, null, true);
  // A refused copy leaves its own message standing: the new password is saved, not copied.
  await saveAndSay(copied ? '⚡ 已生成 20 位高熵密码并自动复制，旧密码已归档至最近 3 次记录！' : '');
}

export async function dismissItemWatchtower(itemId) {
  const item = findItem(itemId);
  if (!item) return;
  item.watchtowerDismissed = true;
  const map = readDismissedMap();
  Object.defineProperty(map, item.id, { value: true, enumerable: true, writable: true, configurable: true });
  writeDismissedMap(map);
  await saveAndSay('🛡️ 已关闭该条目的 Watchtower 安全提醒（可在详情底部随时恢复）');
}

export async function restoreItemWatchtower(itemId) {
  const item = findItem(itemId);
  if (!item) return;
  liftSilencing(item);
  dismissedVersion++;
  await saveAndSay('🔔 已恢复该条目的 Watchtower 安全巡检提醒');
}

export async function restoreAllDismissedWatchtower() {
  for (const it of state.vaultItems || []) if (it) delete it.watchtowerDismissed;
  writeDismissedMap({});
  await saveAndSay('🔔 已恢复全部已忽略的 Watchtower 安全提醒');
}

// The preference lives with the client session; Web Storage mirrors it.
function is2faAuditOn() {
  const prefs = getDesktopClientPrefs();
  if (prefs && typeof prefs === 'object') return !!prefs.enable2faAudit;
  return readStored(AUDIT_2FA_KEY) === '1';
}

export function setDesktop2faAuditEnabled(on) {
  const prefs = getDesktopClientPrefs();
  if (prefs && typeof prefs === 'object') prefs.enable2faAudit = !!on;
  writeStored(AUDIT_2FA_KEY, on ? '1' : '0');
  saveDesktopClientSession();
  rerender();
  showToast(on ? '🛡️ 已开启「未绑定 2FA 双因子认证」巡检提醒' : '✅ 已关闭「未绑定 2FA 双因子认证」提醒，普通账号不再打扰');
}

async function turnOff2faReminder(itemId) {
  const item = findItem(itemId);
  const report = runDesktopWatchtowerAudit(state.vaultItems || []);
  const siteFinding = ((item && report.itemFindings[item.id]) || []).some((f) => f.type === 'no2fa' && f.site);
  if (item && siteFinding) {
    // The site form ignores the preference; marking the item is what stops its reminder.
    item.totpDisabled = true;
    // A failed save has shown its own message; it must stay.
    if ((await persist()) === false) { rerender(); return; }
  }
  if (is2faAuditOn()) setDesktop2faAuditEnabled(false);
  else {
    rerender();
    showToast('✅ 已关闭「未绑定 2FA 双因子认证」提醒，普通账号不再打扰');
  }
}

export function init() {
  // A lock drops what this feature holds and closes its dialogs.
  onLock(({ wasUnlocked }) => { if (wasUnlocked) forgetWatchtowerBreachCounts(); });
  expose({
    runDesktopWatchtowerAudit, renderWatchtowerDashboard, renderWatchtowerDetailBar,
    runDesktopPwnedCheck, quickUpgradeWeakPassword, dismissItemWatchtower, restoreItemWatchtower,
    restoreAllDismissedWatchtower, setDesktop2faAuditEnabled, isItemWatchtowerDismissed,
    forgetWatchtowerBreachCounts, clearDesktopBreachCounts: forgetWatchtowerBreachCounts,
  });
  registerActions({
    'watchtower-upgrade': (el) => quickUpgradeWeakPassword(el.dataset.itemId),
    'watchtower-select': (el) => links.selectVaultItem(el.dataset.itemId),
    'watchtower-dismiss': (el) => dismissItemWatchtower(el.dataset.itemId),
    'watchtower-restore': (el) => restoreItemWatchtower(el.dataset.itemId),
    'watchtower-restore-all': () => restoreAllDismissedWatchtower(),
    'watchtower-pwned-check': () => runDesktopPwnedCheck(),
    'watchtower-2fa-switch': (el) => setDesktop2faAuditEnabled(!!el.checked),
    'watchtower-2fa-off': (el) => turnOff2faReminder(el.dataset.itemId),
    'watchtower-back': () => {
      state.selectedItemId = null;
      links.filterVaultView('all');
    },
  });
}

