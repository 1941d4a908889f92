// Builds the plugin centre into <build>/plugin-centre/: one signed package per tool, the signed
// pack of all tools, the two signed runtimes, the catalogue, the tools' style sheet, the public
// key and a small index page. Unchanged packages keep their file (and signature) between builds.
//
//   QUILLET_BUILD                build folder (default: build)
//   QUILLET_PLUGIN_SIGNING_KEY   PKCS#8 PEM file of the official P-256 signing key; without it a
//                                development key is made once in <build>/plugin-signing/ and reused
import * as esbuild from 'esbuild';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { CATEGORIES, ROWS, REQUIRES_PDF, REQUIRES_JSQR } from './catalog.mjs';
import { loadSigningKey, signBytes, signPackageObject, unsignedText, verifyBytesNode, attachSignature } from './kit/sign.mjs';

const pluginsDir = path.dirname(fileURLToPath(import.meta.url));
const root = path.dirname(pluginsDir);
const buildRoot = path.resolve(root, process.env.QUILLET_BUILD || 'build');
const out = path.join(buildRoot, 'plugin-centre');
const VERSION = '1.0.0';
export const PACK_NAME = 'Quillet-all-plugins-pack';

const RUNTIMES = [
  { name: 'pdflib', file: 'pdf-lib.min.js', src: 'node_modules/pdf-lib/dist/pdf-lib.min.js', minify: false },
  { name: 'jsqr', file: 'jsqr.min.js', src: 'node_modules/jsqr/dist/jsQR.js', minify: true },
];

function writeIfChanged(file, content) {
  const buf = Buffer.from(content);
  if (fs.existsSync(file) && fs.readFileSync(file).equals(buf)) return;
  fs.mkdirSync(path.dirname(file), { recursive: true });
  const tmp = `${file}.${process.pid}.tmp`;
  fs.writeFileSync(tmp, buf);
  fs.renameSync(tmp, file);
}

// Signs a package object, unless the file already holds the same content validly signed by
// this key (signatures are randomised, so re-signing would rewrite every file on every build).
function writeSignedPackage(file, obj, key) {
  const body = unsignedText(obj);
  if (fs.existsSync(file)) {
    const old = fs.readFileSync(file, 'utf8');
    const m = /,"signature":"([A-Za-z0-9+/]{86}==)"\}$/.exec(old);
    if (m && old.slice(0, m.index) + '}' === body && verifyBytesNode(Buffer.from(body, 'utf8'), m[1], key.publicKeyB64)) return old;
  }
  const text = signPackageObject(obj, key.privateKey);
  writeIfChanged(file, text);
  return text;
}

/** Writes a runtime and its detached signature; returns the signature. */
function writeSignedRuntime(file, code, key) {
  writeIfChanged(file, code);
  const sigFile = `${file}.sig`;
  if (fs.existsSync(sigFile)) {
    const old = fs.readFileSync(sigFile, 'utf8').trim();
    if (verifyBytesNode(Buffer.from(code, 'utf8'), old, key.publicKeyB64)) return old;
  }
  const sig = signBytes(Buffer.from(code, 'utf8'), key.privateKey);
  writeIfChanged(sigFile, sig);
  return sig;
}

