// Runs inside a tool's sandboxed frame (an opaque origin: no storage, no cookies, nothing of the
// page's). The page sends the tool's checked code and the runtimes it needs; this script runs
// them as blob scripts and offers the tool the few things it may ask the page for, each one a
// message: a toast, a copy, a download, one value to save into the vault (the page asks the
// user first), and its own small store. The frame's policy allows no connection, no eval and no navigation.
(() => {
  'use strict';
  const parentWindow = window.parent;
  const reg = Object.create(null);
  const loaded = new Set();
  const send = (msg) => parentWindow.postMessage({ quilletTool: 1, ...msg }, '*');
  const str = (v) => (v == null ? '' : String(v));

  Object.defineProperty(window, '__QUILLET_PLUGINS_REG__', { value: reg });
  window.QuilletRegisterPlugin = (def) => {
    if (def && typeof def === 'object' && def.id && typeof def.render === 'function') reg[String(def.id)] = def;
  };
  window.showToast = (message) => send({ type: 'toast', text: str(message).slice(0, 500) });
  window.copyToClipboard = (text, sensitive = false) => {
    send({ type: 'copy', text: str(text), sensitive: !!sensitive });
    return Promise.resolve(true);
  };
  window.__qlHostSaveToVault = (title, category, value) => {
    send({ type: 'save', title: str(title), category: str(category), value: str(value) });
  };
  window.__qlHostDownload = async (name, blob) => {
    const bytes = await blob.arrayBuffer();
    send({ type: 'download', name: str(name), mime: str(blob.type), bytes });
  };

  function runScript(code) {
    return new Promise((resolve, reject) => {
      let thrown = null;
      const onError = (e) => { thrown = e.error || new Error(e.message); };
      window.addEventListener('error', onError);
      const url = URL.createObjectURL(new Blob([code], { type: 'text/javascript' }));
      const s = document.createElement('script');
      const done = (err) => {
        window.removeEventListener('error', onError);
        URL.revokeObjectURL(url);
        s.remove();
        if (err) reject(err);
        else resolve();
      };
      s.onload = () => done(thrown);
      s.onerror = () => done(new Error('插件代码无法运行'));
      s.src = url;
      document.head.append(s);
    });
  }

  const metaOf = (def) => {
    const t = (v) => (typeof v === 'string' ? v : undefined);
    return { name: t(def.name), icon: t(def.icon), category: t(def.category), desc: t(def.desc) };
  };

  function applyTheme(theme, vars) {
    const root = document.documentElement;
    root.setAttribute('data-theme', str(theme) || 'light');
    root.classList.toggle('dark', theme === 'dark');
    for (const [k, v] of Object.entries(vars || {})) {
      if (/^--[a-z0-9-]+$/.test(k)) root.style.setProperty(k, str(v));
    }
  }

  // The tool's own small store (the frame has no storage of its own): a copy of what the page
  // keeps for this tool, each change sent back to the page.
  function toolStorage(initial) {
    const data = new Map(Object.entries(initial && typeof initial === 'object' ? initial : {}).filter(([, v]) => typeof v === 'string'));
    const changed = () => send({ type: 'store', data: Object.fromEntries(data) });
    return {
      getItem: (k) => (data.has(str(k)) ? data.get(str(k)) : null),
      setItem: (k, v) => { data.set(str(k), str(v)); changed(); },
      removeItem: (k) => { data.delete(str(k)); changed(); },
      clear: () => { data.clear(); changed(); },
      key: (i) => [...data.keys()][i] ?? null,
      get length() { return data.size; },
    };
  }

  async function load({ id, code, runtimes, mode, store }) {
    if (mode !== 'check') window.__qlToolStorage = toolStorage(store);
    for (const r of runtimes || []) {
      if (loaded.has(r.name)) continue;
      await runScript(r.code);
      loaded.add(r.name);
    }
    if (mode === 'check') for (const k of Object.keys(reg)) delete reg[k];
    await runScript(code);
    const def = reg[id];
    if (!def) throw new Error(`插件注册失败: ${id}`);
    if (mode !== 'check') def.render(document.getElementById('tool'));
    return metaOf(def);
  }

  // Uncaught errors of the tool (also those of its event handlers) are the page's to log.
  window.addEventListener('error', (e) => send({ type: 'error', text: str(e.error && e.error.stack ? e.error.stack : e.message) }));
  window.addEventListener('unhandledrejection', (e) => send({ type: 'error', text: str(e.reason && e.reason.stack ? e.reason.stack : e.reason) }));

  window.addEventListener('message', (e) => {
    if (e.source !== parentWindow || !e.data || typeof e.data !== 'object') return;
    const m = e.data;
    if (m.type === 'theme') applyTheme(m.theme, m.vars);
    else if (m.type === 'load') {
      applyTheme(m.theme, m.vars);
      load(m).then((meta) => send({ type: 'loaded', seq: m.seq, ok: true, meta }),
        (err) => send({ type: 'loaded', seq: m.seq, ok: false, error: str(err && err.message ? err.message : err) }));
    }
  });
  send({ type: 'ready' });
})();
