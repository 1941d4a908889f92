// Plugin runtime: the registry, storage of packages and runtimes (host or IndexedDB), downloads
// from the plugin centre and the checked loading of packages and packs. No markup here.
import { invokeHost, isDesktopHost } from '../../app/host.js';
import { getBuildSetting } from '../../app/build-settings.js';
import { BUILD_SETTINGS } from '@generated/build-constants.js';
import { verifyPluginPackageText, verifyRuntime } from '../../../../plugins/kit/verify.js';

export const PACKAGE_FORMAT = 'quillet-plugin-v1';
export const PACK_FORMAT = 'quillet-plugin-pack-v1';
export const ALL_PACK_FILE = 'Quillet-all-plugins-pack.qlplugin.json';
const RUNTIME_FILES = { pdflib: 'pdf-lib.min.js', jsqr: 'jsqr.min.js' };

// The registry survives a second run of this script: an existing object is reused.
export function registry() {
  const g = /** @type {any} */ (globalThis);
  if (!g.__QUILLET_PLUGINS_REG__ || typeof g.__QUILLET_PLUGINS_REG__ !== 'object') g.__QUILLET_PLUGINS_REG__ = {};
  return g.__QUILLET_PLUGINS_REG__;
}

export function QuilletRegisterPlugin(def) {
  if (!def || typeof def !== 'object' || !def.id || typeof def.render !== 'function') return;
  registry()[String(def.id)] = def;
}

export function isRegistered(id) {
  return Object.prototype.hasOwnProperty.call(registry(), id);
}

// ---- plugin centre addresses -------------------------------------------------------------

/** The centre's base without the trailing "/"; HTTPS only, plain HTTP only on this machine. */
export function centreBase() {
  const raw = String(getBuildSetting('PLUGIN_CENTER') || '').trim().replace(/\/+$/, '');
  let u;
  try {
    u = new URL(raw);
  } catch {
    throw new Error('插件中心地址无效');
  }
  const local = u.protocol === 'http:' && (u.hostname === '127.0.0.1' || u.hostname === 'localhost');
  if (u.protocol !== 'https:' && !local) throw new Error('插件中心地址必须使用 HTTPS');
  return raw;
}

export const packageUrl = (id) => `${centreBase()}/packages/${encodeURIComponent(id)}.qlplugin.json`;
export const packUrl = () => `${centreBase()}/packages/${ALL_PACK_FILE}`;
export const catalogUrl = () => `${centreBase()}/catalog.json`;
export const websiteUrl = () => `${centreBase()}/`;

export function publicKey() {
  return String(getBuildSetting('PLUGIN_PUBLIC_KEY') || BUILD_SETTINGS.PLUGIN_PUBLIC_KEY || '').trim();
}

export async function fetchText(url) {
  try {
    const r = await fetch(url, { cache: 'no-cache' });
    if (r.ok) return await r.text();
  } catch { /* fall through to the host's download */ }
  if (isDesktopHost()) return String(await invokeHost('fetch_remote_plugin_url', { url }));
  throw new Error(`网络下载失败: ${url}`);
}

// ---- browser storage (outside the host; every failure is swallowed) -------------------------

const DB_NAME = 'quillet_plugins_db';
function openDb() {
  return new Promise((resolve) => {
    try {
      const req = indexedDB.open(DB_NAME, 1);
      req.onupgradeneeded = () => {
        const db = req.result;
        if (!db.objectStoreNames.contains('plugins')) db.createObjectStore('plugins', { keyPath: 'id' });
        if (!db.objectStoreNames.contains('runtimes')) db.createObjectStore('runtimes', { keyPath: 'name' });
      };
      req.onsuccess = () => resolve(req.result);
      req.onerror = () => resolve(null);
    } catch {
      resolve(null);
    }
  });
}

async function dbRun(storeName, mode, fn) {
  const db = await openDb();
  if (!db) return null;
  return new Promise((resolve) => {
    try {
      const tx = db.transaction(storeName, mode);
      const req = fn(tx.objectStore(storeName));
      tx.oncomplete = () => { db.close(); resolve(req ? req.result : null); };
      tx.onerror = () => { db.close(); resolve(null); };
      tx.onabort = () => { db.close(); resolve(null); };
    } catch {
      db.close();
      resolve(null);
    }
  });
}

// ---- stored packages and runtimes -------------------------------------------------------

