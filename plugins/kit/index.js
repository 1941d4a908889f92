// Shared pieces every tool is built with: safe DOM building (text only ever goes in as text
// nodes or properties, never as markup), the tool frame, copy, errors and file helpers.
// Tools import from here; the build bundles this kit into each package.

/* global QL_TOOL_META */
// Name, icon, category label and description of the tool being built, injected by the build
// from the catalogue so a package can never disagree with its catalogue row.
const META = typeof QL_TOOL_META === 'object' && QL_TOOL_META ? QL_TOOL_META : {};

/**
 * Creates an element. `props`: class (string or array), text, role (data-role, used by the
 * tests and by nothing else), dataset, attrs (plain attributes), style (object), on (event
 * handlers), and any other key set as a property (value, type, placeholder, checked, …).
 * Children: nodes, strings or numbers (as text), arrays, null/false (skipped).
 */
export function h(tag, props = {}, ...children) {
  const el = document.createElement(tag);
  for (const [k, v] of Object.entries(props || {})) {
    if (v == null || v === false && k !== 'checked' && k !== 'disabled' && k !== 'readOnly') continue;
    if (k === 'class') el.className = Array.isArray(v) ? v.filter(Boolean).join(' ') : v;
    else if (k === 'text') el.textContent = String(v);
    else if (k === 'role') el.dataset.role = v;
    else if (k === 'dataset') Object.assign(el.dataset, v);
    else if (k === 'attrs') for (const [a, av] of Object.entries(v)) { if (av != null) el.setAttribute(a, String(av)); }
    else if (k === 'style') Object.assign(el.style, v);
    else if (k === 'on') for (const [ev, fn] of Object.entries(v)) el.addEventListener(ev, fn);
    else el[k] = v;
  }
  append(el, children);
  return el;
}

/** Appends children (same rules as `h`). */
export function append(el, children) {
  for (const c of [children].flat(Infinity)) {
    if (c == null || c === false) continue;
    el.append(c instanceof Node ? c : document.createTextNode(String(c)));
  }
  return el;
}

/** Replaces all children of `el`. */
export function setChildren(el, ...children) {
  el.replaceChildren();
  return append(el, children);
}

// --- Controls --------------------------------------------------------------------------

export function textArea({ placeholder = '', value = '', rows = 8, readOnly = false, role, mono = true, spellcheck = false } = {}) {
  return h('textarea', { class: ['ql-tk-textarea', mono && 'ql-tk-mono'], placeholder, value, rows, readOnly, role, spellcheck });
}

export function textInput({ placeholder = '', value = '', type = 'text', role, mono = false, min, max, step } = {}) {
  return h('input', { class: ['ql-tk-input', mono && 'ql-tk-mono'], type, placeholder, value: String(value), role, spellcheck: false,
    attrs: { min, max, step } });
}

/** `options`: [[value, label], …] or plain values. */
export function select(options, { value, role } = {}) {
  const el = h('select', { class: 'ql-tk-select', role },
    options.map((o) => (Array.isArray(o) ? h('option', { value: o[0], text: o[1] }) : h('option', { value: o, text: o }))));
  if (value != null) el.value = value;
  return el;
}

/** A button; `variant` is "primary" (default), "ghost" or "danger". */
export function button(label, onClick, { variant = 'primary', role, title } = {}) {
  return h('button', { type: 'button', class: ['ql-tk-btn', `ql-tk-btn-${variant}`], text: label, role, title,
    on: onClick ? { click: onClick } : undefined });
}

/** A check box with its label; the input is `.input` of the returned label. */
export function checkbox(label, { checked = false, role } = {}) {
  const input = h('input', { type: 'checkbox', checked, role });
  const el = h('label', { class: 'ql-tk-check' }, input, h('span', { text: label }));
  el.input = input;
  return el;
}

/** A labelled control. */
export function field(label, control, hint) {
  return h('label', { class: 'ql-tk-field' }, h('span', { class: 'ql-tk-label', text: label }), control,
    hint ? h('span', { class: 'ql-tk-hint', text: hint }) : null);
}

export function row(...children) {
  return h('div', { class: 'ql-tk-row' }, children);
}

/** Two panes side by side (stacked on narrow panels). */
export function panes(...children) {
  return h('div', { class: 'ql-tk-panes' }, children);
}

export function section(title, ...children) {
  return h('section', { class: 'ql-tk-section' }, title ? h('h4', { class: 'ql-tk-section-title', text: title }) : null, children);
}

/** Read-only text block for results; `set(text)` replaces its content. */
export function output({ role = 'output', placeholder = '' } = {}) {
  const el = h('pre', { class: 'ql-tk-output ql-tk-mono', role, attrs: { 'data-placeholder': placeholder } });
  el.set = (text) => { el.textContent = text == null ? '' : String(text); };
  return el;
}

