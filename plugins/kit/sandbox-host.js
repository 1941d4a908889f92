// The page's side of a tool's sandbox: makes the frame (sandbox="allow-scripts", never
// allow-same-origin, so it has an opaque origin and nothing of the page), sends it the tool's
// code and runtimes, and answers only the messages listed in `handlers`, only from that frame.
// Shared by the app and the tools' browser test page.

const LOAD_TIMEOUT_MS = 30000;
// A tool's own store (settings it keeps between uses) is small.
const STORE_LIMIT = 64 * 1024;
// The page's theme variables the tools' style sheet reads.
export const THEME_VARS = ['--accent-primary', '--accent-soft', '--bg-card', '--bg-input', '--bg-subtle', '--bg-subtle-hover',
  '--border-strong', '--border-subtle', '--text-muted', '--text-primary', '--text-secondary'];

/** The page's theme: data-theme and the computed values of the variables the tools use. */
export function pageTheme() {
  const root = document.documentElement;
  const cs = getComputedStyle(root);
  const vars = {};
  for (const k of THEME_VARS) vars[k] = cs.getPropertyValue(k).trim();
  return { theme: root.getAttribute('data-theme') || (root.classList.contains('dark') ? 'dark' : 'light'), vars };
}

function makeFrame(src, title) {
  const frame = document.createElement('iframe');
  frame.setAttribute('sandbox', 'allow-scripts');
  frame.setAttribute('referrerpolicy', 'no-referrer');
  frame.setAttribute('title', title || 'tool');
  frame.className = 'ql-tool-frame';
  frame.style.cssText = 'display:block;width:100%;height:100%;min-height:420px;border:0;background:transparent';
  frame.src = src;
  return frame;
}

const isBytes = (v) => v instanceof ArrayBuffer;

/**
 * Connects to a frame: resolves once its script said "ready"; `post(msg)` sends to it;
 * `handlers` get the frame's requests (toast, copy, save, download, error) after they are
 * checked for shape. Returns { frame, post, wait(seq), close }.
 */
function connect(frame, handlers) {
  const pending = new Map();
  let readyResolve;
  const ready = new Promise((r) => { readyResolve = r; });
  const onMessage = (e) => {
    if (e.source !== frame.contentWindow || !e.data || typeof e.data !== 'object' || e.data.quilletTool !== 1) return;
    const m = e.data;
    const text = (v) => (typeof v === 'string' ? v : '');
    switch (m.type) {
      case 'ready': readyResolve(); break;
      case 'loaded': pending.get(m.seq)?.(m); pending.delete(m.seq); break;
      case 'toast': handlers.toast?.(text(m.text).slice(0, 500)); break;
      case 'copy': handlers.copy?.(text(m.text), m.sensitive === true); break;
      case 'save': handlers.save?.(text(m.title), text(m.category), text(m.value)); break;
      case 'download': if (isBytes(m.bytes)) handlers.download?.(text(m.name) || 'download', text(m.mime), m.bytes); break;
      case 'error': handlers.error?.(text(m.text)); break;
      case 'store': {
        const data = m.data && typeof m.data === 'object' ? Object.fromEntries(Object.entries(m.data).filter(([, v]) => typeof v === 'string')) : {};
        if (JSON.stringify(data).length <= STORE_LIMIT) handlers.store?.(data);
        break;
      }
      default: break;
    }
  };
  window.addEventListener('message', onMessage);
  let seq = 0;
  return {
    frame,
    ready,
    post: (msg) => frame.contentWindow?.postMessage(msg, '*'),
    load(msg) {
      seq += 1;
      const mine = seq;
      return new Promise((resolve, reject) => {
        const timer = setTimeout(() => { pending.delete(mine); reject(new Error('插件运行超时')); }, LOAD_TIMEOUT_MS);
        pending.set(mine, (m) => {
          clearTimeout(timer);
          if (m.ok) resolve(m.meta || {});
          else reject(new Error(m.error || '插件运行出错'));
        });
        frame.contentWindow?.postMessage({ ...msg, type: 'load', seq: mine, ...pageTheme() }, '*');
      });
    },
    close() {
      window.removeEventListener('message', onMessage);
      for (const fn of pending.values()) fn({ ok: false, error: '插件已关闭' });
      pending.clear();
    },
  };
}

function whenReady(conn) {
  return Promise.race([conn.ready, new Promise((_, reject) => setTimeout(() => reject(new Error('插件沙箱未能启动')), LOAD_TIMEOUT_MS))]);
}

/**
 * Opens a tool in a frame of its own inside `container` (which it replaces). `runtimes`:
 * [{name, code}] checked runtime code to run first; `store`: the tool's own store as it was
 * left (changes come back through `handlers.store`). Resolves to { meta, frame, close }, where
 * meta is what the tool registered (name, icon, category, desc).
 */
export async function openToolFrame({ container, src, id, code, runtimes = [], title, handlers = {}, store = {} }) {
  const frame = makeFrame(src, title);
  const conn = connect(frame, handlers);
  container.replaceChildren(frame);
  // The frame goes when the container is emptied or replaced; its listener goes with it.
  const watch = new MutationObserver(() => {
    if (!frame.isConnected) { watch.disconnect(); conn.close(); }
  });
  watch.observe(document.body, { childList: true, subtree: true });
  try {
    await whenReady(conn);
    const meta = await conn.load({ id, code, runtimes, mode: 'render', store });
    return { meta, frame, close: () => { watch.disconnect(); conn.close(); frame.remove(); } };
  } catch (e) {
    watch.disconnect();
    conn.close();
    throw e;
  }
}

/** Sends the page's current theme to every tool frame under `root`. */
export function refreshToolFrameThemes(root = document) {
  const msg = { type: 'theme', ...pageTheme() };
  for (const f of root.querySelectorAll('iframe.ql-tool-frame')) f.contentWindow?.postMessage(msg, '*');
}

/**
 * A hidden frame that runs packages' code only to see which id they register (installing
 * checks each package this way; nothing is rendered). `check(id, code, runtimes)` resolves
 * to the registered meta or rejects with the frame's error; `close()` removes the frame.
 */
export function createFrameChecker(src) {
  const frame = makeFrame(src, 'tool check');
  frame.style.cssText = 'position:fixed;width:1px;height:1px;left:-10px;top:-10px;border:0;opacity:0;pointer-events:none';
  frame.setAttribute('aria-hidden', 'true');
  frame.tabIndex = -1;
  const conn = connect(frame, {});
  document.body.append(frame);
  const started = whenReady(conn);
  let chain = Promise.resolve();
  return {
    check(id, code, runtimes = []) {
      const next = chain.then(() => started).then(() => conn.load({ id: String(id), code: String(code), runtimes, mode: 'check' }));
      chain = next.catch(() => null);
      return next;
    },
    close() {
      conn.close();
      frame.remove();
    },
  };
}