export async function listStoredPackages() {
  if (isDesktopHost()) {
    try {
      const list = await invokeHost('list_installed_plugins', {});
      return Array.isArray(list) ? list.filter((t) => typeof t === 'string') : [];
    } catch {
      return [];
    }
  }
  const rows = await dbRun('plugins', 'readonly', (s) => s.getAll());
  return Array.isArray(rows) ? rows.map((r) => r && r.raw).filter((t) => typeof t === 'string') : [];
}

async function storePackage(id, raw) {
  if (isDesktopHost()) {
    await invokeHost('save_installed_plugin', { pluginId: id, pluginJson: raw });
    return;
  }
  await dbRun('plugins', 'readwrite', (s) => s.put({ id, raw }));
}

export async function removeStoredPackage(id) {
  if (isDesktopHost()) {
    try {
      await invokeHost('remove_installed_plugin', { pluginId: id });
    } catch { /* the registry entry goes anyway */ }
    return;
  }
  await dbRun('plugins', 'readwrite', (s) => s.delete(id));
}

async function readStoredRuntime(name) {
  if (isDesktopHost()) {
    try {
      const code = await invokeHost('load_plugin_runtime', { runtimeName: name });
      return typeof code === 'string' && code ? code : null;
    } catch {
      return null;
    }
  }
  const row = await dbRun('runtimes', 'readonly', (s) => s.get(name));
  return row && typeof row.code === 'string' ? row.code : null;
}

async function storeRuntime(name, code) {
  if (isDesktopHost()) {
    try {
      await invokeHost('save_plugin_runtime', { runtimeName: name, content: code });
    } catch { /* the runtime is already running; a later load downloads it again */ }
    return;
  }
  await dbRun('runtimes', 'readwrite', (s) => s.put({ name, code }));
}

// ---- running code ---------------------------------------------------------------------

// Indirect evaluation: the code sees only globals, never this module's bindings.
const globalEval = (code) => (0, eval)(code);

export function runtimeReady(name) {
  const g = /** @type {any} */ (globalThis);
  if (name === 'pdflib') return typeof g.PDFLib !== 'undefined';
  if (name === 'jsqr') return typeof g.jsQR === 'function';
  return true;
}

/**
 * Makes a runtime available. `embedded` is code that came inside a package or pack the caller
 * has already checked; code downloaded here is checked against its detached signature.
 */
export async function ensureRuntime(name, embedded) {
  if (runtimeReady(name)) return;
  let code = typeof embedded === 'string' && embedded ? embedded : null;
  if (!code) code = await readStoredRuntime(name);
  if (!code && RUNTIME_FILES[name]) {
    const url = `${centreBase()}/runtime/${RUNTIME_FILES[name]}`;
    const fetched = await fetchText(url);
    const sig = await fetchText(`${url}.sig`).catch(() => '');
    if (!(await verifyRuntime(fetched, String(sig).trim(), publicKey()))) {
      throw new Error(`插件运行库 ${name} 签名校验失败，已拒绝加载`);
    }
    code = fetched;
  }
  if (code) {
    await storeRuntime(name, code);
    globalEval(code);
  }
  if (!runtimeReady(name)) throw new Error(`插件运行库 ${name} 加载未就绪`);
}

const INVALID_PACKAGE = '不是有效的Tessik插件包 (.qlplugin.json)';

/**
 * Runs a package that has been checked (or accepted by the user) and, with `persist`, stores
 * its text as received. `packRuntimes` are the runtimes of the pack the package came in; they
 * are used without being written into the package, so its stored text keeps its signature.
 */
