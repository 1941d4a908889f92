// @ts-check
// Requests to the sync server of the signed-in account, through the vault core's wrapper: the
// session's base and token are read at each call, and a 401 signs this copy out.
import { core } from '../../app/util.js';
import { getDesktopCloudSession, saveDesktopCloudSession } from './index.js';

async function signOutOnExpiry() {
  const s = getDesktopCloudSession();
  s.token = '';
  await saveDesktopCloudSession();
}

let request = null;

/**
 * @param {string} path
 * @param {{ method?: string, body?: any }} [options]
 * @returns {Promise<{ status: number, ok: boolean, body: any }>}
 */
export function desktopCloudRequest(path, options = {}) {
  if (!request) {
    request = core().createCloudRequest({
      base: () => getDesktopCloudSession().base,
      token: () => getDesktopCloudSession().token,
      onAuthExpired: signOutOnExpiry,
    });
  }
  return request(path, options);
}

// The strict call (family sharing, emergency access): → `data`, or throws with the status.
export function desktopCloudApi(method, path, body) {
  return core().createStrictApi(desktopCloudRequest)(method, path, body);
}
