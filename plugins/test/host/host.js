// A minimal page that installs plugins the way the app does: fetch from the centre, check the
// signature, load the runtimes the package needs, run its code in the global scope, and hand
// the registered tool a container to render into.
import { verifyPluginPackageText, verifyRuntime } from '/kit/verify.js';

const REG = (globalThis.__QUILLET_PLUGINS_REG__ ||= {});
globalThis.QuilletRegisterPlugin = (def) => {
  if (def && def.id && typeof def.render === 'function') REG[def.id] = def;
};
const runGlobal = (code) => (0, eval)(code);
const RUNTIMES = { pdflib: ['pdf-lib.min.js', () => typeof globalThis.PDFLib !== 'undefined'],
  jsqr: ['jsqr.min.js', () => typeof globalThis.jsQR === 'function'] };

async function text(url) {
  const r = await fetch(url, { cache: 'no-cache' });
  if (!r.ok) throw new Error(`网络下载失败: ${url}`);
  return r.text();
}

async function ensureRuntime(name, key) {
  const [file, ready] = RUNTIMES[name];
  if (ready()) return;
  const [code, sig] = await Promise.all([text(`/centre/runtime/${file}`), text(`/centre/runtime/${file}.sig`)]);
  if (!(await verifyRuntime(code, sig, key))) throw new Error(`runtime ${name}: bad signature`);
  runGlobal(code);
  if (!ready()) throw new Error(`插件运行库 ${name} 加载未就绪`);
}

globalThis.__testHost = {
  async install(id) {
    const key = (await text('/centre/public-key.txt')).trim();
    const raw = await text(`/centre/packages/${encodeURIComponent(id)}.qlplugin.json`);
    if (!(await verifyPluginPackageText(raw, key))) throw new Error(`${id}: bad signature`);
    const pkg = JSON.parse(raw);
    if (pkg.format !== 'quillet-plugin-v1' || pkg.id !== id || !pkg.code) throw new Error(`${id}: not a plugin package`);
    if (pkg.requiresPdf) await ensureRuntime('pdflib', key);
    if (pkg.requiresJsQr) await ensureRuntime('jsqr', key);
    runGlobal(pkg.code);
    const def = REG[id];
    if (!def) throw new Error(`插件注册失败: ${id}`);
    const stage = document.getElementById('stage');
    stage.replaceChildren();
    def.render(stage);
    return { id: def.id, name: def.name, icon: def.icon, category: def.category, desc: def.desc };
  },
  setTheme(theme) {
    document.documentElement.setAttribute('data-theme', theme);
    document.documentElement.classList.toggle('dark', theme === 'dark');
  },
};
document.documentElement.dataset.hostReady = '1';
