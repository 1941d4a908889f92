// Source scans for the page's by-name links: global functions looked up at call time and the
// routed action names that markup and rendered strings carry.
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { expandPartials, PARTIAL_RE } from '../partials.mjs';

const ui = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');

// Every file under ui/<dir> (recursively) with the given ending.
function sources(dir, ext) {
  const full = path.join(ui, dir);
  return fs.readdirSync(full, { recursive: true }).filter((f) => f.endsWith(ext)).sort()
    .map((f) => ({ file: `ui/${dir}/${f}`, text: fs.readFileSync(path.join(full, f), 'utf8') }));
}

const lineOf = (text, index) => text.slice(0, index).split('\n').length;

// Strips comments (keeping line breaks) so commented-out calls are not counted.
function code(text) {
  return text.replace(/\/\*[\s\S]*?\*\//g, (m) => m.replace(/[^\n]/g, ' '))
    .replace(/(^|[^:'"`\\])\/\/.*$/gm, (m, lead) => lead + ' '.repeat(m.length - lead.length));
}

const ID = '[A-Za-z_$][\\w$]*';
// Helpers that look a name up on the global scope at call time (each module keeps its own
// copy under one of these names), and the direct global forms.
const GLOBAL_CALL_PATTERNS = [
  new RegExp(`(?<![\\w$.])(?:call|callFeature|callPage|g|page|pageFn|optionalHtml)\\(\\s*['"](${ID})['"]`, 'g'),
  new RegExp(`(?<![\\w$])(?:globalThis|window)\\.(${ID})\\s*(?:\\?\\.)?\\(`, 'g'),
  new RegExp(`typeof\\s+(?:globalThis|window)\\.(${ID})\\s*[!=]==?\\s*['"]function['"]`, 'g'),
  new RegExp(`(?<![\\w$])(?:globalThis|window)\\[\\s*['"](${ID})['"]\\s*\\]`, 'g'),
];
// Browser built-ins reached through window.*, not page names.
const BUILTINS = new Set(['addEventListener', 'removeEventListener', 'dispatchEvent', 'setTimeout',
  'clearTimeout', 'setInterval', 'clearInterval', 'requestAnimationFrame', 'cancelAnimationFrame',
  'getComputedStyle', 'matchMedia', 'open', 'close', 'focus', 'blur', 'scrollTo', 'scrollBy',
  'getSelection', 'confirm', 'alert', 'prompt', 'postMessage', 'fetch', 'structuredClone',
  'queueMicrotask', 'atob', 'btoa', 'print', 'require']);

// Every global function name the page modules call by name: [{ name, file, line, alternatives? }].
export function globalCallSites() {
  const sites = [];
  for (const { file, text } of sources('src', '.js').filter((s) => !s.file.endsWith(NOT_BUILT_FILE))) {
    const body = code(text);
    for (const re of GLOBAL_CALL_PATTERNS) {
      for (const m of body.matchAll(re)) {
        if (!BUILTINS.has(m[1])) sites.push({ name: m[1], file, line: lineOf(body, m.index) });
      }
    }
    // `for (const name of ['a', 'b']) globalThis[name]?.()`
    const loop = new RegExp(`for\\s*\\(\\s*const\\s+(${ID})\\s+of\\s+\\[([^\\]]*)\\]\\s*\\)[\\s\\S]{0,160}?(?:globalThis|window)\\[\\s*\\1\\s*\\]`, 'g');
    for (const m of body.matchAll(loop)) {
      for (const n of m[2].matchAll(/['"]([\w$]+)['"]/g)) {
        sites.push({ name: n[1], file, line: lineOf(body, m.index) });
      }
    }
    // Lookups joined on one line by `||` or a ternary are fallbacks of each other.
    const lines = body.split('\n');
    for (const s of sites.filter((x) => x.file === file)) {
      const text = lines[s.line - 1];
      if (!/\|\||\s\?\s/.test(text)) continue;
      const same = sites.filter((x) => x.file === file && x.line === s.line && x.name !== s.name).map((x) => x.name);
      if (same.length) s.alternatives = [...new Set(same)];
    }
  }
  return sites;
}

const NOT_BUILT_FILE = 'app/not-built.js';

// The names the not-built module lists.
export function notBuiltNames() {
  const text = fs.readFileSync(path.join(ui, 'src', NOT_BUILT_FILE), 'utf8');
  const list = /export const NOT_BUILT = Object\.freeze\(\{([\s\S]*?)\}\);/.exec(text);
  if (!list) throw new Error('no NOT_BUILT list in ' + NOT_BUILT_FILE);
  return [...list[1].matchAll(/'([\w$]+)'/g)].map((m) => m[1]);
}

// Every call through the not-built module: [{ name, file, line }].
export function notBuiltCallSites() {
  const sites = [];
  const re = new RegExp(`(?<![\\w$.])(?:callNotBuilt|notBuiltFn|openNotBuilt)\\(\\s*['"](${ID})['"]`, 'g');
  for (const { file, text } of sources('src', '.js').filter((s) => !s.file.endsWith(NOT_BUILT_FILE))) {
    const body = code(text);
    for (const m of body.matchAll(re)) sites.push({ name: m[1], file, line: lineOf(body, m.index) });
  }
  return sites;
}

const ATTRS = ['action', 'dblaction', 'input-action', 'change-action', 'context-action'];

// Every literal routed name in markup and in the strings the modules render: [{ name, attr, file, line }].
// Names built from `${...}` are left to the rendered-DOM check.
export function literalActionSites() {
  const sites = [];
  const re = new RegExp(`data-(${ATTRS.join('|')})=\\\\?["']([^"'\\\\]*)`, 'g');
  for (const { file, text } of [...sources('src', '.html'), ...sources('src', '.js')]) {
    const body = file.endsWith('.js') ? code(text) : text;
    for (const m of body.matchAll(re)) {
      if (m[2].includes('${') || m[2] === '') continue;
      sites.push({ name: m[2], attr: `data-${m[1]}`, file, line: lineOf(body, m.index) });
    }
    // Markup the build writes in place of <!--@name {json}--> partials.
    for (const m of body.matchAll(PARTIAL_RE)) {
      for (const a of expandPartials(m[0]).matchAll(re)) {
        sites.push({ name: a[2], attr: `data-${a[1]}`, file, line: lineOf(body, m.index) });
      }
    }
  }
  return sites;
}

export const ACTION_SELECTOR = ATTRS.map((a) => `[data-${a}]`).join(',');
export const ACTION_ATTRS = ATTRS.map((a) => `data-${a}`);

// The modules that wire features together; every other module of the shared layers may use only
// what lies below it.
const WIRING_FILES = new Set(['ui/src/app/main.js', 'ui/src/app/boot.js']);

// --- The import graph ---------------------------------------------------------------------

// The layer of a module (given as ui/src/...): app/ lies lowest, vault/ above it, the features on
// top; the wiring files sit above everything. Generated modules (@generated/...) are not sources.
export function layerOf(file) {
  if (WIRING_FILES.has(file)) return { rank: 3, name: 'wiring' };
  if (file.startsWith('ui/src/app/')) return { rank: 0, name: 'app' };
  if (file.startsWith('ui/src/vault/')) return { rank: 1, name: 'vault' };
  const f = /^ui\/src\/features\/([^/]+)\//.exec(file);
  if (f) return { rank: 2, name: 'features', feature: f[1] };
  return { rank: 0, name: 'other' };
}

const IMPORT_RE = /(?:\bfrom\s*|\bimport\s*\(?\s*)['"]([^'"]+)['"]/g;

// The relative imports of one module: [{ target (ui/src/...), line }].
export function importsIn(file, text) {
  const from = path.dirname(file);
  const body = code(text);
  const out = [];
  for (const m of body.matchAll(IMPORT_RE)) {
    if (!m[1].startsWith('.')) continue;
    out.push({ target: path.posix.normalize(path.posix.join(from, m[1])), line: lineOf(body, m.index) });
  }
  return out;
}

// Modules given as [{ file, text }] -> the graph { files, edges: [{ from, to, line }] }.
export function importGraph(modules = sources('src', '.js')) {
  const files = modules.map((m) => m.file);
  const edges = modules.flatMap(({ file, text }) => importsIn(file, text).map((i) => ({ from: file, to: i.target, line: i.line })));
  return { files, edges };
}

// The strongly connected parts of the graph with more than one module, or one that imports
// itself (Tarjan's algorithm, iterative so a long chain cannot overflow the stack).
export function importCycles({ files, edges }) {
  const next = new Map(files.map((f) => [f, []]));
  for (const e of edges) if (next.has(e.from)) next.get(e.from).push(e.to);
  const index = new Map(), low = new Map(), onStack = new Set(), stack = [], cycles = [];
  let counter = 0;
  for (const root of files) {
    if (index.has(root)) continue;
    const work = [[root, 0]];
    while (work.length) {
      const top = work[work.length - 1];
      const [v, i] = top;
      if (i === 0) { index.set(v, counter); low.set(v, counter); counter += 1; stack.push(v); onStack.add(v); }
      const outs = next.get(v) || [];
      if (i < outs.length) {
        top[1] = i + 1;
        const w = outs[i];
        if (!next.has(w)) continue;
        if (!index.has(w)) work.push([w, 0]);
        else if (onStack.has(w)) low.set(v, Math.min(low.get(v), index.get(w)));
        continue;
      }
      work.pop();
      if (work.length) { const p = work[work.length - 1][0]; low.set(p, Math.min(low.get(p), low.get(v))); }
      if (low.get(v) === index.get(v)) {
        const part = [];
        let w;
        do { w = stack.pop(); onStack.delete(w); part.push(w); } while (w !== v);
        if (part.length > 1 || outs.includes(v)) cycles.push(part.sort());
      }
    }
  }
  return cycles;
}

// Imports that point the wrong way: a lower layer importing a higher one, or one feature reaching
// into another feature's private files instead of its index.js. [{ from, to, line, why }]
export function layerViolations({ edges }) {
  const out = [];
  for (const e of edges) {
    const a = layerOf(e.from), b = layerOf(e.to);
    if (b.rank > a.rank) out.push({ ...e, why: `${a.name} imports ${b.name}` });
    else if (a.feature && b.feature && a.feature !== b.feature && !e.to.endsWith(`/features/${b.feature}/index.js`)) {
      out.push({ ...e, why: `features/${a.feature} reaches past features/${b.feature}/index.js` });
    }
  }
  return out;
}

// The same graph with each feature as one node: two features that import each other through
// different files form a cycle here even when no single file does.
export function featureGraph({ edges }) {
  const name = (f) => layerOf(f).feature;
  const fe = edges.filter((e) => name(e.from) && name(e.to) && name(e.from) !== name(e.to))
    .map((e) => ({ from: name(e.from), to: name(e.to), line: e.line }));
  return { files: [...new Set(fe.flatMap((e) => [e.from, e.to]))], edges: fe };
}

// The one-line summary of the page's wiring.
export function wiringSummary(graph = importGraph()) {
  const cycles = importCycles(graph);
  const featureCycles = importCycles(featureGraph(graph));
  const upward = layerViolations(graph);
  return {
    cycles, featureCycles, upward,
    line: `page wiring: ${graph.files.length} files, ${graph.edges.length} import edges, cycles = ${cycles.length}`
      + ` (${cycles.reduce((n, c) => n + c.length, 0)} files in them), feature cycles = ${featureCycles.length},`
      + ` upward imports = ${upward.length}`,
  };
}

// The links of app/links.js (calls up against the feature order): the names its table lists, and
// the names features hand over with provideLinks({ ... }) or call as links.<name>.
export function pageLinks() {
  const table = fs.readFileSync(path.join(ui, 'src', 'app', 'links.js'), 'utf8');
  const listed = [...code(table).matchAll(/^\s*(?:\/\*\*.*?\*\/\s*)?([A-Za-z_$][\w$]*): missing\('\1'\)/gm)].map((m) => m[1]);
  const provided = [], called = [];
  for (const { file, text } of sources('src/features', '.js')) {
    const body = code(text);
    for (const m of body.matchAll(/provideLinks\(\{([^}]*)\}\)/g)) {
      for (const n of m[1].split(',').map((s) => s.trim().split(':')[0].trim()).filter(Boolean)) provided.push({ name: n, file });
    }
    for (const m of body.matchAll(/(?<![\w$./])links\.([A-Za-z_$][\w$]*)/g)) called.push({ name: m[1], file, line: lineOf(body, m.index) });
  }
  return { listed, provided, called };
}
