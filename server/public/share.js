// Recipient page of a one-time share link. The share id comes from the path, the key from the
// fragment, which the browser never sends. The envelope is fetched once (each fetch uses up an
// opening on the server) and then opened here; a wrong passphrase is retried on the envelope
// already in memory.
const $ = (id) => document.getElementById(id);
const status = $('share-status');
const core = globalThis.QuilletCore;

const TEXT = {
  badKey: '链接不完整：缺少或损坏了「#」后面的密钥',
  gone: '这个分享链接已失效：它可能已过期、已被打开过允许的次数，或已被分享者撤回。请联系分享者重新分享。',
  unreachable: '无法连接服务器，请检查网络后重试。',
  noCrypto: '这个浏览器无法在当前连接下解密：请用 HTTPS 地址打开链接，或换用新版浏览器。',
  noCore: '页面组件加载失败，请刷新重试',
  ready: '有人通过 Quillet 给你分享了一条加密内容。',
  opening: '正在取回并解密……',
  opened: '解密成功。内容只在你的浏览器里解开。',
  needPass: '内容已取回，输入访问口令后只在你的浏览器里解开。',
};

const LABELS = { username: '账号', password: '密码', url: '网址', totp: '两步验证动态码', notes: '备注' };

function showStatus(text, bad = false) {
  status.textContent = text;
  status.classList.toggle('bad', bad);
}

function fail(text) {
  showStatus(text, true);
  $('share-open').hidden = true;
  $('share-pass').hidden = true;
  $('share-content').hidden = true;
}

// The id as the path names it; the server answers 404 for anything else.
function readLink() {
  const m = /^\/s\/([A-Za-z0-9_-]{1,64})\/?$/.exec(location.pathname);
  const key = location.hash.length > 1 ? location.hash.slice(1) : '';
  return { id: m ? m[1] : '', key };
}

// A 32-byte key written as base64url is 43 characters; anything else cannot open the share, so
// the opening is not spent on it.
const wellFormedKey = (key) => /^[A-Za-z0-9_-]{43}$/.test(key);

// --- Copy -----------------------------------------------------------------------------------

async function copyText(text, button) {
  let ok = false;
  try {
    if (navigator.clipboard && window.isSecureContext) {
      await navigator.clipboard.writeText(text);
      ok = true;
    }
  } catch {
    ok = false;
  }
  if (!ok) {
    // Plain-HTTP servers have no clipboard interface: copy through a selected, hidden field.
    const t = document.createElement('textarea');
    t.value = text;
    t.setAttribute('readonly', '');
    t.style.position = 'fixed';
    t.style.top = '-1000px';
    document.body.appendChild(t);
    t.select();
    try { ok = document.execCommand('copy'); } catch { ok = false; }
    t.remove();
  }
  const label = button.textContent;
  button.textContent = ok ? '已复制' : '复制失败';
  setTimeout(() => { button.textContent = label; }, 1500);
}

// --- One-time codes: the vault core's (RFC 6238: SHA-1, 6 digits, 30 seconds) -----------------

async function totpCodeText(secret) {
  const r = await core.totpCode(secret);
  if (!r) throw new Error('not a base32 secret');
  return r.code;
}

// --- Showing the content ----------------------------------------------------------------------

function field(name, label, value, { secret = false, code = false } = {}) {
  const wrap = document.createElement('div');
  wrap.className = 'field';
  wrap.dataset.field = name;
  const dt = document.createElement('dt');
  dt.textContent = label;
  const dd = document.createElement('dd');
  const v = document.createElement('span');
  v.className = code ? 'value code' : 'value';
  v.dataset.value = name;
  v.textContent = value;
  dd.appendChild(v);
  if (secret) {
    v.classList.add('masked');
    v.textContent = '••••••••';
    const show = document.createElement('button');
    show.type = 'button';
    show.className = 'btn';
    show.textContent = '显示';
    show.addEventListener('click', () => {
      const masked = v.classList.toggle('masked');
      v.textContent = masked ? '••••••••' : value;
      show.textContent = masked ? '显示' : '隐藏';
    });
    dd.appendChild(show);
  }
  const copy = document.createElement('button');
  copy.type = 'button';
  copy.className = 'btn';
  copy.dataset.copy = name;
  copy.textContent = '复制';
  copy.addEventListener('click', () => copyText(code ? v.textContent : value, copy));
  dd.appendChild(copy);
  wrap.append(dt, dd);
  return wrap;
}

