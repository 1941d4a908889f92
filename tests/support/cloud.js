// Accounts on a real sync server for page and end-to-end tests.
//   startSyncServer()      our server on SQLite in a temporary folder, on a free loopback port,
//                          without its login delays (a suite's wrong passwords, typed on purpose,
//                          must not slow its other tests down; the delays have their own tests)
//   createAccount(base)    registers through the server's own API, returns { username, password, token }
//   adoptSessionScript     page script (run with the page's evaluate/execute, arguments
//                          [base, token, username]) that puts a signed-in session in place the
//                          way a login leaves it, for tests whose subject is not the login itself.
import { startServer, sqliteStorage, call } from '../../server/test/harness.mjs';

export { call };

export async function startSyncServer(options = {}) {
  return startServer({ storage: sqliteStorage(), ...options, args: ['--login-backoff', 'off', ...(options.args || [])] });
}

let seq = 0;
export async function createAccount(base, { prefix = 'user', password = 'account pass 1' } = {}) {
  const username = `${prefix}${process.pid}n${++seq}`;
  const r = await call(base, 'POST', '/api/v1/vault/auth/register', {
    body: { username, email: `${username}@example.org`, password, nickname: username },
  });
  if (r.status !== 200 || !r.body?.data?.token) throw new Error(`register failed: ${r.status} ${r.text}`);
  return { username, password, token: r.body.data.token, email: `${username}@example.org` };
}

export const adoptSessionScript = `
  const [base, token, username] = arguments;
  const s = window.getDesktopCloudSession();
  Object.assign(s, { base, token, username, account: username, nickname: username, lastSyncAt: '' });
  const official = window.isOfficialCloudBase(base);
  if (!official) window.saveRememberedSelfHostBase(base);
  window.setEffectiveSyncMode(official ? 'official_cloud' : 'self_hosted', true);
  return window.saveDesktopCloudSession().then(() => true);
`;
