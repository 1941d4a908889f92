// Plugin runtime: the registry, storage of packages and runtimes (host or IndexedDB), downloads
// from the plugin centre and the checked loading of packages and packs. No markup here.
//
// Tool code never runs in the page. Each tool runs in a sandboxed frame of its own (an opaque
// origin under a policy with no connection and no eval; plugins/kit/sandbox-frame.js) and can
// only ask the page for a toast, a copy, a download or one value saved into the vault
// (the handlers set with setSandboxHandlers). Runtimes run in the frames of the tools that need them.
import { invokeHost, isDesktopHost } from '../../app/host.js';
import { getBuildSetting } from '../../app/build-settings.js';
import { BUILD_SETTINGS } from '@generated/build-constants.js';
import { verifyPluginPackageText, verifiedPackage, verifyRuntime } from '../../../../plugins/kit/verify.js';
import { openToolFrame, createFrameChecker } from '../../../../plugins/kit/sandbox-host.js';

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

// ---- the sandbox -----------------------------------------------------------------------

/** The frame document every tool runs in, beside the page. */
export const toolFrameUrl = () => new URL('tool-frame.html', location.href).href;

// Checked runtime code, by name, once a tool has needed it in this session.
const runtimeCodes = new Map();

export function runtimeReady(name) {
  return !RUNTIME_FILES[name] || runtimeCodes.has(name);
}

// ---- runtimes -------------------------------------------------------------------------------
//
// A runtime is large (pdf-lib alone is half a megabyte of code) and only a few tools need one, so
// it runs when such a tool is first opened, not when the tool is installed or at start-up.
// Installing only makes sure a checked copy is stored. A stored copy is checked again before it
// runs: it carries its detached signature in a last comment line, or (when it came inside a
// package that had no detached signature for it) its SHA-256 was remembered at install.

const SIG_LINE = /\n\/\/# quillet-signature=([A-Za-z0-9+/]{86}==)\n$/;
const withSignature = (code, sig) => `${code}\n//# quillet-signature=${sig}\n`;

/** The stored text split into the runtime's code and its signature (null without one). */
export function splitStoredRuntime(text) {
  const m = SIG_LINE.exec(text);
  return m ? { code: text.slice(0, m.index), sig: m[1] } : { code: text, sig: null };
}

const runtimeUrl = (name) => `${centreBase()}/runtime/${RUNTIME_FILES[name]}`;

// Names whose checked copy is known to be stored in this session: a pack of several PDF tools
// stores the runtime once.
const runtimeKept = new Set();

async function downloadRuntime(name) {
  const url = runtimeUrl(name);
  const code = await fetchText(url);
  const sig = String(await fetchText(`${url}.sig`).catch(() => '')).trim();
  if (!(await verifyRuntime(code, sig, publicKey()))) throw new Error(`插件运行库 ${name} 签名校验失败，已拒绝加载`);
  return { code, sig };
}

/** Stores runtime code that was checked: with its signature, or remembered by its hash. */
async function keepCheckedRuntime(name, { code, sig }) {
  if (sig && (await verifyRuntime(code, sig, publicKey()))) {
    await storeRuntime(name, withSignature(code, sig));
  } else {
    // It came inside a signed package or pack, or a file the user accepted, without a
    // detached signature of its own.
    await rememberAccepted(code);
    await storeRuntime(name, code);
  }
  runtimeKept.add(name);
}

/**
 * The stored runtime: `code` if it still checks out, else null, with `refused` when a copy was
 * stored but does not check out.
 */
