// @ts-check
// Requests to the sync server of the signed-in account, through the vault core's wrapper. A 401
// signs out the login that made the request, and only that one.
import { core } from '../../app/util.js';
import {
  getDesktopCloudSession, getDesktopClientPrefs, normalizeCloudBase, getOfficialCloudBase, saveDesktopClientSession,
} from './index.js';
import { refreshDesktopAccountIndicators } from '../sync/index.js';

export const sessionBase = (s = getDesktopCloudSession()) => normalizeCloudBase(s?.base) || getOfficialCloudBase();

// A 401 ends the login that made the request, and only that one: a switch of account while the
// request was under way must not log the new account out.
export function expireToken(token) {
  const s = getDesktopCloudSession();
  if (token && s.token === token) s.token = '';
  const p = getDesktopClientPrefs();
  for (const entry of Array.isArray(p.savedAccounts) ? p.savedAccounts : []) {
    if (token && entry.token === token) {
      entry.token = '';
      entry.expiresAt = 0;
    }
  }
  for (const copy of Object.values(p.sessionsMap || {})) {
    if (copy && token && copy.token === token) copy.token = '';
  }
  return saveDesktopClientSession().finally(refreshDesktopAccountIndicators);
}

/**
 * One request to `base` (default: the session's server) → { status, ok, body }.
 * `auth` false sends no token and never treats a 401 as an expired login.
 * @param {string} path
 * @param {{ method?: string, body?: any, auth?: boolean, base?: string, token?: string }} [options]
 */
export function cloudRequest(path, { method, body, auth, base, token } = {}) {
  const s = getDesktopCloudSession();
  const target = base || sessionBase(s);
  const tok = auth === false ? '' : (token ?? s.token);
  const request = core().createCloudRequest({
    base: target, token: tok, onAuthExpired: () => expireToken(tok),
  });
  return request(path, { method, body, auth });
}

export const messageOf = (body) => (body && typeof body.message === 'string' ? body.message : '');
export const dataOf = (body) => (body && body.data && typeof body.data === 'object' && !Array.isArray(body.data) ? body.data : null);
export const isAuthExpired = (err) => err?.code === 'AUTH_EXPIRED';

/**
 * The session's server with the session's token → { status, ok, body }.
 * @param {string} path
 * @param {{ method?: string, body?: any }} [options]
 */
export function desktopCloudRequest(path, options = {}) {
  return cloudRequest(path, options);
}

// The strict call (family sharing, emergency access): → `data`, or throws with the status.
export function desktopCloudApi(method, path, body) {
  return core().createStrictApi(desktopCloudRequest)(method, path, body);
}
