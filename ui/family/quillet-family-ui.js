// Family sharing and emergency access screens. A self-contained component: it draws its own
// markup and style sheet and reaches the surrounding application only through the adapter it is
// opened with (api, isLoggedIn, username, masterPassword, vaultItems, vaultDocument, importItems,
// openLogin, copy, toast, and optionally confirm(message) → Promise<boolean> for the host's own
// confirmation dialog), so the desktop page and the web client can both host it.
(function () {
  'use strict';
  const Q = () => globalThis.QuilletCore;
  const ROOT_ID = 'qlFamilyRoot';
  const STYLE_ID = 'qlFamilyStyle';
  const TABS = [['family', '家庭共享'], ['emergency', '紧急访问'], ['key', '我的安全码']];
  const WAIT_DAYS = [1, 3, 7, 14, 30];

  const ESC = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' };
  const esc = (v) => String(v == null ? '' : v).replace(/[&<>"']/g, (c) => ESC[c]);
  const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);

  // One identity per username for the life of the page; forget() drops it (the vault locked).
  let identityCache = null; // { username, identity }
  let pendingNoticeShown = false;
  let closeOpenPanel = null;

  // Colours come from the host page's theme variables where it has them (light, dark and the
  // green eye-care theme of the desktop), with light/dark fallbacks for a page without them.
  const CSS = `
#${ROOT_ID}{position:fixed;inset:0;z-index:60;display:flex;align-items:center;justify-content:center;padding:20px;background:rgba(15,23,42,.38);-webkit-backdrop-filter:blur(3px);backdrop-filter:blur(3px)}
#${ROOT_ID} .qlf-card{width:640px;max-width:100%;max-height:calc(100vh - 40px);overflow:auto;background:var(--bg-modal,#fff);color:var(--text-primary,#0f172a);border:1px solid var(--border-subtle,rgba(15,23,42,.08));border-radius:16px;box-shadow:0 24px 60px -12px rgba(0,0,0,.35);font-size:13px;line-height:1.5}
.dark #${ROOT_ID} .qlf-card{background:var(--bg-modal,#1e293b);color:var(--text-primary,#e2e8f0)}
#${ROOT_ID} .qlf-head{display:flex;align-items:center;gap:8px;padding:14px 18px;border-bottom:1px solid var(--border-subtle,rgba(100,116,139,.2))}
#${ROOT_ID} .qlf-head h2{flex:1;margin:0;font-size:15px;font-weight:600}
#${ROOT_ID} .qlf-tabs{display:flex;gap:4px;padding:10px 18px 0}
#${ROOT_ID} .qlf-tab{border:0;background:transparent;padding:6px 12px;border-radius:8px;cursor:pointer;color:var(--text-secondary,inherit);font:inherit}
#${ROOT_ID} .qlf-tab:hover{background:var(--bg-subtle-hover,rgba(100,116,139,.1))}
#${ROOT_ID} .qlf-tab[aria-selected="true"]{background:var(--accent-soft,rgba(37,99,235,.12));color:var(--accent-primary,#2563eb);font-weight:600}
#${ROOT_ID} .qlf-body{padding:14px 18px 18px}
#${ROOT_ID} p{margin:0 0 10px}
#${ROOT_ID} .qlf-row{display:flex;align-items:center;gap:8px;border:1px solid var(--border-subtle,rgba(100,116,139,.22));border-radius:10px;padding:8px 10px;margin:6px 0}
#${ROOT_ID} .qlf-grow{flex:1;min-width:0;overflow-wrap:anywhere}
#${ROOT_ID} .qlf-muted{color:var(--text-muted,#64748b);font-size:12px}
#${ROOT_ID} .qlf-badge{font-size:11px;padding:2px 6px;border-radius:6px;background:rgba(100,116,139,.15);white-space:nowrap}
#${ROOT_ID} .qlf-btn{font:inherit;font-size:12px;padding:5px 10px;border-radius:8px;border:1px solid rgba(100,116,139,.35);background:transparent;color:inherit;cursor:pointer;white-space:nowrap}
#${ROOT_ID} .qlf-btn:hover:not(:disabled){background:var(--bg-subtle-hover,rgba(100,116,139,.1))}
#${ROOT_ID} .qlf-btn:disabled{opacity:.6;cursor:default}
#${ROOT_ID} .qlf-primary,#${ROOT_ID} .qlf-primary:hover:not(:disabled){background:var(--accent-primary,#2563eb);border-color:var(--accent-primary,#2563eb);color:#fff}
#${ROOT_ID} .qlf-danger{color:#dc2626;border-color:rgba(220,38,38,.45)}
#${ROOT_ID} input[type=text],#${ROOT_ID} input[type=search],#${ROOT_ID} select{font:inherit;font-size:12px;height:30px;box-sizing:border-box;padding:0 8px;border-radius:8px;border:1px solid rgba(100,116,139,.35);background-color:transparent;color:inherit}
#${ROOT_ID} input[type=text],#${ROOT_ID} input[type=search]{flex:1;min-width:140px}
#${ROOT_ID} select{-webkit-appearance:none;appearance:none;padding-right:26px;cursor:pointer;background-image:linear-gradient(45deg,transparent 50%,currentColor 50%),linear-gradient(135deg,currentColor 50%,transparent 50%);background-position:calc(100% - 14px) 50%,calc(100% - 9px) 50%;background-size:5px 5px;background-repeat:no-repeat}
#${ROOT_ID} select option{color:#0f172a;background:#fff}
#${ROOT_ID} .qlf-code{font-family:"DejaVu Sans Mono",monospace;font-size:18px;letter-spacing:.08em;padding:10px;margin:8px 0;border-radius:10px;background:var(--accent-soft,rgba(37,99,235,.08));text-align:center}
#${ROOT_ID} .qlf-banner{border:1px solid rgba(245,158,11,.5);background:rgba(245,158,11,.1);border-radius:10px;padding:8px 10px;margin:6px 0}
#${ROOT_ID} h3{font-size:13px;font-weight:600;margin:16px 0 4px}
#${ROOT_ID} .qlf-inline{display:flex;gap:6px;align-items:center;flex-wrap:wrap;margin:8px 0}
`;

  function remaining(unixSeconds) {
    const left = Math.max(0, Number(unixSeconds) - Date.now() / 1000);
    if (left < 3600) return `${Math.max(1, Math.round(left / 60))} 分钟`;
    if (left < 86400) return `${Math.round(left / 3600)} 小时`;
    return `${Math.round(left / 86400)} 天`;
  }
  const pad = (n) => String(n).padStart(2, '0');
  function localTime(iso) {
    const d = new Date(iso);
    if (!Number.isFinite(d.getTime())) return '-';
    return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())} ${pad(d.getHours())}:${pad(d.getMinutes())}`;
  }
  const hostOf = (url) => {
    try { return new URL(String(url)).host; } catch { return String(url || ''); }
  };
  const roleBadge = (role) => (role === 'owner' ? '我创建的' : role === 'viewer' ? '只能查看' : '可以编辑');

  // Callers that arrive while the key is still being fetched (a tab clicked during the first
  // load, a sync finishing) share that one load: two first-use loads would each make a key pair,
  // and the server keeps only the first.
  function loadIdentity(adapter) {
    const username = adapter.username();
    if (identityCache && identityCache.username === username) return identityCache.identity;
    const identity = Q().familyLoadIdentity(adapter.api, adapter.masterPassword());
    const entry = { username, identity };
    identityCache = entry;
    identity.catch(() => { if (identityCache === entry) identityCache = null; });
    return identity;
  }

  function open(adapter, initialTab) {
    if (!document.getElementById(STYLE_ID)) {
      const style = document.createElement('style');
      style.id = STYLE_ID;
      style.textContent = CSS;
      document.head.appendChild(style);
    }
    if (closeOpenPanel) closeOpenPanel();
    document.getElementById(ROOT_ID)?.remove();
    const root = document.createElement('div');
    root.id = ROOT_ID;
    root.setAttribute('role', 'dialog');
    root.setAttribute('aria-modal', 'true');
    root.setAttribute('data-blocking-modal', '');
    root.innerHTML = `<div class="qlf-card"><div class="qlf-head"><h2>家庭共享与紧急访问</h2>
      <button type="button" class="qlf-btn" data-qlf="close" title="关闭">✕</button></div>
      <div class="qlf-tabs" role="tablist">${TABS.map(([id, label]) => `<button type="button" class="qlf-tab" role="tab" data-qlf="tab" data-tab="${id}">${label}</button>`).join('')}</div>
      <div class="qlf-body" data-qlf-body></div></div>`;
    document.body.appendChild(root);

    const ui = { tab: TABS.some(([id]) => id === initialTab) ? initialTab : 'family', opened: null, identity: null, handlers: {}, asking: false };
    const body = root.querySelector('[data-qlf-body]');
    // While a confirmation is up, Escape belongs to it, not to the panel underneath.
    const onKey = (e) => { if (e.key === 'Escape' && !ui.asking && !e.isComposing) close(); };
    // Yes/no questions go to the host's own dialog when it offers one, else the browser's box.
    async function ask(message) {
      ui.asking = true;
      try {
        return typeof adapter.confirm === 'function' ? !!(await adapter.confirm(message)) : window.confirm(message);
      } catch {
        return false;
      } finally {
        ui.asking = false;
      }
    }
    function close() {
      document.removeEventListener('keydown', onKey, true);
      root.remove();
      if (closeOpenPanel === close) closeOpenPanel = null;
      // The host may redraw what it shows of pending requests once the panel is gone.
      try { adapter.onClose?.(); } catch { /* the host's hook must not keep the panel open */ }
    }
    closeOpenPanel = close;
    document.addEventListener('keydown', onKey, true);
    root.addEventListener('click', (e) => {
      if (e.target === root) return ui.asking ? undefined : close();
      const el = e.target instanceof Element ? e.target.closest('[data-qlf]') : null;
      if (!el || !root.contains(el)) return;
      const name = el.dataset.qlf;
      if (name === 'close') return close();
      if (name === 'tab') {
        ui.tab = el.dataset.tab;
        ui.opened = null;
        return draw();
      }
      const fn = ui.handlers[name];
      if (fn) fn(el);
    });

    const fail = (e) => adapter.toast(`⚠️ ${(e && e.message) || e}`);
    // Runs a busy action: the button is disabled and relabelled until it ends.
    async function busy(el, label, fn) {
      const old = el ? el.textContent : '';
      if (el) { el.disabled = true; el.textContent = label; }
      try {
        return await fn();
      } catch (e) {
        fail(e);
        return undefined;
      } finally {
        if (el && el.isConnected) { el.disabled = false; el.textContent = old; }
      }
    }

    // Look the user up and show the safety code; only the confirmation runs the action.
    async function confirmUser(box, name, actionLabel, action) {
      box.innerHTML = `<p class="qlf-muted">正在查找 ${esc(name)}…</p>`;
      let member;
      try {
        member = await Q().familyLookupUser(adapter.api, name);
      } catch (e) {
        box.innerHTML = `<p class="qlf-danger" data-qlf-error>${esc(e.message || e)}</p>`;
        return;
      }
      box.innerHTML = `<div class="qlf-banner">请和 ${esc(member.username)} 核对 TA 在「我的安全码」里看到的安全码，一致再继续：
        <div class="qlf-code" data-qlf-peer-code>${esc(member.fingerprint)}</div>
        <div class="qlf-inline"><button type="button" class="qlf-btn" data-qlf="peerCancel">取消</button>
        <button type="button" class="qlf-btn qlf-primary" data-qlf="peerOk">安全码一致，${esc(actionLabel)}</button></div></div>`;
      ui.handlers.peerCancel = () => { box.innerHTML = ''; };
      ui.handlers.peerOk = (el) => busy(el, '请稍候…', async () => { await action(member); });
    }

    // Each draw supersedes the ones still waiting for the server; they return without drawing.
    async function draw() {
      const gen = (ui.gen = (ui.gen || 0) + 1);
      for (const b of root.querySelectorAll('.qlf-tab')) b.setAttribute('aria-selected', String(b.dataset.tab === ui.tab));
      ui.handlers = {};
      if (!adapter.isLoggedIn()) {
        body.innerHTML = `<p>家庭共享和紧急访问通过同步服务器传递加密内容，服务器只保存密文。请先登录同步账号。</p>
          <button type="button" class="qlf-btn qlf-primary" data-qlf="login">去登录同步账号</button>`;
        ui.handlers.login = () => { close(); adapter.openLogin(); };
        return;
      }
      if (!ui.identity) {
        body.innerHTML = '<p class="qlf-muted">正在准备你的安全密钥…</p>';
        let identity;
        try {
          identity = await loadIdentity(adapter);
        } catch (e) {
          if (gen === ui.gen) body.innerHTML = `<p class="qlf-danger" data-qlf-error>${esc(e.message || e)}</p>`;
          return;
        }
        ui.identity = identity;
        if (gen !== ui.gen) return;
      }
      const tab = ui.tab;
      try {
        if (tab === 'key') await drawKey();
        else if (tab === 'emergency') await drawEmergency();
        else if (ui.opened) drawVault();
        else await drawFamilyList();
      } catch (e) {
        if (ui.tab === tab) body.innerHTML = `<p class="qlf-danger" data-qlf-error>${esc(e.message || e)}</p>`;
      }
    }

    // --- Tab: my safety code --------------------------------------------------------------
    async function drawKey() {
      const code = await Q().publicKeyFingerprint(ui.identity.publicJwk);
      if (ui.tab !== 'key') return;
      body.innerHTML = `<p>家人或紧急联系人添加你时，会看到一串安全码。请当面或电话和对方核对：一致才说明服务器没有掉包你的公钥。</p>
        <div class="qlf-code" data-qlf-own-code>${esc(code)}</div>
        <h3>改过主口令？</h3>
        <button type="button" class="qlf-btn" data-qlf="reseal">用当前主口令重新加密</button>`;
      ui.handlers.reseal = (el) => busy(el, '正在加密…', async () => {
        await Q().familyResealIdentity(adapter.api, ui.identity, adapter.masterPassword());
        adapter.toast('已用当前主口令重新加密安全密钥');
      });
    }

    // --- Tab: shared vaults ---------------------------------------------------------------
    async function drawFamilyList() {
      const vaults = await Q().familyListVaults(adapter.api);
      if (ui.tab !== 'family' || ui.opened) return;
      const rows = vaults.map((v) => `<div class="qlf-row" data-vault-row="${esc(v.vaultId)}"><div class="qlf-grow">
          <div data-vault-title>共享库</div><div class="qlf-muted">${(v.members || []).length} 人 · 创建者 ${esc(v.owner)}</div></div>
          <span class="qlf-badge">${roleBadge(v.role)}</span>
          <button type="button" class="qlf-btn" data-qlf="openVault" data-vault-id="${esc(v.vaultId)}">打开</button></div>`).join('');
      body.innerHTML = `<div data-qlf-vaults>${rows || '<p class="qlf-muted">还没有共享库。</p>'}</div>
        <div class="qlf-inline"><input type="text" maxlength="60" placeholder="共享库名称（默认：家庭共享）" data-qlf-new-name>
        <button type="button" class="qlf-btn qlf-primary" data-qlf="createVault">新建共享库</button></div>`;
      ui.handlers.openVault = (el) => busy(el, '正在解密…', async () => {
        ui.opened = await Q().familyOpenVault(adapter.api, ui.identity, el.dataset.vaultId);
        drawVault();
      });
      ui.handlers.createVault = (el) => busy(el, '正在创建…', async () => {
        const name = body.querySelector('[data-qlf-new-name]').value.trim();
        const created = await Q().familyCreateVault(adapter.api, ui.identity, name);
        const id = isObject(created) ? created.vaultId : created;
        ui.opened = await Q().familyOpenVault(adapter.api, ui.identity, id);
        adapter.toast(`已创建「${ui.opened.name}」，现在可以添加密码和家人了`);
        drawVault();
      });
      // Names live in the ciphertext: fill them in as each vault opens.
      for (const v of vaults) {
        Q().familyOpenVault(adapter.api, ui.identity, v.vaultId).then((o) => {
          const row = [...body.querySelectorAll('[data-vault-row]')].find((r) => r.dataset.vaultRow === v.vaultId);
          const t = row && row.querySelector('[data-vault-title]');
          if (t) t.textContent = `${o.name}（${o.items.length} 条）`;
        }, () => {});
      }
    }

    async function reopen() {
      ui.opened = await Q().familyOpenVault(adapter.api, ui.identity, ui.opened.vaultId);
    }

    function drawVault() {
      const o = ui.opened;
      const me = adapter.username();
      const canEdit = o.role === 'owner' || o.role === 'editor';
      const items = o.items.map((it, i) => `<div class="qlf-row" data-shared-item="${esc(it.id)}"><div class="qlf-grow">
          <div>${esc(it.title || '未命名')}</div><div class="qlf-muted">${esc(it.username || '')} ${esc(hostOf(it.url || ''))}</div></div>
          <button type="button" class="qlf-btn" data-qlf="copyUser" data-i="${i}">复制账号</button>
          <button type="button" class="qlf-btn" data-qlf="copyPass" data-i="${i}">复制密码</button>
          <button type="button" class="qlf-btn" data-qlf="saveMine" data-i="${i}">存到我的</button>
          ${canEdit ? `<button type="button" class="qlf-btn qlf-danger" data-qlf="removeItem" data-i="${i}">移除</button>` : ''}</div>`).join('');
      const members = (o.members || []).map((m) => `<div class="qlf-row" data-member="${esc(m.username)}"><div class="qlf-grow">${esc(m.username)}${m.username === me ? '（我）' : ''}</div>
          <span class="qlf-badge">${m.role === 'owner' ? '创建者' : m.role === 'viewer' ? '只能查看' : '可以编辑'}</span>
          ${o.role === 'owner' && m.username !== me ? `<button type="button" class="qlf-btn qlf-danger" data-qlf="removeMember" data-name="${esc(m.username)}">移除</button>` : ''}</div>`).join('');
      const shared = new Set(o.items.map((it) => it.id));
      body.innerHTML = `<div class="qlf-inline"><button type="button" class="qlf-btn" data-qlf="back">← 全部共享库</button>
          <strong class="qlf-grow" data-qlf-vault-name>${esc(o.name)}</strong>
          ${o.role === 'owner' ? '<button type="button" class="qlf-btn qlf-danger" data-qlf="deleteVault">删除共享库</button>' : '<button type="button" class="qlf-btn qlf-danger" data-qlf="leaveVault">退出</button>'}</div>
        <div data-qlf-items>${items || `<p class="qlf-muted">这个共享库还是空的。${canEdit ? '点下面的「从我的保险库添加」放进密码。' : ''}</p>`}</div>
        ${canEdit ? '<button type="button" class="qlf-btn" data-qlf="picker">从我的保险库添加</button><div data-qlf-picker></div>' : ''}
        <h3>成员</h3><div data-qlf-members>${members}</div>
        ${o.role === 'owner' ? `<div class="qlf-inline"><input type="text" placeholder="对方的同步账号" data-qlf-member-name>
          <select data-qlf-member-role><option value="editor">可以编辑</option><option value="viewer">只能查看</option></select>
          <button type="button" class="qlf-btn qlf-primary" data-qlf="addMember">添加家人</button></div>
          <p class="qlf-muted">对方要先在自己的Tessik里打开一次「家庭共享与紧急访问」。</p><div data-qlf-confirm></div>` : ''}`;
      const itemAt = (el) => o.items[Number(el.dataset.i)];
      ui.handlers.back = () => { ui.opened = null; draw(); };
      ui.handlers.copyUser = (el) => adapter.copy(itemAt(el)?.username || '', false);
      ui.handlers.copyPass = (el) => adapter.copy(itemAt(el)?.password || '', true);
      ui.handlers.saveMine = (el) => busy(el, '请稍候…', async () => {
        const it = itemAt(el);
        const id = `item_${Date.now().toString(36)}${Math.random().toString(36).slice(2, 7).padEnd(5, '0')}`;
        await adapter.importItems([{ ...it, id, updatedAt: new Date().toISOString() }]);
        adapter.toast(`已把「${it.title || '未命名'}」存到你的保险箱`);
      });
      ui.handlers.removeItem = async (el) => {
        const it = itemAt(el);
        if (!it || !await ask(`从共享库移除「${it.title || '未命名'}」？其他成员也会看不到它。`)) return;
        busy(el, '请稍候…', async () => {
          ui.opened = await Q().familySaveVault(adapter.api, ui.identity, ui.opened, (c) => { c.items = c.items.filter((x) => x.id !== it.id); });
          adapter.toast('已移除');
          drawVault();
        });
      };
      ui.handlers.deleteVault = async (el) => {
        if (!await ask(`删除共享库「${o.name}」？所有成员都会看不到里面的内容，无法恢复。`)) return;
        busy(el, '请稍候…', async () => {
          await adapter.api('DELETE', `/api/v1/vault/shared/${encodeURIComponent(o.vaultId)}`);
          adapter.toast('共享库已删除');
          ui.opened = null;
          draw();
        });
      };
      ui.handlers.leaveVault = async (el) => {
        if (!await ask(`退出共享库「${o.name}」？`)) return;
        busy(el, '请稍候…', async () => {
          await adapter.api('DELETE', `/api/v1/vault/shared/${encodeURIComponent(o.vaultId)}/members/${encodeURIComponent(me)}`);
          adapter.toast('已退出');
          ui.opened = null;
          draw();
        });
      };
      ui.handlers.removeMember = async (el) => {
        const name = el.dataset.name;
        if (!await ask(`把 ${name} 移出共享库？移除后会换一把新密钥，TA 以后看不到新内容。`)) return;
        busy(el, '正在换钥…', async () => {
          await Q().familyRemoveMember(adapter.api, ui.identity, ui.opened, name);
          await reopen();
          adapter.toast(`已移除 ${name}，并更换了共享密钥`);
          drawVault();
        });
      };
      ui.handlers.addMember = () => {
        const name = body.querySelector('[data-qlf-member-name]').value.trim();
        const role = body.querySelector('[data-qlf-member-role]').value;
        if (!name) return adapter.toast('请填对方的同步账号');
        confirmUser(body.querySelector('[data-qlf-confirm]'), name, '添加', async (member) => {
          await Q().familyAddMember(adapter.api, ui.opened, member, role);
          await reopen();
          adapter.toast(`已添加 ${member.username}`);
          drawVault();
        });
      };
      ui.handlers.picker = () => {
        const box = body.querySelector('[data-qlf-picker]');
        const all = adapter.vaultItems().filter((it) => it && it.category !== 'note');
        const render = (query) => {
          const q = query.trim().toLowerCase();
          const list = all.filter((it) => !q || [it.title, it.username, it.url].some((v) => String(v || '').toLowerCase().includes(q))).slice(0, 200);
          box.querySelector('[data-qlf-pick-list]').innerHTML = list.map((it) => `<label class="qlf-row"><input type="checkbox" value="${esc(it.id)}"${shared.has(it.id) ? ' disabled' : ''}>
            <span class="qlf-grow">${esc(it.title || '未命名')} <span class="qlf-muted">${esc(it.username || '')}</span></span>${shared.has(it.id) ? '<span class="qlf-badge">已在共享库里</span>' : ''}</label>`).join('');
        };
        box.innerHTML = `<div class="qlf-inline"><input type="search" placeholder="搜索标题、账号或网址" data-qlf-pick-search>
          <button type="button" class="qlf-btn qlf-primary" data-qlf="pickSave">放进共享库</button></div><div data-qlf-pick-list></div>`;
        box.querySelector('[data-qlf-pick-search]').addEventListener('input', (e) => render(e.target.value));
        render('');
        ui.handlers.pickSave = (el) => {
          const ids = [...box.querySelectorAll('input[type="checkbox"]:checked')].map((c) => c.value);
          if (!ids.length) return adapter.toast('请先勾选要共享的条目');
          const picked = all.filter((it) => ids.includes(it.id));
          busy(el, '正在加密…', async () => {
            ui.opened = await Q().familySaveVault(adapter.api, ui.identity, ui.opened, (c) => { c.items = [...c.items, ...picked]; });
            adapter.toast(`已把 ${picked.length} 条放进共享库`);
            drawVault();
          });
        };
      };
    }

    // --- Tab: emergency access ------------------------------------------------------------
    async function drawEmergency() {
      const { granted, received } = await Q().emergencyList(adapter.api);
      if (ui.tab !== 'emergency') return;
      const requests = granted.filter((g) => g.status === 'requested').map((g) => `<div class="qlf-banner" data-request="${esc(g.id)}">
          ${esc(g.granteeUsername)} 申请了紧急访问，如果你不处理，${remaining(g.availableAt)}后 TA 就能打开你的保险箱。
          <div class="qlf-inline"><button type="button" class="qlf-btn" data-qlf="reject" data-id="${esc(g.id)}">拒绝</button>
          <button type="button" class="qlf-btn qlf-primary" data-qlf="approve" data-id="${esc(g.id)}">现在就同意</button></div></div>`).join('');
      const badge = (g) => (g.status === 'approved' ? '已可以查看' : g.status === 'requested' ? '申请中' : `等待 ${Number(g.waitDays) || 0} 天`);
      const mine = granted.map((g) => `<div class="qlf-row" data-grant="${esc(g.id)}"><div class="qlf-grow">${esc(g.granteeUsername)}
          <div class="qlf-muted">内容更新于 ${esc(localTime(g.snapshotUpdatedAt))}</div></div><span class="qlf-badge">${badge(g)}</span>
          <button type="button" class="qlf-btn qlf-danger" data-qlf="revoke" data-id="${esc(g.id)}">撤销</button></div>`).join('');
      const theirs = received.map((g, i) => `<div class="qlf-row" data-received="${esc(g.id)}"><div class="qlf-grow">${esc(g.grantorUsername)}
          <div class="qlf-muted">申请后需等待 ${Number(g.waitDays) || 0} 天，期间 TA 可以拒绝</div>
          ${g.status === 'idle' && g.rejectedAt ? `<div class="qlf-muted" data-qlf-rejected>TA 在 ${esc(localTime(g.rejectedAt))} 拒绝了你的申请，可以再次申请</div>` : ''}</div>
          ${g.status === 'approved' ? `<button type="button" class="qlf-btn qlf-primary" data-qlf="view" data-i="${i}">查看</button>`
    : g.status === 'requested' ? `<span class="qlf-badge">${remaining(g.availableAt)}后可以查看</span>`
      : `<button type="button" class="qlf-btn" data-qlf="request" data-id="${esc(g.id)}">申请紧急访问</button>`}</div>`).join('');
      body.innerHTML = `${requests}<h3>我信任的人</h3><div data-qlf-granted>${mine || '<p class="qlf-muted">还没有设置紧急联系人。</p>'}</div>
        <div class="qlf-inline"><input type="text" placeholder="对方的同步账号" data-qlf-grantee>
          <select data-qlf-wait>${WAIT_DAYS.map((d) => `<option value="${d}"${d === 7 ? ' selected' : ''}>${d} 天</option>`).join('')}</select>
          <button type="button" class="qlf-btn qlf-primary" data-qlf="grant">设为紧急联系人</button></div>
        <p class="qlf-muted">交给对方的是一份加密快照，每次同步后自动更新。</p><div data-qlf-confirm></div>
        <h3>信任我的人</h3><div data-qlf-received>${theirs || '<p class="qlf-muted">还没有人把你设为紧急联系人。</p>'}</div><div data-qlf-snapshot></div>`;
      const post = (el, path, toast) => busy(el, '请稍候…', async () => {
        await adapter.api('POST', path);
        adapter.toast(toast);
        draw();
      });
      const enc = encodeURIComponent;
      ui.handlers.reject = (el) => post(el, `/api/v1/vault/emergency/${enc(el.dataset.id)}/reject`, '已拒绝这次申请');
      ui.handlers.approve = async (el) => {
        if (await ask('现在就让对方打开你的保险箱？')) post(el, `/api/v1/vault/emergency/${enc(el.dataset.id)}/approve`, '已同意');
      };
      ui.handlers.request = async (el) => {
        if (await ask('确定申请紧急访问？对方会看到你的申请，等待期内可以拒绝。')) post(el, `/api/v1/vault/emergency/${enc(el.dataset.id)}/request`, '已申请，等待期过后就能查看');
      };
      ui.handlers.revoke = async (el) => {
        if (!await ask('撤销后对方不能再申请查看你的保险箱。')) return;
        busy(el, '请稍候…', async () => {
          await adapter.api('DELETE', `/api/v1/vault/emergency/${enc(el.dataset.id)}`);
          adapter.toast('已撤销');
          draw();
        });
      };
      ui.handlers.grant = () => {
        const name = body.querySelector('[data-qlf-grantee]').value.trim();
        const wait = Number(body.querySelector('[data-qlf-wait]').value) || 7;
        if (!name) return adapter.toast('请填对方的同步账号');
        confirmUser(body.querySelector('[data-qlf-confirm]'), name, '设为紧急联系人', async (member) => {
          await Q().emergencyGrant(adapter.api, ui.identity, member, wait, adapter.vaultDocument());
          adapter.toast(`已把 ${member.username} 设为紧急联系人`);
          draw();
        });
      };
      ui.handlers.view = (el) => busy(el, '正在解密…', async () => {
        const g = received[Number(el.dataset.i)];
        const doc = await Q().emergencyOpen(ui.identity, g);
        const items = (doc.items || []).filter((it) => !it.tombstone && !it.isDeleted);
        const box = body.querySelector('[data-qlf-snapshot]');
        box.innerHTML = `<h3>${esc(g.grantorUsername)} 的保险箱（${items.length} 条，只读）</h3>${items.map((it, i) => `<div class="qlf-row"><div class="qlf-grow">${esc(it.title || '未命名')}
            <div class="qlf-muted">${esc(it.username || '')}</div></div>
            <button type="button" class="qlf-btn" data-qlf="snapUser" data-i="${i}">复制账号</button>
            <button type="button" class="qlf-btn" data-qlf="snapPass" data-i="${i}">复制密码</button></div>`).join('')}
          <button type="button" class="qlf-btn qlf-primary" data-qlf="snapImport">全部存到我的保险箱</button>`;
        ui.handlers.snapUser = (b) => adapter.copy(items[Number(b.dataset.i)]?.username || '', false);
        ui.handlers.snapPass = (b) => adapter.copy(items[Number(b.dataset.i)]?.password || '', true);
        ui.handlers.snapImport = async (b) => {
          if (!await ask(`把这 ${items.length} 条存到你自己的保险箱？`)) return;
          busy(b, '请稍候…', async () => {
            const stamp = Date.now().toString(36);
            const now = new Date().toISOString();
            const copies = items.map((it, i) => ({ ...it, id: `em_${stamp}_${i}`, updatedAt: now,
              notes: `${it.notes ? `${it.notes}\n` : ''}（来自 ${g.grantorUsername} 的紧急访问）` }));
            await adapter.importItems(copies);
            adapter.toast(`已存入 ${copies.length} 条`);
          });
        };
      });
    }

    draw();
    return { close };
  }

  async function afterSync(adapter) {
    try {
      return await Q().emergencyRefreshSnapshots(adapter.api, () => loadIdentity(adapter), adapter.vaultDocument());
    } catch {
      return 0;
    }
  }

  // Requests of mine that a grantor turned down (and I have not made again since).
  async function rejectedRequests(adapter) {
    try {
      const { received } = await Q().emergencyList(adapter.api);
      return received.filter((g) => g.status === 'idle' && g.rejectedAt);
    } catch {
      return [];
    }
  }

  async function pendingRequests(adapter) {
    try {
      const { granted } = await Q().emergencyList(adapter.api);
      return granted.filter((g) => g.status === 'requested');
    } catch {
      return [];
    }
  }

  function forget() {
    identityCache = null;
    if (closeOpenPanel) closeOpenPanel();
    document.getElementById(ROOT_ID)?.remove();
  }

  // Once per page load: the first sync that finds pending requests says so.
  function takePendingNotice() {
    if (pendingNoticeShown) return false;
    pendingNoticeShown = true;
    return true;
  }

  globalThis.QuilletFamilyUI = { version: '@APP_VERSION@', open, afterSync, pendingRequests, rejectedRequests, forget, takePendingNotice };
})();