async function trustedStoredRuntime(name) {
  const text = await readStoredRuntime(name);
  if (!text) return { code: null, refused: false };
  const { code, sig } = splitStoredRuntime(text);
  if (sig && (await verifyRuntime(code, sig, publicKey()))) return { code, refused: false };
  if (await isAcceptedText(code)) return { code, refused: false };
  if (!sig && RUNTIME_FILES[name]) {
    // A copy stored without its signature (by an earlier version): the centre's detached
    // signature is a few bytes, the runtime half a megabyte.
    const centreSig = String(await fetchText(`${runtimeUrl(name)}.sig`).catch(() => '')).trim();
    if (centreSig && (await verifyRuntime(code, centreSig, publicKey()))) {
      await storeRuntime(name, withSignature(code, centreSig));
      return { code, refused: false };
    }
  }
  console.warn(`[Quillet Plugin] 插件运行库 ${name} 校验失败，已拒绝加载本地副本`);
  return { code: null, refused: true };
}

/**
 * Makes sure a checked copy of a runtime is stored, without running it. `supplied`
 * ({code, sig}) is code that came inside a package or pack the caller has already checked.
 */
export async function keepRuntime(name, supplied) {
  if (runtimeReady(name) || runtimeKept.has(name)) return;
  if (supplied && typeof supplied.code === 'string' && supplied.code) {
    await keepCheckedRuntime(name, supplied);
    return;
  }
  if ((await trustedStoredRuntime(name)).code) {
    runtimeKept.add(name);
    return;
  }
  if (RUNTIME_FILES[name]) await keepCheckedRuntime(name, await downloadRuntime(name));
}

/**
 * The checked code of a runtime, for the frame of a tool that needs it: the supplied (checked)
 * code, else the stored copy if it still checks out, else a fresh download checked against its
 * detached signature.
 */
export async function ensureRuntime(name, supplied) {
  if (!RUNTIME_FILES[name]) return null;
  if (runtimeCodes.has(name)) return runtimeCodes.get(name);
  let code = null;
  if (supplied && typeof supplied.code === 'string' && supplied.code) {
    if (!runtimeKept.has(name)) await keepCheckedRuntime(name, supplied);
    code = supplied.code;
  }
  let refused = false;
  if (!code) ({ code, refused } = await trustedStoredRuntime(name));
  if (!code) {
    let fresh;
    try {
      fresh = await downloadRuntime(name);
    } catch (e) {
      if (refused) throw new Error(`插件运行库 ${name} 签名校验失败（本地副本在保存后被改动过），已拒绝加载`);
      throw e;
    }
    await keepCheckedRuntime(name, fresh);
    code = fresh.code;
  }
  if (!code) throw new Error(`插件运行库 ${name} 加载未就绪`);
  runtimeCodes.set(name, code);
  return code;
}

/** The runtimes a tool needs, as [{name, code}] for its frame. */
async function runtimeCodesFor(runtimes) {
  const out = [];
  for (const r of runtimes) {
    const code = await ensureRuntime(r.name, r.supplied);
    if (code) out.push({ name: r.name, code });
  }
  return out;
}

// ---- packages ------------------------------------------------------------------------------

const INVALID_PACKAGE = '不是有效的Tessik插件包 (.qlplugin.json)';

/** The runtimes a package needs, each with the checked code it brings along (or null). */
function neededRuntimes(pkg, pack) {
  const own = pkg.embeddedRuntimes && typeof pkg.embeddedRuntimes === 'object' ? pkg.embeddedRuntimes : {};
  const ownSigs = pkg.embeddedRuntimeSignatures && typeof pkg.embeddedRuntimeSignatures === 'object' ? pkg.embeddedRuntimeSignatures : {};
  const packed = pack && pack.runtimes && typeof pack.runtimes === 'object' ? pack.runtimes : {};
  const packSigs = pack && pack.signatures && typeof pack.signatures === 'object' ? pack.signatures : {};
  const out = [];
  for (const [name, flag] of [['pdflib', pkg.requiresPdf], ['jsqr', pkg.requiresJsQr]]) {
    if (typeof own[name] === 'string' && own[name]) out.push({ name, supplied: { code: own[name], sig: ownSigs[name] || null } });
    else if (flag) out.push({ name, supplied: typeof packed[name] === 'string' && packed[name] ? { code: packed[name], sig: packSigs[name] || null } : null });
  }
  return out;
}

