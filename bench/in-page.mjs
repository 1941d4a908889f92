// Measuring inside the real app's page over WebDriver.

// run(body, ...args): runs an async function body in the page and resolves to what it returns,
// or to { error } when it throws.
export function pageRunner(app) {
  return (body, ...args) => app.executeAsync(`const done = arguments[arguments.length - 1];
  (async () => { ${body} })().then(done, (e) => done({ error: String(e) }));`, ...args);
}

// One PBKDF2 derivation at the vault's work factor, timed in the page: the yardstick that the
// unlock and save stages are compared with in the same run.
export const KDF_PROBE = `
      const salt = crypto.getRandomValues(new Uint8Array(16));
      const t0 = performance.now();
      const base = await crypto.subtle.importKey('raw', new TextEncoder().encode('benchmark-password-123'), 'PBKDF2', false, ['deriveBits']);
      await crypto.subtle.deriveBits({ name: 'PBKDF2', hash: 'SHA-256', salt, iterations: 600000 }, base, 256);
      return performance.now() - t0;`;
