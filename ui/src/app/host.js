// @ts-check
// The one wrapper for host calls. Inside the desktop host the shell object is present;
// without it the page runs in browser-preview mode.
export function getShell() {
  return globalThis.__QUILLET_SHELL__ || null;
}

export function isDesktopHost() {
  return !!getShell();
}

export async function invokeHost(command, args = {}) {
  const shell = getShell();
  if (!shell) throw new Error('桌面端不可用');
  return shell.invoke(command, args);
}

export function listenHost(event, handler) {
  const shell = getShell();
  return shell ? shell.listen(event, handler) : () => {};
}

/**
 * fetch() to a server. fetch() says only "network error"; over HTTPS the host then checks the
 * server's certificate itself. A certificate that QUILLET_CA_FILE's CA vouches for is let into
 * the web view and the request sent once more; a certificate fault is thrown as an error whose
 * `serverCertificateProblem` is the user's sentence ("服务器证书已过期").
 * @param {string} url
 * @param {RequestInit} [init]
 */
export async function serverFetch(url, init) {
  try {
    return await fetch(url, init);
  } catch (cause) {
    if (!isDesktopHost() || !/^https:\/\//i.test(String(url))) throw cause;
    let check;
    try {
      check = await invokeHost('check_server_certificate', { url: String(url) });
    } catch {
      throw cause;
    }
    if (check && check.allowed) return fetch(url, init);
    if (check && typeof check.message === 'string' && check.message) {
      const e = /** @type {Error & { serverCertificateProblem?: string }} */ (new Error(check.message, { cause }));
      e.serverCertificateProblem = check.message;
      throw e;
    }
    throw cause;
  }
}

/** The certificate sentence carried by a serverFetch failure, or ''. */
export function serverCertificateProblem(err) {
  return err && typeof err.serverCertificateProblem === 'string' ? err.serverCertificateProblem : '';
}