/** A small table; rows are arrays of cell values (text or nodes). */
export function table(headers, rows, { role } = {}) {
  return h('table', { class: 'ql-tk-table', role },
    headers ? h('thead', {}, h('tr', {}, headers.map((t) => h('th', { text: t })))) : null,
    h('tbody', {}, rows.map((r) => h('tr', {}, r.map((c) => h('td', {}, c))))));
}

// --- Messages, copy, vault --------------------------------------------------------------

/** The line that says what is wrong with the input; hidden while there is nothing to say. */
export function errorLine({ role = 'error' } = {}) {
  const el = h('div', { class: 'ql-tk-error', role, attrs: { role: 'alert' }, hidden: true });
  return {
    el,
    show(message) { el.textContent = `⚠️ ${message}`; el.hidden = false; },
    clear() { el.textContent = ''; el.hidden = true; },
  };
}

/** Short notice: the page's toast inside the app (asked for by message), a transient line in the tool otherwise. */
export function notify(message) {
  if (typeof globalThis.showToast === 'function') {
    try { globalThis.showToast(message); return; } catch { /* fall through */ }
  }
  let box = document.querySelector('.ql-tk-toast');
  if (!box) { box = h('div', { class: 'ql-tk-toast', attrs: { role: 'status' } }); document.body.append(box); }
  box.textContent = message;
  box.hidden = false;
  clearTimeout(box.hideTimer);
  box.hideTimer = setTimeout(() => { box.hidden = true; }, 2400);
}

/**
 * Copies text: through the page's clipboard (which also wipes secrets after 30 seconds) when the
 * tool runs inside the app, through the browser's clipboard otherwise.
 */
export async function copyText(text, { sensitive = false } = {}) {
  const value = text == null ? '' : String(text);
  if (typeof globalThis.copyToClipboard === 'function') {
    await globalThis.copyToClipboard(value, sensitive);
    return true;
  }
  try {
    await navigator.clipboard.writeText(value);
    notify('✓ 已复制到剪贴板！');
    return true;
  } catch {
    notify('复制失败：浏览器不允许写入剪贴板');
    return false;
  }
}

/** A copy button for the text `getText()` returns (nothing to copy: a notice instead). */
export function copyButton(getText, { label = '复制', sensitive = false, role = 'copy' } = {}) {
  return button(label, () => {
    const t = typeof getText === 'function' ? getText() : getText;
    if (!t) { notify('没有可复制的内容'); return; }
    copyText(t, { sensitive });
  }, { variant: 'ghost', role });
}

/**
 * "Save to vault" button, shown only inside the app: the page copies the value and opens a new
 * item with it. `category`: "api", "server", "db", "web" or "note".
 */
export function saveToVaultButton(title, category, getValue) {
  if (typeof globalThis.__qlHostSaveToVault !== 'function') return null;
  return button('💾 存入保险库', () => {
    const v = getValue();
    if (!v) { notify('没有可保存的内容'); return; }
    globalThis.__qlHostSaveToVault(typeof title === 'function' ? title() : title, category, v);
  }, { variant: 'ghost', role: 'save-vault' });
}

// --- Files -------------------------------------------------------------------------------

/** Reads a File as "text", "dataURL" or "arrayBuffer". */
export function readFile(file, as = 'text') {
  return new Promise((resolve, reject) => {
    const r = new FileReader();
    r.onload = () => resolve(r.result);
    r.onerror = () => reject(new Error('读取文件失败'));
    if (as === 'dataURL') r.readAsDataURL(file);
    else if (as === 'arrayBuffer') r.readAsArrayBuffer(file);
    else r.readAsText(file);
  });
}

/** A file chooser; `onFiles(files)` gets the chosen files. */
export function filePicker(label, onFiles, { accept = '', multiple = false, role = 'file' } = {}) {
  const input = h('input', { type: 'file', accept, multiple, role, class: 'ql-tk-file-input',
    on: { change: () => { if (input.files && input.files.length) onFiles([...input.files]); } } });
  const el = h('label', { class: 'ql-tk-btn ql-tk-btn-ghost ql-tk-file' }, h('span', { text: label }), input);
  el.input = input;
  return el;
}

/**
 * Offers generated content as a download; nothing leaves the machine. Inside the app the tool
 * runs in a sandbox that may not download by itself: the page saves the file for it.
 */
export function downloadBlob(name, blob) {
  if (typeof globalThis.__qlHostDownload === 'function') {
    globalThis.__qlHostDownload(name, blob);
    return;
  }
  const url = URL.createObjectURL(blob);
  const a = h('a', { href: url, download: name, hidden: true });
  document.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 10_000);
}

// --- Frame and registration ----------------------------------------------------------------

/**
 * Runs `fn` and shows its error (an Error's message, or a thrown text) on `err`; returns fn's
 * result or undefined. Also works for async functions.
 */
export function guarded(err, fn) {
  const fail = (e) => { err.show(e && e.message ? e.message : String(e)); return undefined; };
  try {
    err.clear();
    const r = fn();
    return r && typeof r.then === 'function' ? r.catch(fail) : r;
  } catch (e) {
    return fail(e);
  }
}

