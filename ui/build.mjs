// Builds the nine served assets into build/assets/.
import * as esbuild from 'esbuild';
import fs from 'node:fs';
import path from 'node:path';
import { execFileSync } from 'node:child_process';
import { fileURLToPath } from 'node:url';
import { expandPartials } from './partials.mjs';
import { buildCore } from '../core/build.mjs';
import { buildIcons } from './icons.mjs';
import { toolFrameDocument, TOOL_FRAME_FILE } from '../plugins/kit/sandbox-document.mjs';

const uiDir = path.dirname(fileURLToPath(import.meta.url));
const root = path.dirname(uiDir);
const buildRoot = path.resolve(root, process.env.QUILLET_BUILD || 'build');
const out = path.join(buildRoot, 'assets');
fs.mkdirSync(out, { recursive: true });

function writeIfChanged(file, content) {
  if (fs.existsSync(file) && fs.readFileSync(file).equals(Buffer.from(content))) return;
  fs.writeFileSync(file, content);
}

async function bundle(entry, extra = {}) {
  const r = await esbuild.build({
    entryPoints: [entry], bundle: true, format: 'iife', target: 'es2022', write: false,
    charset: 'utf8', logLevel: 'warning', ...extra,
  });
  return r.outputFiles[0].text;
}

// Shared constants generated from data/ so the page and the host cannot drift apart.
const generated = path.join(buildRoot, 'gen-ui');
fs.mkdirSync(generated, { recursive: true });
const settings = JSON.parse(fs.readFileSync(path.join(root, 'data/settings.json'), 'utf8'));
// The market works offline from the catalogue built into the page; the centre's key checks
// every downloaded package (an explicit PLUGIN_PUBLIC_KEY setting wins over the built one).
const centreDir = path.join(buildRoot, 'plugin-centre');
const centreCatalog = fs.existsSync(path.join(centreDir, 'catalog.json'))
  ? JSON.parse(fs.readFileSync(path.join(centreDir, 'catalog.json'), 'utf8')) : { plugins: [], categories: [] };
if (!String(settings.PLUGIN_PUBLIC_KEY || '').trim() && fs.existsSync(path.join(centreDir, 'public-key.txt'))) {
  settings.PLUGIN_PUBLIC_KEY = fs.readFileSync(path.join(centreDir, 'public-key.txt'), 'utf8').trim();
}
const demo = fs.existsSync(path.join(root, 'data/demo_items.json'))
  ? JSON.parse(fs.readFileSync(path.join(root, 'data/demo_items.json'), 'utf8')) : [];
writeIfChanged(path.join(generated, 'build-constants.js'),
  `export const BUILD_SETTINGS = ${JSON.stringify(settings)};\nexport const DEFAULT_VAULT_ITEMS = ${JSON.stringify(demo)};\n`);
writeIfChanged(path.join(generated, 'plugin-catalog.js'),
  `export const PLUGIN_CATALOG = ${JSON.stringify(centreCatalog.plugins || [])};\nexport const PLUGIN_CATEGORIES = ${JSON.stringify(centreCatalog.categories || [])};\n`);
const alias = { '@generated': generated };

// Each feature's markup partial sits beside its code; this order is the document order.
const PARTIALS = [
  'app/view.html', 'app/dialogs.html', 'features/settings/view.html',
  'features/clipboard/view.html', 'features/editor/view.html', 'features/generator/view.html',
  'features/spaces/view.html', 'features/context-menu/view.html', 'features/quick-search/view.html',
  'features/identities/view.html', 'features/export/view.html', 'features/help/view.html',
  'features/import/view.html', 'features/sync/view.html', 'features/updates/view.html',
  'features/plugins/view.html', 'features/share/view.html', 'features/account/view.html',
  'features/profile/view.html',
];
const srcDir = path.join(uiDir, 'src');
// The version is written once, in data/settings.json.
const withVersion = (text) => text.replaceAll('@APP_VERSION@', settings.VERSION);
const markup = expandPartials(withVersion(PARTIALS.map((f) => fs.readFileSync(path.join(srcDir, f), 'utf8')).join('\n')));
const head = await bundle(path.join(srcDir, 'app/head.js'), { alias, minify: true });
// Minified: the web view reads and compiles every byte of the page's script before the first
// screen, and whitespace, comments and long local names are over a third of it.
const main = await bundle(path.join(srcDir, 'app/main.js'), { alias, minify: true });
// "</script" inside the bundle would end the inline script early.
const safe = (js) => js.replace(/<\/script/gi, '<\\/script');
const template = fs.readFileSync(path.join(uiDir, 'index.html'), 'utf8');
const html = template
  .replace('<!--@head-->', () => safe(head))
  .replace('<!--@markup-->', () => markup)
  .replace('<!--@main-->', () => safe(main));
writeIfChanged(path.join(out, 'index.html'), html);

const coreTmp = path.join(generated, 'quillet-core.js');
await buildCore(coreTmp);
writeIfChanged(path.join(out, 'quillet-core.js'), fs.readFileSync(coreTmp));
writeIfChanged(path.join(out, 'quillet-family-ui.js'), withVersion(fs.readFileSync(path.join(uiDir, 'family/quillet-family-ui.js'), 'utf8')));
writeIfChanged(path.join(out, 'lucide.min.js'), (await buildIcons({ root, uiDir, generated })).text);
writeIfChanged(path.join(out, 'tools_plugin_styles.css'), fs.readFileSync(path.join(root, 'plugins/kit/tools_plugin_styles.css')));
// The document each tool runs in, in a sandboxed frame of its own.
writeIfChanged(path.join(out, TOOL_FRAME_FILE), toolFrameDocument());
writeIfChanged(path.join(out, 'app-icon.svg'), fs.readFileSync(path.join(uiDir, 'static/app-icon.svg')));
writeIfChanged(path.join(out, 'favicon-32.png'), fs.readFileSync(path.join(uiDir, 'static/favicon-32.png')));

const cssTmp = path.join(generated, 'tailwind_compiled.css');
execFileSync(path.join(root, 'node_modules/.bin/tailwindcss'),
  ['-i', path.join(uiDir, 'styles/tailwind.css'), '-o', cssTmp, '--minify'], { stdio: ['ignore', 'ignore', 'pipe'] });
writeIfChanged(path.join(out, 'tailwind_compiled.css'), fs.readFileSync(cssTmp));
// Lets Node require() the built core as CommonJS despite the repository's ES-module default.
writeIfChanged(path.join(out, 'package.json'), '{"type":"commonjs"}\n');
