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

// Imports of ui/src/features in one module of app/ or vault/ (given as ui/src/...): [{ file, line, target }].
export function upwardImportsIn(file, text) {
  if (WIRING_FILES.has(file)) return [];
  const features = path.join(ui, 'src', 'features') + path.sep;
  const from = path.join(ui, path.dirname(file.slice('ui/'.length)));
  const body = code(text);
  const out = [];
  for (const m of body.matchAll(/(?:\bfrom\s*|\bimport\s*\(?\s*)['"]([^'"]+)['"]/g)) {
    if (m[1].startsWith('.') && path.resolve(from, m[1]).startsWith(features)) {
      out.push({ file, line: lineOf(body, m.index), target: m[1] });
    }
  }
  return out;
}

// The same over every module of app/ and vault/ (dependencies point downwards).
export function upwardImports() {
  return [...sources('src/app', '.js'), ...sources('src/vault', '.js')]
    .flatMap(({ file, text }) => upwardImportsIn(file, text));
}