const kb = (bytes) => `${(bytes / 1024).toFixed(1)} KB`;
const escapeHtml = (s) => String(s).replace(/[&<>"']/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' })[c]);

export function catalogueRows() {
  const label = Object.fromEntries(CATEGORIES.map((c) => [c.id, c.label]));
  return ROWS.map(([id, name, catId, icon, desc], idx) => ({
    idx, id, name, cat: label[catId], cat_id: catId, icon, desc, version: VERSION,
    requiresPdf: REQUIRES_PDF.has(id), requiresJsQr: REQUIRES_JSQR.has(id), sizeLabel: '',
  }));
}

/** The ids that have a tool source folder. */
export function toolIds() {
  const dir = path.join(pluginsDir, 'tools');
  if (!fs.existsSync(dir)) return [];
  return fs.readdirSync(dir).filter((d) => fs.existsSync(path.join(dir, d, 'index.js'))).sort();
}

export async function buildCentre() {
  const key = loadSigningKey({ keyFile: process.env.QUILLET_PLUGIN_SIGNING_KEY || '', devDir: path.join(buildRoot, 'plugin-signing') });
  fs.mkdirSync(path.join(out, 'packages'), { recursive: true });
  fs.mkdirSync(path.join(out, 'runtime'), { recursive: true });
  writeIfChanged(path.join(out, 'public-key.txt'), `${key.publicKeyB64}\n`);

  const rows = catalogueRows();
  const byId = new Map(rows.map((r) => [r.id, r]));
  const ids = toolIds();
  const unknown = ids.filter((id) => !byId.has(id));
  if (unknown.length) throw new Error(`tool folders without a catalogue row: ${unknown.join(', ')}`);

  // Runtimes
  const runtimeCode = {};
  const runtimeSig = {};
  const runtimeSize = {};
  for (const rt of RUNTIMES) {
    let code = fs.readFileSync(path.join(root, rt.src), 'utf8');
    if (rt.minify) code = (await esbuild.transform(code, { minify: true, charset: 'utf8', legalComments: 'inline' })).code;
    runtimeSig[rt.name] = writeSignedRuntime(path.join(out, 'runtime', rt.file), code, key);
    runtimeCode[rt.name] = code;
    runtimeSize[rt.name] = Buffer.byteLength(code);
  }

  // Packages: each tool bundled with the kit and its libraries into one script.
  const built = await Promise.all(ids.map(async (id) => {
    const row = byId.get(id);
    const meta = { id, name: row.name, icon: row.icon, category: row.cat, desc: row.desc };
    const r = await esbuild.build({
      entryPoints: [path.join(pluginsDir, 'tools', id, 'index.js')], bundle: true, format: 'iife', target: 'es2020',
      platform: 'browser', minify: true, write: false, charset: 'utf8', logLevel: 'warning', legalComments: 'eof',
      define: { QL_TOOL_META: JSON.stringify(meta) },
    });
    const pkg = { format: 'quillet-plugin-v1', id, name: row.name, version: VERSION,
      requiresPdf: row.requiresPdf, requiresJsQr: row.requiresJsQr, code: r.outputFiles[0].text };
    const text = writeSignedPackage(path.join(out, 'packages', `${id}.qlplugin.json`), pkg, key);
    return { id, text };
  }));
  const keep = new Set(built.map((b) => `${b.id}.qlplugin.json`).concat(`${PACK_NAME}.qlplugin.json`));
  for (const f of fs.readdirSync(path.join(out, 'packages'))) {
    if (!keep.has(f)) fs.rmSync(path.join(out, 'packages', f), { force: true });
  }

  // The pack carries each package as its signed object, so each one still verifies on its own.
  const needed = { pdflib: false, jsqr: false };
  for (const b of built) {
    const row = byId.get(b.id);
    needed.pdflib ||= row.requiresPdf;
    needed.jsqr ||= row.requiresJsQr;
    row.sizeLabel = kb(Buffer.byteLength(b.text) + (row.requiresPdf ? runtimeSize.pdflib : 0) + (row.requiresJsQr ? runtimeSize.jsqr : 0));
  }
  // Each runtime travels with its detached signature, which the page stores beside it so the
  // stored copy can be checked again before it runs.
  const runtimes = {};
  const runtimeSignatures = {};
  for (const [name, on] of Object.entries(needed)) {
    if (!on) continue;
    runtimes[name] = runtimeCode[name];
    runtimeSignatures[name] = runtimeSig[name];
  }
  const pack = { format: 'quillet-plugin-pack-v1', version: VERSION, plugins: built.map((b) => JSON.parse(b.text)), runtimes, runtimeSignatures };
  const packText = writeSignedPackage(path.join(out, 'packages', `${PACK_NAME}.qlplugin.json`), pack, key);

  for (const r of rows) if (!r.sizeLabel) r.sizeLabel = '—';
  writeIfChanged(path.join(out, 'catalog.json'), `${JSON.stringify({ plugins: rows, categories: CATEGORIES }, null, 1)}\n`);
  writeIfChanged(path.join(out, 'tools_plugin_styles.css'), fs.readFileSync(path.join(pluginsDir, 'kit', 'tools_plugin_styles.css')));
  writeIfChanged(path.join(out, 'index.html'), indexPage(rows, new Set(ids), Buffer.byteLength(packText)));
  return { out, key, built: built.map((b) => b.id) };
}

function indexPage(rows, builtIds, packBytes) {
  const groups = CATEGORIES.filter((c) => c.id !== 'all').map((c) => {
    const items = rows.filter((r) => r.cat_id === c.id).map((r) => {
      const link = builtIds.has(r.id)
        ? `<a href="packages/${encodeURIComponent(r.id)}.qlplugin.json" download>下载 (${escapeHtml(r.sizeLabel)})</a>`
        : '<span class="soon">即将上架</span>';
      return `<li><span class="ic">${escapeHtml(r.icon)}</span><div><b>${escapeHtml(r.name)}</b> <code>${escapeHtml(r.id)}</code><p>${escapeHtml(r.desc)}</p></div>${link}</li>`;
    }).join('\n');
    return `<section><h2>${escapeHtml(c.label)}</h2><ul>\n${items}\n</ul></section>`;
  }).join('\n');
  return `<!doctype html>
<html lang="zh-CN"><head><meta charset="utf-8"><meta name="viewport" content="width=device-width, initial-scale=1">
<title>Quillet 插件中心</title>
<style>
body{font-family:system-ui,"Noto Sans CJK SC",sans-serif;margin:0;background:#f1f5f9;color:#0f172a}
main{max-width:960px;margin:0 auto;padding:24px}h1{margin:0 0 4px}h2{font-size:16px;margin:24px 0 8px}
ul{list-style:none;padding:0;margin:0;display:grid;gap:8px}li{display:flex;gap:12px;align-items:center;background:#fff;border-radius:10px;padding:10px 14px;box-shadow:0 1px 3px rgba(15,23,42,.06)}
li>div{flex:1;min-width:0}li p{margin:2px 0 0;font-size:13px;color:#475569}.ic{font-size:24px}code{font-size:12px;color:#64748b}
a{color:#2563eb;white-space:nowrap}.soon{color:#94a3b8;font-size:13px}.pack{display:inline-block;margin-top:12px;padding:8px 14px;background:#2563eb;color:#fff;border-radius:8px;text-decoration:none}
</style></head>
<body><main>
<h1>🧩 Quillet 插件中心</h1>
<p>全部 ${rows.length} 款离线小工具。在 Quillet 的"插件市场"中可一键在线安装；也可以在此下载插件包，再在插件市场中导入。所有插件包均经过签名，Quillet 安装前会校验签名。</p>
<a class="pack" href="packages/${PACK_NAME}.qlplugin.json" download>⬇️ 下载全部插件合集包 (${kb(packBytes)})</a>
${groups}
</main></body></html>
`;
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  await buildCentre();
}
