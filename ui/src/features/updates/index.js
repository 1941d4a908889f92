// Anonymous daily start-up ping and the daily update check, with the about-box controls and the
// release card. Both are background jobs: they never block start-up and fail silently unless the
// user pressed "检查更新".
import { expose } from '../../app/expose.js';
import { links } from '../../app/links.js';
import { registerActions } from '../../app/actions.js';
import { getBuildSetting } from '../../app/build-settings.js';
import { escapeHtml } from '../../app/dom.js';
import { showToast } from '../../app/toast.js';
import { state } from '../../app/state.js';
import { APP_VERSION } from '../../app/util.js';
import { openExternalUrl } from '../login/index.js';
import { readStored, writeStored } from '../../app/storage.js';

const DAY_MS = 86_400_000;
const KEYS = {
  installId: 'quillet_anon_install_id',
  lastDay: 'quillet_telemetry_last_day',
  lastVer: 'quillet_telemetry_last_ver',
  telemetry: 'quillet_telemetry_enabled',
  autoCheck: 'quillet_auto_update_check',
  lastCheck: 'quillet_last_update_check_at',
  skipped: 'quillet_skipped_update_ver',
};
const CHECK_LABEL = '检查更新';
const DEFAULT_STATUS = `当前版本 v${APP_VERSION} · 每天启动自动检查 1 次`;

export function isTelemetryEnabled() { return readStored(KEYS.telemetry) !== '0'; }
export function isAutoUpdateCheckEnabled() { return readStored(KEYS.autoCheck) !== '0'; }

// ---- versions ----------------------------------------------------------------------------

function stripV(text) {
  return String(text ?? '').trim().replace(/^[vV]/, '');
}

export function parseVersionParts(text) {
  const core = stripV(text).split(/[-+]/)[0];
  const parts = core.split('.');
  return [0, 1, 2].map((i) => {
    const n = Number.parseInt(parts[i], 10);
    return Number.isFinite(n) ? n : 0;
  });
}

export function isNewerVersion(candidate, current) {
  const a = parseVersionParts(candidate);
  const b = parseVersionParts(current);
  for (let i = 0; i < 3; i++) if (a[i] !== b[i]) return a[i] > b[i];
  return false;
}

// ---- channel and install identifier --------------------------------------------------------

// Where the vault file lives tells an installed copy from a portable one.
const SETUP_MARKERS = ['\\programs\\quillet', '\\program files', '/usr/', '/opt/'];

export function currentVaultPathText() {
  return String(state.desktopVaultFilePath || '');
}

export function getInstallChannel(pathText = currentVaultPathText()) {
  const lower = String(pathText || '').toLowerCase();
  return SETUP_MARKERS.some((m) => lower.includes(m)) ? 'setup' : 'portable';
}

const HEX32 = /^[0-9a-fA-F]{32}$/;

function toHex(bytes) {
  return Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('');
}

export async function getAnonInstallId() {
  const stored = readStored(KEYS.installId);
  if (stored && HEX32.test(stored)) return stored;
  let seed;
  try {
    seed = toHex(crypto.getRandomValues(new Uint8Array(16)));
  } catch {
    // No WebCrypto (an insecure preview origin): a weaker seed still keeps the id anonymous.
    seed = `${Date.now()}-${Math.random().toString(36).slice(2)}-${navigator.userAgent}`;
  }
  let id;
  try {
    const digest = await crypto.subtle.digest('SHA-256', new TextEncoder().encode(`quillet-install-v1:${seed}`));
    id = toHex(new Uint8Array(digest).slice(0, 16));
  } catch {
    id = seed.slice(0, 32).padEnd(32, '0'); // no WebCrypto digest here: the seed itself, cut to size
  }
  writeStored(KEYS.installId, id);
  return id;
}

// ---- statistics ping -----------------------------------------------------------------------

function utcDay(now = new Date()) {
  return now.toISOString().slice(0, 10);
}

export async function sendInstallPing() {
  const endpoint = getBuildSetting('STATS_ENDPOINT');
  if (!endpoint || !isTelemetryEnabled()) return false;
  const today = utcDay();
  if (readStored(KEYS.lastDay) === today && readStored(KEYS.lastVer) === APP_VERSION) return false;
  try {
    const body = {
      installId: await getAnonInstallId(),
      os: 'windows',
      arch: 'x64',
      appVersion: APP_VERSION,
      channel: getInstallChannel(),
    };
    const res = await fetch(endpoint, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify(body),
      signal: AbortSignal.timeout(5000),
    });
    if (!res.ok) return false;
    writeStored(KEYS.lastDay, today);
    writeStored(KEYS.lastVer, APP_VERSION);
    return true;
  } catch {
    return false; // offline or refused: statistics are best effort and retried another day
  }
}

