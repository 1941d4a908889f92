// Records every toast message the page shows, in order, as window.__toasts. The page's toast
// replaces its text on each message; each replacement adds a new text node, so the record
// keeps messages that follow each other within one task as well.
export function recordToastsScript() {
  window.__toasts = [];
  const watch = () => {
    new MutationObserver((records) => {
      for (const r of records) {
        const host = r.target instanceof Element ? r.target : null;
        if (!host || host.id !== 'appToast') continue;
        for (const n of r.addedNodes) window.__toasts.push(String(n.textContent));
      }
    }).observe(document.documentElement, { childList: true, subtree: true });
  };
  if (document.documentElement) watch();
  else document.addEventListener('readystatechange', watch, { once: true });
}

// Installs the recorder before the page's scripts run (Playwright page).
export async function recordToasts(page) {
  await page.addInitScript(recordToastsScript);
}

// Reading the record back: all messages, the last one, or starting it afresh.
export const recordedToasts = (page) => page.evaluate(() => window.__toasts.slice());
export const lastRecordedToast = (page) => page.evaluate(() => window.__toasts.at(-1));
export const clearRecordedToasts = (page) => page.evaluate(() => { window.__toasts.length = 0; });