const metaOf = (def, pkg) => ({
  name: def?.name || (typeof pkg.name === 'string' ? pkg.name : undefined),
  icon: def?.icon,
  category: def?.category,
  desc: def?.desc,
});

// ---- the id check ----------------------------------------------------------------------------
//
// Installing runs each package's code once, in a hidden sandboxed frame, to see that it
// registers its own id; a pack reuses one frame for all its packages.

/** A checker for packages' ids: `check(id, code, runtimes)` resolves to the registered meta. */
export function createIdChecker() {
  return createFrameChecker(toolFrameUrl());
}

/**
 * Runs a package's code in the checker and returns what it registered for `id` (name, icon,
 * category, desc). Code that uses its runtime as it starts is tried once more with the
 * runtimes it needs.
 */
async function checkPackageCode(id, code, runtimes, checker) {
  const own = checker ? null : createIdChecker();
  const c = checker || own;
  try {
    try {
      return await c.check(id, code, []);
    } catch (e) {
      if (!runtimes.length || /^插件注册失败/.test(e?.message || '')) throw e;
      return await c.check(id, code, await runtimeCodesFor(runtimes));
    }
  } finally {
    own?.close();
  }
}

/**
 * The registry entry of an installed tool: what the market, the workbench list and quick search
 * show (id, name, icon, category, description), and a render that opens the tool in a sandboxed
 * frame of its own (after the runtimes it needs). `handlers` answer the tool's requests.
 */
function dormantDefinition(pkg, meta) {
  const id = String(pkg.id);
  // The code is kept as UTF-8 bytes: half the size of a string holding Chinese text.
  const bytes = new TextEncoder().encode(String(pkg.code));
  const runtimes = neededRuntimes(pkg, null);
  const def = {
    id,
    ...Object.fromEntries(Object.entries(meta).filter(([, v]) => v != null)),
    dormant: true,
    sandboxed: true,
    /** Opens the tool in `container`; resolves once it has drawn itself. */
    async open(container, handlers) {
      const needsWait = !runtimes.every((r) => runtimeReady(r.name));
      if (needsWait) {
        const line = document.createElement('p');
        line.className = 'text-sm text-[var(--text-muted)]';
        line.textContent = '⏳ 正在加载插件运行库...';
        container.replaceChildren(line);
      }
      const codes = await runtimeCodesFor(runtimes);
      // The user may have moved on (another tool, uninstall) while the runtime loaded.
      if (!container.isConnected || registry()[id] !== def) return null;
      return openToolFrame({ container, src: toolFrameUrl(), id, code: new TextDecoder().decode(bytes), runtimes: codes,
        title: def.name || id, handlers, store: toolStore(id) });
    },
    render(container, handlers = sandboxHandlers(def)) {
      def.open(container, handlers).catch((e) => {
        if (!container.isConnected) return;
        const p = document.createElement('p');
        p.className = 'text-sm text-rose-600';
        p.textContent = `插件运行出错: ${e?.message || e}`;
        container.replaceChildren(p);
      });
    },
  };
  return def;
}

// A tool's own store, kept by the page per tool id (the tool's frame has no storage).
const TOOL_STORE_PREFIX = 'quillet_tool_store_v1:';
export function toolStore(id) {
  try {
    const v = JSON.parse(localStorage.getItem(TOOL_STORE_PREFIX + id) || '{}');
    return v && typeof v === 'object' && !Array.isArray(v) ? v : {};
  } catch {
    return {};
  }
}
export function dropToolStore(id) {
  try {
    localStorage.removeItem(TOOL_STORE_PREFIX + id);
  } catch { /* nothing kept */ }
}
export function keepToolStore(id, data) {
  try {
    localStorage.setItem(TOOL_STORE_PREFIX + id, JSON.stringify(data));
  } catch { /* full: the tool's settings last until it is closed */ }
}