// ---- update check --------------------------------------------------------------------------

export function pickReleaseAsset(assets, channel) {
  const list = Array.isArray(assets) ? assets.filter((a) => a && typeof a.name === 'string') : [];
  const first = (test) => list.find((a) => test(a.name.toLowerCase())) || null;
  const setup = (n) => n.endsWith('-setup.exe');
  const windows = (n) => n.endsWith('-windows.exe');
  const exe = (n) => n.endsWith('.exe');
  if (channel === 'setup') return first(setup) || first(windows) || first(exe);
  return first((n) => windows(n) && !setup(n)) || first(setup) || first(exe);
}

export function buildUpdateInfo(record, channel) {
  const latest = stripV(record?.tag_name ?? record?.version ?? '');
  const hasUpdate = latest !== '' && !record?.draft && !record?.prerelease && isNewerVersion(latest, APP_VERSION);
  const asset = pickReleaseAsset(record?.assets, channel);
  return {
    currentVersion: APP_VERSION,
    latestVersion: latest || APP_VERSION,
    hasUpdate,
    notes: String(record?.body ?? ''),
    publishedAt: String(record?.published_at ?? ''),
    releaseUrl: String(record?.html_url || getBuildSetting('RELEASE_PAGE')),
    assetUrl: asset ? String(asset.browser_download_url ?? '') : '',
    assetName: asset ? asset.name : '',
    assetSize: asset ? Number(asset.size) || 0 : 0,
  };
}

let lastUpdateInfo = null;

function downloadTarget(info) {
  return info.assetUrl || info.releaseUrl || getBuildSetting('RELEASE_PAGE');
}

function openLink(url) {
  if (!url) return;
  openExternalUrl(url);
}

function byId(id) { return document.getElementById(id); }

function ensureUpdateSection() {
  const root = byId('aboutUpdateSection');
  if (!root || root.dataset.ready) return;
  {
    root.dataset.ready = '1';
    root.innerHTML = `
      <div class="space-y-2 text-sm">
        <div class="flex items-center justify-between gap-2">
          <span id="update-status-line" class="text-[color:var(--text-secondary)]">${escapeHtml(DEFAULT_STATUS)}</span>
          <button type="button" id="update-check-btn" data-action="update-check-now"
            class="px-3 py-1 rounded-md border border-[color:var(--border-strong)] hover:bg-[color:var(--bg-subtle-hover)]">${CHECK_LABEL}</button>
        </div>
        <div id="update-found-box" class="hidden rounded-lg border border-[color:var(--border-subtle)] p-2 space-y-2">
          <div id="update-found-title" class="font-semibold"></div>
          <div class="flex gap-2">
            <button type="button" data-action="update-download" class="px-3 py-1 rounded-md bg-blue-600 text-white">下载安装包</button>
            <button type="button" data-action="update-open-site" class="px-3 py-1 rounded-md border border-[color:var(--border-strong)]">打开官网下载页</button>
          </div>
        </div>
        <label class="flex items-center gap-2"><input type="checkbox" id="update-auto-check-toggle" data-change-action="update-toggle-auto"> 每天启动时自动检查一次更新</label>
        <label class="flex items-center gap-2"><input type="checkbox" id="telemetry-toggle" data-change-action="update-toggle-telemetry"> 启动时发送匿名装机统计（零隐私）</label>
        <div class="text-xs text-[color:var(--text-muted)]">仅发送匿名设备哈希、系统类型与软件版本号，零密码/零隐私，每天至多 1 次</div>
      </div>`;
  }
}

// Draws the about box's update section from the stored switches and the last check.
export function renderUpdateSection() {
  ensureUpdateSection();
  if (lastUpdateInfo) drawUpdateStatus(lastUpdateInfo);
  else syncSwitches();
}

function syncSwitches() {
  const auto = byId('update-auto-check-toggle');
  const tele = byId('telemetry-toggle');
  if (auto) auto.checked = isAutoUpdateCheckEnabled();
  if (tele) tele.checked = isTelemetryEnabled();
}

