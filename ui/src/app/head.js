// @ts-check
// Runs in the document head before any style sheet: the stored theme from the first frame,
// and (inside the desktop shell) removal of sign-in keys that older versions kept in the
// web view's storage, which every copy of the program on this machine shares.
import { readStored, removeStored } from './storage.js';

const THEMES = ['light', 'dark', 'slate'];

(function applyStoredTheme() {
  const stored = readStored('tarnwick_theme');
  const theme = THEMES.includes(stored) ? stored : 'light';
  const root = document.documentElement;
  root.setAttribute('data-theme', theme);
  root.classList.toggle('dark', theme === 'dark');
})();

(function purgeStaleSignIn() {
  const inShell = !!globalThis.__QUILLET_SHELL__ || location.protocol === 'quillet:';
  if (!inShell) return;
  const keys = [
    'tarnwick_cloud_session', 'tarnwick_cloud_sessions_map', 'tarnwick_sync_mode', 'tarnwick_mirror_path',
    'tarnwick_selfhost_base', 'tarnwick_auto_cloud_sync', 'tarnwick_auto_mirror_sync',
    'hadrel_token', 'hadrel_user', 'hadrel_current_user', 'tarnwick_token',
  ];
  for (const k of keys) removeStored(k);
  removeStored('hadrel_token', 'sessionStorage');
})();
