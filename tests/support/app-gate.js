// Set-up steps of the real app's lock screen, driven through WebDriver.
import { waitFor } from '../e2e/harness.js';

// The page has booted and read the stored vault file (the gate is in its mode).
export const pageBooted = (app, timeout = 30000) => waitFor(() => app.execute(
  'return window.__quilletBootDone === true && window.desktopStorageInitialized === true'), { timeout, message: 'page boot' });

// Types a master password into the gate as a user would (the input event updates its texts).
export const typeMasterPassword = (app, password) => app.execute(
  "const i = document.getElementById('desktopGateInput'); i.value = arguments[0]; i.dispatchEvent(new Event('input', { bubbles: true }));",
  password);

// The vault is open: unlocked, no gate work pending and the gate hidden.
export const vaultOpen = (app, timeout = 60000) => waitFor(() => app.execute(
  "return window.desktopVaultUnlocked === true && !window.desktopGateBusy && document.getElementById('desktopVaultGate').classList.contains('hidden')"),
{ timeout, message: 'unlocked workspace' });

// WebDriver's scripted clicks are no user activity: a long test on a busy machine outlasts the
// default five idle minutes, and the idle lock would close what the test works in.
export const keepUnlocked = (app) => app.execute('getDesktopClientPrefs().autoLockMinutes = 0; resetDesktopIdleTimer();');

// Runs an async page expression to its end and gives back its value; a rejection is thrown here.
export async function pageAwait(app, expr) {
  const r = await app.executeAsync(`const done = arguments[arguments.length - 1];
    Promise.resolve().then(() => (${expr})).then((v) => done({ ok: true, v: v === undefined ? null : v }), (e) => done({ ok: false, e: String(e && e.message || e) }));`);
  if (!r.ok) throw new Error(r.e);
  return r.v;
}
