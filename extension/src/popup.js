// The toolbar popup: connection to the desktop program, its version, and a manual reconnect.
const api = globalThis.browser ?? globalThis.chrome;

const $ = (id) => document.getElementById(id);

function show(s) {
  const online = !!(s && s.connected);
  $('state').dataset.state = online ? 'online' : 'offline';
  $('state').textContent = online ? '已连接' : '未连接';
  $('appVersion').textContent = online && s.desktopVersion ? `v${s.desktopVersion}` : '—';
  $('extVersion').textContent = s && s.extVersion ? `v${s.extVersion}` : '—';
  $('hint').textContent = online
    ? '已与本机 Quillet 桌面程序建立连接（127.0.0.1:37892）'
    : '未检测到 Quillet 桌面程序，请先启动桌面程序后点击“重新连接”';
}

async function ask(type) {
  try {
    return await api.runtime.sendMessage({ type });
  } catch {
    return null;
  }
}

$('reconnect').addEventListener('click', async () => {
  const button = $('reconnect');
  button.disabled = true;
  $('state').dataset.state = 'checking';
  $('state').textContent = '正在连接…';
  show(await ask('ql-reconnect'));
  button.disabled = false;
});

ask('ql-status').then(show);
