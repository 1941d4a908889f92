// The toolbar popup: connection to the desktop program, pairing, and the vault's logins for
// the site of the tab in front (pick one to fill it).
const api = globalThis.browser ?? globalThis.chrome;

const $ = (id) => document.getElementById(id);

const PAIR_HINTS = {
  none: '此浏览器尚未与 Quillet 桌面程序配对。配对后插件才会接收填充请求。',
  pending: '请在 Quillet 桌面程序中核对下面的配对码，确认一致后点击“允许”。',
  unknown: '桌面程序不认识此浏览器的配对（可能已在程序中移除），请重新配对。',
  refused: '配对已被拒绝，可以重新发起配对。',
};

const LOGIN_ERRORS = {
  locked: 'Quillet 密码库已锁定，请先在桌面程序中解锁',
  no_site: '当前标签页不是网站页面',
  app_unavailable: '桌面程序未响应，请确认 Quillet 正在运行并已解锁',
  no_access: '无法访问此标签页',
  refused: '桌面程序拒绝了此请求',
};

function show(s) {
  const online = !!(s && s.connected);
  $('state').dataset.state = online ? 'online' : 'offline';
  $('state').textContent = online ? '已连接' : s && s.pairing === 'pending' ? '等待确认' : '未连接';
  $('appVersion').textContent = online && s.desktopVersion ? `v${s.desktopVersion}` : '—';
  $('extVersion').textContent = s && s.extVersion ? `v${s.extVersion}` : '—';
  const pairing = (s && s.pairing) || 'none';
  const needsPairing = pairing !== 'accepted';
  $('pairBox').hidden = !needsPairing;
  $('pairHint').textContent = PAIR_HINTS[pairing] || PAIR_HINTS.none;
  $('pairCode').hidden = !(s && s.code);
  $('pairCode').textContent = s && s.code ? `${s.code.slice(0, 3)} ${s.code.slice(3)}` : '';
  $('pair').hidden = pairing === 'pending';
  $('hint').textContent = online
    ? '已通过加密配对通道连接本机 Quillet 桌面程序（127.0.0.1:37892）'
    : needsPairing ? '' : '未检测到 Quillet 桌面程序，请先启动桌面程序后点击“重新连接”';
  if (online) loadLogins();
  else $('loginsBox').hidden = true;
}

let loginsShown = false;
async function loadLogins() {
  if (loginsShown) return;
  loginsShown = true;
  const r = await ask({ type: 'ql-logins' });
  $('loginsBox').hidden = false;
  const list = $('logins');
  list.replaceChildren();
  if (!r || r.ok !== true) {
    $('loginsHint').textContent = LOGIN_ERRORS[(r && r.error) || 'app_unavailable'] || LOGIN_ERRORS.app_unavailable;
    return;
  }
  const logins = Array.isArray(r.logins) ? r.logins : [];
  $('loginsHint').textContent = logins.length ? '' : '密码库中没有与此网站匹配的登录项';
  for (const login of logins) {
    const li = document.createElement('li');
    const b = document.createElement('button');
    b.type = 'button';
    b.dataset.itemId = String(login.id);
    const title = document.createElement('span');
    title.className = 'title';
    title.textContent = String(login.title || '');
    const user = document.createElement('span');
    user.className = 'user';
    user.textContent = String(login.username || '（无用户名）');
    b.append(title, user);
    b.addEventListener('click', () => fill(b));
    li.append(b);
    list.append(li);
  }
  list.querySelector('button')?.focus();
}

async function fill(button) {
  for (const b of $('logins').querySelectorAll('button')) b.disabled = true;
  const r = await ask({ type: 'ql-fill-login', itemId: button.dataset.itemId });
  if (r && r.ok && r.result === 'done') {
    $('loginsHint').textContent = '已填入';
    setTimeout(() => window.close(), 600);
    return;
  }
  $('loginsHint').textContent = r && r.ok ? '此页面上没有找到登录表单' : LOGIN_ERRORS[(r && r.error) || 'refused'] || LOGIN_ERRORS.refused;
  for (const b of $('logins').querySelectorAll('button')) b.disabled = false;
}

async function ask(message) {
  try {
    return await api.runtime.sendMessage(message);
  } catch {
    return null;
  }
}

$('reconnect').addEventListener('click', async () => {
  const button = $('reconnect');
  button.disabled = true;
  $('state').dataset.state = 'checking';
  $('state').textContent = '正在连接…';
  show(await ask({ type: 'ql-reconnect' }));
  button.disabled = false;
});

$('pair').addEventListener('click', async () => {
  $('pair').disabled = true;
  const s = await ask({ type: 'ql-pair' });
  if (!s || s.error) $('pairHint').textContent = '无法发起配对：请确认 Quillet 桌面程序正在运行';
  else show(s);
  $('pair').disabled = false;
});

// While a pairing waits for the user's answer in the app, look again now and then.
setInterval(async () => {
  if ($('state').textContent === '等待确认') show(await ask({ type: 'ql-status' }));
}, 1500);

ask({ type: 'ql-status' }).then(show);
