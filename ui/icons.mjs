// Builds lucide.min.js: the Lucide icon library with the icons the page names drawn from ready
// objects, and every other icon (and alias) kept as one JSON text that is parsed only when a
// name outside that set is first asked for. The full library as a script costs the page's start
// the parse and the heap of some 1 600 icon objects of which it draws about a hundred.
import * as esbuild from 'esbuild';
import fs from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

const pascal = (name) => name.replace(/(^|-)([a-z0-9])/g, (_, __, c) => c.toUpperCase());

function sourceFiles(dirs, files) {
  const out = [...files];
  const walk = (dir) => {
    for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
      const p = path.join(dir, entry.name);
      if (entry.isDirectory()) walk(p);
      else if (/\.(js|mjs|html|json)$/.test(entry.name)) out.push(p);
    }
  };
  dirs.forEach(walk);
  return out;
}

// Every kebab-case word in the page's sources that is an icon name: a superset of the names the
// page draws (names are also built from data, e.g. item types), and a miss is still drawn.
export function namesInSources(files, known) {
  const found = new Set();
  for (const file of files) {
    const text = fs.readFileSync(file, 'utf8');
    for (const m of text.matchAll(/[a-z][a-z0-9]*(?:-[a-z0-9]+)*/g)) {
      const name = pascal(m[0]);
      if (Object.hasOwn(known, name)) found.add(name);
    }
  }
  return found;
}

export async function buildIcons({ root, uiDir, generated }) {
  const lucideDir = path.join(root, 'node_modules/lucide/dist/esm');
  const lucide = await import(pathToFileURL(path.join(lucideDir, 'lucide.mjs')).href);
  const all = lucide.icons; // every name and alias → its node
  const files = sourceFiles([path.join(uiDir, 'src')], [path.join(uiDir, 'index.html'), path.join(uiDir, 'partials.mjs')]);
  const used = namesInSources(files, all);

  const eager = {};
  const eagerNodes = new Map(); // node → the eager name holding it
  for (const name of [...used].sort()) {
    eager[name] = all[name];
    if (!eagerNodes.has(all[name])) eagerNodes.set(all[name], name);
  }
  const nodes = [];
  const index = new Map();
  const names = {};
  for (const name of Object.keys(all).sort()) {
    if (used.has(name)) continue;
    const node = all[name];
    if (eagerNodes.has(node)) {
      names[name] = eagerNodes.get(node);
    } else {
      if (!index.has(node)) {
        index.set(node, nodes.length);
        nodes.push(node);
      }
      names[name] = index.get(node);
    }
  }

  const entry = path.join(generated, 'lucide-entry.js');
  const posix = (p) => p.split(path.sep).join('/');
  fs.writeFileSync(entry, `import createElement from ${JSON.stringify(posix(path.join(lucideDir, 'createElement.mjs')))};
import replaceElement from ${JSON.stringify(posix(path.join(lucideDir, 'replaceElement.mjs')))};
const eager = ${JSON.stringify(eager)};
const restText = ${JSON.stringify(JSON.stringify({ nodes, names }))};
let rest = null;
function lookup(name) {
  if (Object.hasOwn(eager, name)) return eager[name];
  if (!rest) rest = JSON.parse(restText);
  const at = Object.hasOwn(rest.names, name) ? rest.names[name] : undefined;
  if (at === undefined) return undefined;
  const node = typeof at === 'string' ? eager[at] : rest.nodes[at];
  eager[name] = node;
  return node;
}
const icons = new Proxy(eager, {
  get: (target, name) => (typeof name === 'string' ? lookup(name) : undefined),
  has: (target, name) => typeof name === 'string' && lookup(name) !== undefined,
});
function createIcons({ nameAttr = 'data-lucide', attrs = {}, root = document } = {}) {
  for (const element of Array.from(root.querySelectorAll('[' + nameAttr + ']'))) replaceElement(element, { nameAttr, icons, attrs });
}
globalThis.lucide = { icons, createElement, createIcons };
`);
  const r = await esbuild.build({
    entryPoints: [entry], bundle: true, format: 'iife', target: 'es2022', write: false, minify: true,
    charset: 'utf8', logLevel: 'warning', legalComments: 'none',
  });
  const version = JSON.parse(fs.readFileSync(path.join(root, 'node_modules/lucide/package.json'), 'utf8')).version;
  const license = `/**\n * @license lucide v${version} - ISC\n *\n * This source code is licensed under the ISC license.\n * See the LICENSE file in the root directory of this source tree.\n */\n`;
  return { text: license + r.outputFiles[0].text, eager: used.size, total: Object.keys(all).length };
}
