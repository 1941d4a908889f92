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

// Inside the app the page's own policy lets it connect only to the configured services. A sync
// server (above all one whose address the user types in) is reached through a connection frame
// of its own: the host admits the origin (allow_server_connection), then serves
// connect.html?origin=… under a policy that names that origin alone, and the page sends the
// request with that frame's fetch(). One frame per origin, kept for the run.
/** @type {Map<string, Promise<typeof fetch>>} */
const connectFrames = new Map();
const CONNECT_FRAME_WAIT_MS = 15000;

function connectFrameFetch(origin) {
  let ready = connectFrames.get(origin);
  if (!ready) {
    ready = (async () => {
      const allowed = await invokeHost('allow_server_connection', { url: origin });
      if (!allowed || allowed.origin !== origin) throw new TypeError(`无法连接到 ${origin}`);
      const frame = document.createElement('iframe');
      frame.hidden = true;
      frame.tabIndex = -1;
      frame.setAttribute('aria-hidden', 'true');
      frame.className = 'ql-connect-frame';
      // A frame the app refuses to serve never loads: give up after a while instead of waiting.
      let timer = 0;
      const loaded = new Promise((resolve) => {
        frame.addEventListener('load', resolve, { once: true });
        timer = setTimeout(resolve, CONNECT_FRAME_WAIT_MS);
      });
      frame.src = `${location.origin}/connect.html?origin=${encodeURIComponent(origin)}`;
      document.documentElement.appendChild(frame);
      await loaded;
      clearTimeout(timer);
      const win = /** @type {Window & typeof globalThis | null} */ (frame.contentWindow);
      let ok = false;
      try { ok = !!win && win.location.pathname === '/connect.html' && typeof win.fetch === 'function'; } catch { /* not ours */ }
      if (!ok || !win) {
        frame.remove();
        throw new TypeError(`无法连接到 ${origin}`);
      }
      return (url, init) => win.fetch(url, init);
    })();
    connectFrames.set(origin, ready);
    ready.catch(() => { if (connectFrames.get(origin) === ready) connectFrames.delete(origin); });
  }
  return ready;
}

/**
 * fetch() to a sync server: through the server's connection frame inside the app, plain fetch()
 * in a browser preview.
 * @param {string} url
 * @param {RequestInit} [init]
 */
async function fetchServer(url, init) {
  if (!isDesktopHost() || location.protocol !== 'quillet:') return fetch(url, init);
  let origin = '';
  try {
    const u = new URL(String(url));
    if (u.protocol === 'http:' || u.protocol === 'https:') origin = u.origin;
  } catch { /* below */ }
  if (!origin) throw new TypeError(`不是服务器地址：${url}`);
  const send = await connectFrameFetch(origin);
  return send(url, init);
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
    return await fetchServer(url, init);
  } catch (cause) {
    // A request called off (AbortController) is not a certificate question.
    if (!isDesktopHost() || !/^https:\/\//i.test(String(url)) || cause?.name === 'AbortError') throw cause;
    let check;
    try {
      check = await invokeHost('check_server_certificate', { url: String(url) });
    } catch {
      throw cause;
    }
    if (check && check.allowed) return fetchServer(url, init);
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