// What a sandboxed tool may ask of the page; set by the workbench (index.js).
let sandboxHandlers = () => ({});
export function setSandboxHandlers(fn) {
  sandboxHandlers = fn;
}

/**
 * Registers a checked package without running its code (see dormantDefinition). `def`: the
 * definition its code registered, or the catalogue's name, icon, category and description.
 */
export function registerDormant(pkg, def = null) {
  if (!pkg || typeof pkg !== 'object' || pkg.format !== PACKAGE_FORMAT || !pkg.id || !pkg.code) {
    throw new Error(INVALID_PACKAGE);
  }
  const dormant = dormantDefinition(pkg, metaOf(def, pkg));
  registry()[String(pkg.id)] = dormant;
  return dormant;
}

/**
 * Installs a package that has been checked (or accepted by the user): stores the runtimes it
 * needs, runs its code once in a hidden sandbox to see that it registers its own id, and with
 * `persist` stores its text as received. `pack` is the pack the package came in ({runtimes,
 * signatures}); its runtimes are used without being written into the package, so its stored
 * text keeps its signature. The tool then stays registered: its code runs again, in a frame of
 * its own, when it is opened.
 */
export async function loadPluginPackage(pkg, raw, persist, pack = null, accepted = false, checker = null) {
  if (!pkg || typeof pkg !== 'object' || pkg.format !== PACKAGE_FORMAT || !pkg.id || !pkg.code) {
    throw new Error(INVALID_PACKAGE);
  }
  const id = String(pkg.id);
  const runtimes = neededRuntimes(pkg, pack);
  for (const r of runtimes) await keepRuntime(r.name, r.supplied);
  // The check leaves the registry as it was: a failure below changes nothing.
  const def = await checkPackageCode(id, String(pkg.code), runtimes, checker);
  if (persist) {
    const text = typeof raw === 'string' ? raw : JSON.stringify(pkg);
    await storePackage(id, text);
    if (accepted) await rememberAccepted(text);
  }
  return registerDormant(pkg, def);
}

export const UNKNOWN_FORMAT = '未知插件包格式，请确认选择官网导出的 .qlplugin.json 文件';

/**
 * Installs a parsed pack or single package whose text was checked by the caller. `accepted`:
 * the text carries no valid signature and the user chose to install it anyway.
 */
export async function installPackObject(data, raw, accepted = false) {
  if (data && typeof data === 'object' && data.format === PACK_FORMAT && Array.isArray(data.plugins)) {
    const runtimes = data.runtimes && typeof data.runtimes === 'object' ? data.runtimes : {};
    const signatures = data.runtimeSignatures && typeof data.runtimeSignatures === 'object' ? data.runtimeSignatures : {};
    for (const name of ['pdflib', 'jsqr']) {
      if (typeof runtimes[name] === 'string' && runtimes[name]) await keepRuntime(name, { code: runtimes[name], sig: signatures[name] || null });
    }
    let n = 0;
    const checker = createIdChecker();
    try {
      for (const pkg of data.plugins) {
        try {
          await loadPluginPackage(pkg, JSON.stringify(pkg), true, { runtimes, signatures }, accepted, checker);
        } catch (e) {
          const err = new Error(`${pkg && pkg.id ? pkg.id : '?'}: ${e?.message || e}`);
          /** @type {any} */ (err).loaded = n;
          throw err;
        }
        n += 1;
      }
    } finally {
      checker?.close();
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
  const data = await verifiedPackage(text, publicKey());
  if (!data) throw new Error(SIGNATURE_REFUSED);
  return { text, data };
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

/** True when the SHA-256 of `text` was remembered as accepted. */
async function isAcceptedText(text) {
  const list = acceptedHashes();
  return list.length > 0 && list.includes(await sha256Hex(text));
}

/** True when a stored package text may run at start-up. */
export async function isTrustedStoredText(text) {
  return (await isSignedText(text)) || isAcceptedText(text);
}
