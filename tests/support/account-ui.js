// Signing up and logging in through the real app's dialogs, driven through WebDriver, the way a
// user does it: for a self-hosted server, the sync dialog's self-hosted card takes the address
// ("保存并启用自建地址"), its "去登录 / 注册" opens the account dialog at that server; then the
// form is filled and sent. Without `base` the dialog opens at the server the session is on.
//   await registerInApp(app, { base, email, username, password })  → the session after it
//   await loginInApp(app, { base, account, password })
// Both throw with the page's own message when the server refuses.
import { waitFor } from '../e2e/harness.js';

const fillScript = `
  const [values] = arguments;
  for (const [id, value] of Object.entries(values)) {
    const el = document.getElementById(id);
    if (!el) throw new Error('no field ' + id);
    if (el.type === 'checkbox') el.checked = !!value;
    else el.value = value;
    el.dispatchEvent(new Event('input', { bubbles: true }));
  }
  return true;`;

const click = (app, selector) => app.execute(`
  const el = document.querySelector(arguments[0]);
  if (!el) throw new Error('nothing to click: ' + arguments[0]);
  el.click();
  return true;`, selector);

// Opens the account dialog on the login or registration tab, at `base` when given.
async function openAccountDialog(app, base, tab) {
  await waitFor(() => app.execute('return window.__quilletBootDone === true'), { timeout: 30000, message: 'page boot' });
  if (base) {
    await app.execute("openSyncSettingsModal('self_hosted'); return true");
    await app.execute(fillScript, { selfHostBaseInput: base });
    await click(app, '#syncPanelServer [data-action="saveSelfHostConfig"]');
    await click(app, '#syncPanelServer [data-action="syncGoLogin"]');
  } else {
    await app.execute('openAuthModal({ forceSwitchAccount: true }); return true');
  }
  await waitFor(() => app.execute("return !document.getElementById('accountAuthModal').classList.contains('hidden')"), { message: 'account dialog' });
  await click(app, tab === 'register' ? '#accountTabRegister' : '#accountTabLogin');
}

// Sends the form and waits until the session holds a new token and the dialog has closed, or
// until the page has shown a failure ("❌ …" or "⚠️ …").
async function submit(app, button, tokenBefore) {
  await app.execute(`window.__accountUiToasts = [];
    const el = document.getElementById('appToast');
    if (el) el.textContent = '';
    return true;`);
  await click(app, button);
  const outcome = await waitFor(() => app.execute(`
    const s = getDesktopCloudSession();
    const closed = document.getElementById('accountAuthModal').classList.contains('hidden');
    if (s.token && s.token !== arguments[0] && closed) return { ok: true, session: { ...s } };
    const t = document.getElementById('appToast')?.textContent || '';
    if (/^(❌|⚠️)/.test(t)) return { ok: false, message: t };
    return null;`, tokenBefore), { timeout: 30000, message: 'account dialog answer' });
  if (!outcome.ok) throw new Error(outcome.message);
  return outcome.session;
}

const currentToken = (app) => app.execute('return getDesktopCloudSession().token');

export async function registerInApp(app, { base, email, username = '', password, phone = '' }) {
  await openAccountDialog(app, base, 'register');
  const before = await currentToken(app);
  await app.execute(fillScript, {
    regEmailInput: email, regPhoneInput: phone, regUsernameInput: username, regPasswordInput: password, regConfirmInput: password,
  });
  return submit(app, '#registerSubmitBtn', before);
}

export async function loginInApp(app, { base, account, password, remember = true }) {
  await openAccountDialog(app, base, 'login');
  const before = await currentToken(app);
  await app.execute(fillScript, { loginAccountInput: account, loginPasswordInput: password, loginRememberMe: remember });
  return submit(app, '#loginSubmitBtn', before);
}