function drawUpdateStatus(info) {
  ensureUpdateSection();
  const status = byId('update-status-line');
  const box = byId('update-found-box');
  const title = byId('update-found-title');
  if (status) {
    status.textContent = info.hasUpdate
      ? `当前版本 v${info.currentVersion} · 发现新版本 v${info.latestVersion}`
      : `已是最新版本 v${info.currentVersion}`;
  }
  if (box) box.classList.toggle('hidden', !info.hasUpdate);
  if (title && info.hasUpdate) {
    title.textContent = `发现新版本 v${info.latestVersion}` + (info.assetName ? ` (${info.assetName})` : '');
  }
  syncSwitches();
}

function showReleaseCard(info) {
  const card = byId('update-release-card');
  if (!card) return;
  byId('update-card-title').textContent = `Tessik密码本 v${info.latestVersion} 已发布`;
  byId('update-card-subtitle').textContent = `当前版本 v${info.currentVersion}`;
  card.classList.remove('hidden');
}

function hideReleaseCard() {
  byId('update-release-card')?.classList.add('hidden');
}

export async function checkForUpdates({ manual = false } = {}) {
  const feed = getBuildSetting('UPDATE_FEED');
  if (!manual) {
    if (!feed || !isAutoUpdateCheckEnabled()) return null;
    const last = Number(readStored(KEYS.lastCheck) || 0) || 0;
    if (Date.now() - last < DAY_MS) return null;
  }
  const button = byId('update-check-btn');
  if (manual && button) { button.disabled = true; button.textContent = '检查中…'; }
  try {
    if (!feed) throw new Error('no update feed');
    const sep = feed.includes('?') ? '&' : '?';
    const res = await fetch(`${feed}${sep}t=${Math.floor(Date.now() / 1000)}`, {
      cache: 'no-store',
      signal: AbortSignal.timeout(10_000),
    });
    if (!res.ok) throw new Error(`HTTP ${res.status}`);
    const record = await res.json();
    const info = buildUpdateInfo(record, getInstallChannel());
    lastUpdateInfo = info;
    writeStored(KEYS.lastCheck, String(Date.now()));
    drawUpdateStatus(info);
    if (info.hasUpdate && (manual || readStored(KEYS.skipped) !== info.latestVersion)) showReleaseCard(info);
    else if (manual && !info.hasUpdate) showToast(`✅ 当前已是最新版本 v${APP_VERSION}`);
    return info;
  } catch {
    if (manual) {
      const status = byId('update-status-line');
      if (status) status.textContent = `当前版本 v${APP_VERSION} · 检查更新失败，请检查网络连接`;
      showToast('⚠️ 无法连接更新服务器，请稍后再试');
    }
    return null;
  } finally {
    if (manual && button) { button.disabled = false; button.textContent = CHECK_LABEL; }
  }
}

export function scheduleStartupJobs() {
  setTimeout(() => { checkForUpdates({ manual: false }); }, 2500);
  setTimeout(() => { sendInstallPing(); }, 6000);
}

export function init() {
  expose({
    checkForUpdates, sendInstallPing, getAnonInstallId, getInstallChannel, isNewerVersion,
    renderUpdateSection, scheduleStartupJobs, renderAboutUpdateSection: () => renderUpdateSection(),
  });
  registerActions({
    'update-check-now': () => checkForUpdates({ manual: true }),
    'update-download': () => { if (lastUpdateInfo) openLink(downloadTarget(lastUpdateInfo)); },
    'update-open-site': () => openLink(getBuildSetting('RELEASE_PAGE')),
    'update-toggle-auto': (el) => {
      writeStored(KEYS.autoCheck, el.checked ? '1' : '0');
      showToast(el.checked ? '✅ 已开启每天启动自动检查更新' : '⏸️ 已关闭自动检查更新');
    },
    'update-toggle-telemetry': (el) => {
      writeStored(KEYS.telemetry, el.checked ? '1' : '0');
      showToast(el.checked ? '✅ 已开启匿名启动统计（零隐私，每天至多 1 次）' : '⏸️ 已关闭匿名启动统计');
    },
    'update-card-download': () => {
      if (lastUpdateInfo) openLink(downloadTarget(lastUpdateInfo));
      hideReleaseCard();
    },
    'update-card-details': () => {
      hideReleaseCard();
      links.openCompanyModal();
      renderUpdateSection();
    },
    'update-card-skip': () => {
      if (lastUpdateInfo) {
        writeStored(KEYS.skipped, lastUpdateInfo.latestVersion);
        showToast(`已跳过 v${lastUpdateInfo.latestVersion} 更新提示`);
      }
      hideReleaseCard();
    },
    'update-card-close': () => hideReleaseCard(),
  });
}
