// A minimal page that installs plugins the way the app does: fetch from the centre, check the
// signature and the runtimes the package needs, and open the tool in a sandboxed frame of its
// own (the app's sandbox, plugins/kit/sandbox-host.js). What the tool asks of the page (toasts,
// copies, downloads, saves, errors) is recorded in __testHost.requests.
import { verifyPluginPackageText, verifyRuntime } from '/kit/verify.js';
import { openToolFrame, refreshToolFrameThemes } from '/kit/sandbox-host.js';

const RUNTIMES = { pdflib: 'pdf-lib.min.js', jsqr: 'jsqr.min.js' };
const requests = [];
// Each tool's own store, as the app keeps it for the tool between openings.
const stores = {};
let openId = '';

async function text(url) {
  const r = await fetch(url, { cache: 'no-cache' });
  if (!r.ok) throw new Error(`网络下载失败: ${url}`);
  return r.text();
}

async function runtime(name, key) {
  const file = RUNTIMES[name];
  const [code, sig] = await Promise.all([text(`/centre/runtime/${file}`), text(`/centre/runtime/${file}.sig`)]);
  if (!(await verifyRuntime(code, sig, key))) throw new Error(`runtime ${name}: bad signature`);
  return { name, code };
}

// The app's download: the page offers the file the tool made.
function offerDownload(name, mime, bytes) {
  const url = URL.createObjectURL(new Blob([bytes], { type: mime || 'application/octet-stream' }));
  const a = document.createElement('a');
  a.href = url;
  a.download = name;
  a.hidden = true;
  document.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 10000);
}

const handlers = {
  toast: (t) => requests.push({ type: 'toast', text: t }),
  copy: (t, sensitive) => requests.push({ type: 'copy', text: t, sensitive }),
  save: (title, category, value) => requests.push({ type: 'save', title, category, value }),
  download: (name, mime, bytes) => { requests.push({ type: 'download', name }); offerDownload(name, mime, bytes); },
  error: (t) => requests.push({ type: 'error', text: t }),
  store: (data) => { stores[openId] = data; },
};

globalThis.__testHost = {
  requests,
  async install(id, { code: replaced } = {}) {
    const key = (await text('/centre/public-key.txt')).trim();
    const raw = await text(`/centre/packages/${encodeURIComponent(id)}.qlplugin.json`);
    if (!(await verifyPluginPackageText(raw, key))) throw new Error(`${id}: bad signature`);
    const pkg = JSON.parse(raw);
    if (pkg.format !== 'quillet-plugin-v1' || pkg.id !== id || !pkg.code) throw new Error(`${id}: not a plugin package`);
    const runtimes = [];
    if (pkg.requiresPdf) runtimes.push(await runtime('pdflib', key));
    if (pkg.requiresJsQr) runtimes.push(await runtime('jsqr', key));
    const stage = document.getElementById('stage');
    openId = id;
    const { meta } = await openToolFrame({ container: stage, src: '/tool-frame.html', id, code: replaced || pkg.code, runtimes, title: id,
      handlers, store: stores[id] || {} });
    return { id, ...meta };
  },
  setTheme(theme) {
    document.documentElement.setAttribute('data-theme', theme);
    document.documentElement.classList.toggle('dark', theme === 'dark');
    refreshToolFrameThemes();
  },
};
document.documentElement.dataset.hostReady = '1';