function showPayload(payload) {
  const p = payload && typeof payload === 'object' ? payload : {};
  const str = (v) => (typeof v === 'string' ? v : '');
  if (str(p.title)) $('share-heading').textContent = p.title;
  document.title = 'Quillet 加密分享';
  const list = $('share-fields');
  list.replaceChildren();
  if (str(p.username)) list.appendChild(field('username', LABELS.username, p.username));
  if (str(p.password)) list.appendChild(field('password', LABELS.password, p.password, { secret: true }));
  if (str(p.url)) list.appendChild(field('url', LABELS.url, p.url));
  const secret = str(p.totp) && core.base32ToBytes(p.totp) ? p.totp : null;
  if (secret) {
    const row = field('totp', LABELS.totp, '------', { code: true });
    list.appendChild(row);
    const out = row.querySelector('[data-value="totp"]');
    const tick = async () => {
      try { out.textContent = await totpCodeText(secret); } catch { out.textContent = '------'; }
    };
    tick();
    setInterval(tick, 1000);
  } else if (str(p.totp)) {
    list.appendChild(field('totp', '两步验证密钥', p.totp, { secret: true }));
  }
  if (str(p.notes)) list.appendChild(field('notes', LABELS.notes, p.notes));
  if (!list.children.length) {
    const empty = document.createElement('p');
    empty.className = 'hint';
    empty.textContent = '这条分享没有可显示的内容。';
    list.appendChild(empty);
  }
  $('share-open').hidden = true;
  $('share-pass').hidden = true;
  $('share-content').hidden = false;
  showStatus(TEXT.opened);
}

// --- Flow ---------------------------------------------------------------------------------------

async function fetchEnvelope(id) {
  let res;
  try {
    res = await fetch(`/api/v1/vault/share/${encodeURIComponent(id)}/open`, {
      method: 'GET', cache: 'no-store', credentials: 'omit', referrerPolicy: 'no-referrer',
    });
  } catch {
    return { error: TEXT.unreachable, retry: true };
  }
  let body = null;
  try { body = await res.json(); } catch { body = null; }
  if (res.status === 404) return { error: TEXT.gone };
  const data = body && body.success === true ? body.data : null;
  if (!res.ok || !data || !data.envelope) {
    return { error: (body && typeof body.message === 'string' && body.message) || `服务器返回 ${res.status}`, retry: res.status >= 500 };
  }
  return { envelope: data.envelope };
}

function askPassphrase(envelope, key) {
  const form = $('share-pass');
  const input = $('share-pass-input');
  const err = $('share-pass-error');
  const btn = $('share-pass-btn');
  showStatus(TEXT.needPass);
  form.hidden = false;
  input.focus();
  form.addEventListener('submit', async (e) => {
    e.preventDefault();
    const pass = input.value;
    if (!pass) {
      err.textContent = '请输入访问口令';
      err.hidden = false;
      return;
    }
    btn.disabled = true;
    err.hidden = true;
    try {
      const payload = await core.openShareEnvelope(envelope, key, pass);
      input.value = '';
      showPayload(payload);
    } catch (x) {
      err.textContent = x && x.code === core.SHARE_DECRYPT_FAILED ? x.message : (x && x.message) || '无法解开';
      err.hidden = false;
      input.select();
    } finally {
      btn.disabled = false;
    }
  });
}

async function open(id, key) {
  const btn = $('share-open-btn');
  btn.disabled = true;
  showStatus(TEXT.opening);
  const got = await fetchEnvelope(id);
  if (got.error) {
    if (got.retry) {
      showStatus(got.error, true);
      btn.disabled = false;
      return;
    }
    fail(got.error);
    return;
  }
  $('share-open').hidden = true;
  // The opening is spent: the key leaves the address bar and this page's history entry.
  history.replaceState(null, '', location.pathname);
  try {
    showPayload(await core.openShareEnvelope(got.envelope, key, ''));
  } catch (x) {
    if (x && x.code === core.SHARE_NEED_PASSPHRASE) askPassphrase(got.envelope, key);
    else fail((x && x.message) || '无法解开这条分享');
  }
}

function start() {
  const { id, key } = readLink();
  if (!core) return fail(TEXT.noCore);
  if (!id || !wellFormedKey(key)) return fail(TEXT.badKey);
  if (!globalThis.crypto || !crypto.subtle) return fail(TEXT.noCrypto);
  showStatus(TEXT.ready);
  $('share-open').hidden = false;
  $('share-open-btn').addEventListener('click', () => open(id, key));
}

start();