export async function loadPluginPackage(pkg, raw, persist, packRuntimes = null, accepted = false) {
  if (!pkg || typeof pkg !== 'object' || pkg.format !== PACKAGE_FORMAT || !pkg.id || !pkg.code) {
    throw new Error(INVALID_PACKAGE);
  }
  const id = String(pkg.id);
  const own = pkg.embeddedRuntimes && typeof pkg.embeddedRuntimes === 'object' ? pkg.embeddedRuntimes : {};
  const packed = packRuntimes && typeof packRuntimes === 'object' ? packRuntimes : {};
  if (pkg.requiresPdf || own.pdflib) await ensureRuntime('pdflib', own.pdflib || (pkg.requiresPdf ? packed.pdflib : null));
  if (pkg.requiresJsQr || own.jsqr) await ensureRuntime('jsqr', own.jsqr || (pkg.requiresJsQr ? packed.jsqr : null));
  const reg = registry();
  const before = new Set(Object.keys(reg));
  const undo = () => {
    // A failed package must not leave tools it registered on the way looking installed.
    for (const k of Object.keys(reg)) if (!before.has(k)) delete reg[k];
  };
  try {
    globalEval(String(pkg.code));
  } catch (e) {
    undo();
    throw e;
  }
  if (!isRegistered(id)) {
    undo();
    throw new Error(`插件注册失败: ${id}`);
  }
  if (persist) {
    try {
      const text = typeof raw === 'string' ? raw : JSON.stringify(pkg);
      await storePackage(id, text);
      if (accepted) await rememberAccepted(text);
    } catch (e) {
      if (!before.has(id)) delete reg[id];
      throw e;
    }
  }
  return reg[id];
}

export const UNKNOWN_FORMAT = '未知插件包格式，请确认选择官网导出的 .qlplugin.json 文件';

/**
 * Installs a parsed pack or single package whose text was checked by the caller. `accepted`:
 * the text carries no valid signature and the user chose to install it anyway.
 */
export async function installPackObject(data, raw, accepted = false) {
  if (data && typeof data === 'object' && data.format === PACK_FORMAT && Array.isArray(data.plugins)) {
    const runtimes = data.runtimes && typeof data.runtimes === 'object' ? data.runtimes : {};
    if (runtimes.pdflib) await ensureRuntime('pdflib', runtimes.pdflib);
    if (runtimes.jsqr) await ensureRuntime('jsqr', runtimes.jsqr);
    let n = 0;
    for (const pkg of data.plugins) {
      try {
        await loadPluginPackage(pkg, JSON.stringify(pkg), true, runtimes, accepted);
      } catch (e) {
        const err = new Error(`${pkg && pkg.id ? pkg.id : '?'}: ${e?.message || e}`);
        /** @type {any} */ (err).loaded = n;
        throw err;
      }
      n += 1;
    }
    return n;
  }
  if (data && typeof data === 'object' && data.format === PACKAGE_FORMAT) {
    await loadPluginPackage(data, raw, true, null, accepted);
    return 1;
  }
  throw new Error(UNKNOWN_FORMAT);
}

export const SIGNATURE_REFUSED = '插件签名校验失败（文件缺少有效的官方签名或已被篡改），已拒绝安装';

/** Downloads from the centre, checks the signature on the exact text, then parses it. */
export async function fetchSigned(url) {
  const text = await fetchText(url);
  if (!(await verifyPluginPackageText(text, publicKey()))) throw new Error(SIGNATURE_REFUSED);
  return { text, data: JSON.parse(text) };
}

export const isSignedText = (text) => verifyPluginPackageText(text, publicKey());

// ---- stored packages at start-up ------------------------------------------------------------

// A stored package runs again only if it still is what was installed: signed by the centre, or
// an unsigned file the user accepted, remembered by the SHA-256 of its exact text. A package
// changed on disk since then matches neither and is refused.
const ACCEPTED_KEY = 'quillet_plugins_accepted_sha256';

async function sha256Hex(text) {
  const d = new Uint8Array(await crypto.subtle.digest('SHA-256', new TextEncoder().encode(text)));
  return Array.from(d, (b) => b.toString(16).padStart(2, '0')).join('');
}

function acceptedHashes() {
  try {
    const v = JSON.parse(localStorage.getItem(ACCEPTED_KEY) || '[]');
    return Array.isArray(v) ? v.filter((h) => typeof h === 'string') : [];
  } catch {
    return [];
  }
}

async function rememberAccepted(text) {
  const h = await sha256Hex(text);
  const list = acceptedHashes();
  if (list.includes(h)) return;
  list.push(h);
  try {
    localStorage.setItem(ACCEPTED_KEY, JSON.stringify(list));
  } catch { /* the package runs now; at the next start it is refused as unsigned */ }
}

export const STORED_REFUSED = '签名校验失败（文件在安装后被改动过），已拒绝加载';

/** True when a stored package text may run at start-up. */
export async function isTrustedStoredText(text) {
  if (await isSignedText(text)) return true;
  const list = acceptedHashes();
  return list.length > 0 && list.includes(await sha256Hex(text));
}