/** The tool frame: a title bar with icon, name and description above the tool's body. */
export function toolFrame(container, meta = META) {
  const body = h('div', { class: 'ql-tk-body' });
  const root = h('div', { class: 'ql-tool-root ql-tk-root', dataset: { tool: meta.id || '' } },
    h('header', { class: 'ql-tk-titlebar' },
      h('span', { class: 'ql-tk-icon', text: meta.icon || '🧩', attrs: { 'aria-hidden': 'true' } }),
      h('div', { class: 'ql-tk-titles' },
        h('h3', { class: 'ql-tk-name', text: meta.name || meta.id || '' }),
        meta.desc ? h('p', { class: 'ql-tk-desc', text: meta.desc }) : null)),
    body);
  container.replaceChildren(root);
  return { root, body };
}

/**
 * Registers the tool with the page. `render(body, ctx)` fills the tool's body inside the frame.
 * Name, icon, category and description come from the catalogue row the build injected.
 */
export function definePlugin({ id, render, ...rest }) {
  if (META.id && META.id !== id) throw new Error(`tool id ${id} does not match its catalogue row ${META.id}`);
  const def = {
    id,
    name: META.name,
    icon: META.icon,
    category: META.category,
    desc: META.desc,
    ...rest,
    render(container) {
      const { root, body } = toolFrame(container, { ...META, id });
      render(body, { root, meta: META });
    },
  };
  if (typeof globalThis.QuilletRegisterPlugin !== 'function') throw new Error('QuilletRegisterPlugin is not available');
  globalThis.QuilletRegisterPlugin(def);
  return def;
}

/**
 * Input pane and output pane side by side, the output read-only with a copy button.
 * Returns { el, input, output, actions }: put the tool's buttons into `actions`.
 */
export function ioPanes({ inputLabel = '输入', outputLabel = '输出', inputPlaceholder = '', outputPlaceholder = '',
  rows = 10, sensitive = false } = {}) {
  const input = textArea({ placeholder: inputPlaceholder, rows, role: 'input' });
  const out = textArea({ placeholder: outputPlaceholder, rows, readOnly: true, role: 'output' });
  const actions = h('div', { class: 'ql-tk-row ql-tk-actions' });
  const el = h('div', { class: 'ql-tk-io' },
    panes(
      h('div', { class: 'ql-tk-pane' }, h('div', { class: 'ql-tk-pane-head' }, h('span', { class: 'ql-tk-label', text: inputLabel })), input),
      h('div', { class: 'ql-tk-pane' }, h('div', { class: 'ql-tk-pane-head' }, h('span', { class: 'ql-tk-label', text: outputLabel }),
        copyButton(() => out.value, { sensitive })), out)),
    actions);
  return { el, input, output: out, actions };
}

/**
 * The chooser for a tool's one input file, with a line that says what is loaded. `open(file)`
 * reads the file (throwing a message when it is not usable); only a file that opened becomes
 * current, in `src.file` and `src.value`. `onPick()` runs before opening (to clear old results),
 * `onLoad(src)` after. Put `src.el` (the chooser and its line) into the tool.
 */
export function fileSource(err, { label, accept = '', open, describe, onPick, onLoad, role = 'file' }) {
  const info = h('div', { role: 'info', class: 'ql-tk-muted' });
  const src = { file: null, value: null, info, el: null, picker: null };
  src.picker = filePicker(label, (files) => guarded(err, async () => {
    if (onPick) onPick();
    const file = files[0];
    const value = await open(file);
    src.file = file;
    src.value = value;
    info.textContent = describe(file, value);
    if (onLoad) await onLoad(src);
  }), { accept, role });
  src.el = row(src.picker, info);
  return src;
}

/**
 * A download button for a result made earlier: `get()` returns { name, blob } or nothing, in
 * which case the error line says `missing` (what to do first).
 */
export function downloadButton(err, label, get, { missing, role = 'download', variant = 'ghost' } = {}) {
  return button(label, () => guarded(err, () => {
    const r = get();
    if (!r) throw new Error(missing);
    downloadBlob(r.name, r.blob);
  }), { variant, role });
}

/**
 * A two-way text converter: input and output panes, one button per direction writing
 * `fn(input)` into the output, and the error line. `directions`: [[label, fn, role], …], the
 * first one the primary button. `above`: controls placed over the panes.
 */
export function converterPanes(body, { inputPlaceholder = '', directions, above = [], after = [] }) {
  const io = ioPanes({ inputPlaceholder });
  const err = errorLine();
  directions.forEach(([label, fn, role], i) => {
    io.actions.append(button(label, () => guarded(err, () => { io.output.value = fn(io.input.value); }),
      { variant: i === 0 ? 'primary' : 'ghost', role }));
  });
  io.actions.append(...after);
  body.append(...above, io.el, err.el);
  return { io, err };
}
