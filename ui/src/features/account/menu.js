// The header's account button and the account menu under it.
import { state } from '../../app/state.js';
import { byId, escapeHtml, renderLucideIcons } from '../../app/dom.js';
import { getDesktopCloudSession, getDesktopClientPrefs } from '../session/index.js';
import { syncHeaderBadge } from '../sync/index.js';
import { formatAutoLockDuration } from '../lock/index.js';
import { displayNameOf, avatarLetter, avatarClass, savedAccounts } from './accounts.js';

const menu = () => byId('desktopAccountMenu');
export const isAccountMenuOpen = () => !!menu() && !menu().classList.contains('hidden');

export function refreshDesktopAccountButton() {
  const slot = byId('headerAccountSlot');
  const btn = byId('btnAccount');
  if (!slot) return;
  const s = getDesktopCloudSession();
  if (!s.token) {
    slot.innerHTML = '<i data-lucide="user-circle" class="w-4 h-4"></i><span id="headerAccountName">登录 / 注册</span>';
    if (btn) btn.title = '登录 / 注册通行证账号';
  } else {
    const name = displayNameOf(s);
    slot.innerHTML = `<span class="w-5 h-5 rounded-full ${avatarClass(s.avatarColor)} text-white text-[10px] font-bold flex items-center justify-center">${escapeHtml(avatarLetter(name))}</span>`
      + `<span id="headerAccountName" class="max-w-[120px] truncate">${escapeHtml(name)}</span>`;
    if (btn) btn.title = `${name} · 账号菜单`;
  }
  renderLucideIcons(slot);
  if (isAccountMenuOpen()) {
    if (s.token) renderDesktopAccountMenu();
    else closeDesktopAccountMenu();
  }
}

const DOTS = { slate: 'bg-slate-400', emerald: 'bg-emerald-500', amber: 'bg-amber-500', indigo: 'bg-indigo-500', sky: 'bg-sky-500' };

export function renderDesktopAccountMenu() {
  const m = menu();
  if (!m) return;
  const s = getDesktopCloudSession();
  const name = displayNameOf(s);
  const badge = syncHeaderBadge();
  const n = savedAccounts().length;
  const item = (action, icon, text, extra = '') => `<button type="button" role="menuitem" class="w-full flex items-center gap-2 px-2.5 py-2 rounded-lg hover:bg-[color:var(--bg-subtle-hover)] text-left" data-action="${action}">`
    + `<i data-lucide="${icon}" class="w-4 h-4 text-[color:var(--text-secondary)]"></i><span class="flex-1">${text}</span>${extra}</button>`;
  const tag = (text) => `<span class="px-1.5 py-0.5 rounded-md bg-[color:var(--bg-subtle)] text-[10px] text-[color:var(--text-secondary)]">${escapeHtml(text)}</span>`;
  const unlocked = state.desktopVaultUnlocked;
  m.innerHTML = `<div class="flex items-center gap-2.5 px-2.5 py-2 mb-1 rounded-lg bg-[color:var(--bg-subtle)]">
      <span class="w-8 h-8 rounded-full ${avatarClass(s.avatarColor)} text-white text-sm font-bold flex items-center justify-center shrink-0">${escapeHtml(avatarLetter(name))}</span>
      <div class="flex-1 min-w-0">
        <div class="font-bold truncate" id="accountMenuName">${escapeHtml(name)}</div>
        <div class="flex items-center gap-1 text-[10px] text-[color:var(--text-secondary)]"><span class="inline-block w-1.5 h-1.5 rounded-full ${DOTS[badge.dot] || DOTS.slate}"></span>${escapeHtml(badge.text)}</div>
      </div>
    </div>`
    + item('accountMenuProfile', 'id-card', '个人信息')
    + item('accountMenuAutoLock', 'timer', '自动锁屏设置', tag(formatAutoLockDuration(getDesktopClientPrefs().autoLockMinutes)))
    + item('accountMenuSyncNow', 'refresh-cw', '立即云端同步')
    + item('accountMenuLock', unlocked ? 'lock' : 'lock-open', unlocked ? '立即锁定保险库' : '解锁密码保险库', tag('Ctrl+L'))
    + item('accountMenuPassword', 'key-round', '修改登录密码')
    + item('accountMenuSwitch', 'users', '切换账号', tag(n > 1 ? `${n} 个账号` : '多账号'))
    + '<div class="my-1 border-t border-[color:var(--border-strong)]"></div>'
    + item('accountMenuLogout', 'log-out', '<span class="text-rose-600">退出登录</span>');
  renderLucideIcons(m);
}

export function positionDesktopAccountMenu() {
  const m = menu();
  const btn = byId('btnAccount');
  if (!m || !btn || !isAccountMenuOpen()) return;
  const r = btn.getBoundingClientRect();
  const width = m.offsetWidth || 264;
  const left = Math.max(8, Math.min(window.innerWidth - width - 8, r.right - width));
  m.style.left = `${left}px`;
  m.style.top = `${Math.round(r.bottom + 6)}px`;
}

export function openDesktopAccountMenu() {
  const m = menu();
  if (!m) return;
  renderDesktopAccountMenu();
  m.classList.remove('hidden');
  positionDesktopAccountMenu();
}

export function closeDesktopAccountMenu() {
  menu()?.classList.add('hidden');
}
