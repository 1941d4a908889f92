// The two browsers the companion extension ships for, behind one small driver, so that the
// companion test runs the same cases in both: Debian's Chromium through Playwright (the unpacked
// build loaded at start) and Debian's firefox-esr through WebDriver BiDi (the build installed as
// a temporary add-on).
//
// Firefox refuses to navigate a tab to a moz-extension:// page through BiDi, so extension pages
// are opened from the browser's own chrome (BiDi's chrome scope, allowed by
// -remote-allow-system-access), and the extension's uuid is fixed through the
// extensions.webextensions.uuids pref so that its pages have known addresses.
import fs from 'node:fs';
import path from 'node:path';
import { execFileSync } from 'node:child_process';
import { chromium } from 'playwright-core';
import puppeteer from 'puppeteer-core';
import { waitFor, buildDir } from '../e2e/harness.js';

export const CHROMIUM_ID = 'jbilfpbgfgkccajaaehanapdkhobcblm';
export const GECKO_ID = 'companion@quillet.app';
const FIREFOX_UUID = '6f1c2a4e-8b3d-4c5e-9a7f-1d2e3f405162';

export const extensionDir = (kind) => path.join(buildDir, 'extension', kind);

// What the cases use of a page, the same for a Playwright and a Puppeteer page.
function wrapPage(page, { href } = {}) {
  return {
    raw: page,
    goto: (url) => page.goto(url),
    evaluate: (fn, arg) => page.evaluate(fn, arg),
    text: (sel) => page.evaluate((s) => { const e = document.querySelector(s); return e ? e.textContent : null; }, sel),
    texts: (sel) => page.evaluate((s) => [...document.querySelectorAll(s)].map((e) => e.textContent), sel),
    count: (sel) => page.evaluate((s) => document.querySelectorAll(s).length, sel),
    click: (sel) => page.click(sel),
    values: () => page.evaluate(() => [...document.querySelectorAll('input')].map((i) => i.value)),
    // What the page itself says it shows (a moz-extension page's address is not reported by BiDi).
    href: () => (href ? href() : page.evaluate(() => location.href)),
    frameValues: async (prefix) => {
      const frame = page.frames().find((f) => f.url().startsWith(prefix));
      return frame ? frame.evaluate(() => [...document.querySelectorAll('input')].map((i) => i.value)) : null;
    },
    bringToFront: () => page.bringToFront(),
    close: () => page.close().catch(() => {}),
  };
}

// The toolbar button's popup (no tab, and no page of the automation's): read through an
// extension page of the same extension, which sees it among the extension's views.
async function toolbarPopup(extensionPage) {
  const inPopup = (op, sel) => extensionPage.evaluate(({ op: o, sel: q }) => {
    const [view] = (globalThis.browser ?? globalThis.chrome).extension.getViews({ type: 'popup' });
    if (!view) return null;
    if (o === 'close') { view.close(); return true; }
    const texts = [...view.document.querySelectorAll(q || 'body')].map((e) => e.textContent);
    return o === 'text' ? (texts[0] ?? null) : texts;
  }, { op, sel });
  await waitFor(() => inPopup('texts'), { timeout: 20000, message: 'toolbar popup open' });
  return {
    text: (sel) => inPopup('text', sel),
    texts: (sel) => inPopup('texts', sel),
    count: async (sel) => ((await inPopup('texts', sel)) || []).length,
    close: () => inPopup('close'),
  };
}

export async function startChromium({ profile, env, xdotool }) {
  const dir = extensionDir('chromium');
  // Developer mode makes the browser collect the extension's errors for the check at the end.
  fs.mkdirSync(path.join(profile, 'Default'), { recursive: true });
  fs.writeFileSync(path.join(profile, 'Default/Preferences'), JSON.stringify({ extensions: { ui: { developer_mode: true } } }));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: '/usr/bin/chromium',
    headless: false,
    env,
    ignoreHTTPSErrors: true,
    args: ['--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-component-update',
      '--disable-sync', '--password-store=basic', `--disable-extensions-except=${dir}`, `--load-extension=${dir}`],
  });
  const worker = context.serviceWorkers()[0] || await context.waitForEvent('serviceworker', { timeout: 30000 });
  const base = `chrome-extension://${CHROMIUM_ID}/`;
  return {
    name: 'Chromium',
    pairingName: /^Chromium \d+ · Linux$/,
    extensionId: new URL(worker.url()).host,
    expectedId: CHROMIUM_ID,
    newPage: async (url) => { const p = wrapPage(await context.newPage()); if (url) await p.goto(url); return p; },
    openExtensionPage: async (file) => { const p = wrapPage(await context.newPage()); await p.goto(base + file); return p; },
    // Runs in the extension's own realm (its service worker), with the browser's extension API.
    extensionEval: (fn, arg) => worker.evaluate(fn, arg),
    // The popup in a window of its own that leaves the focus (and "the tab in front") alone.
    openPopupWindow: async () => {
      const opened = context.waitForEvent('page');
      await worker.evaluate((url) => chrome.windows.create({ url, type: 'popup', focused: false }), `${base}popup.html`);
      return wrapPage(await opened);
    },
    // Alt+Shift+Q as real X key events into the browser window with `front` in front.
    pressPopupShortcut: async (front) => {
      const helper = wrapPage(await context.newPage());
      await helper.goto(`${base}popup.html`);
      await front.bringToFront();
      const wid = (await xdotool('search', '--onlyvisible', '--class', 'chromium')).stdout.trim().split('\n').pop();
      await xdotool('windowactivate', '--sync', wid);
      await xdotool('key', '--clearmodifiers', 'alt+shift+q');
      const popup = await toolbarPopup(helper);
      return { ...popup, close: async () => { await popup.close(); await helper.close(); } };
    },
    colorScheme: (page, scheme) => page.raw.emulateMedia({ colorScheme: scheme }),
    closeAllBut: async (keep) => { for (const p of context.pages()) if (p !== keep.raw) await p.close().catch(() => {}); },
    extensionErrors: async () => {
      const page = await context.newPage();
      try {
        await page.goto('chrome://extensions');
        const info = await page.evaluate((id) => new Promise((resolve) => chrome.developerPrivate.getExtensionInfo(id, resolve)), CHROMIUM_ID);
        return [...info.installWarnings, ...info.manifestErrors.map((e) => e.message), ...info.runtimeErrors.map((e) => e.message)];
      } finally {
        await page.close();
      }
    },
    close: () => context.close(),
    // The addresses of the browser's history (read once the browser is closed).
    historyUrls: () => {
      const copy = path.join(profile, '..', 'History.copy');
      fs.copyFileSync(path.join(profile, 'Default/History'), copy);
      return execFileSync('sqlite3', [copy, 'select url from urls'], { encoding: 'utf8' }).split('\n').filter(Boolean);
    },
  };
}

export async function startFirefox({ profile, env }) {
  fs.mkdirSync(profile, { recursive: true });
  const browser = await puppeteer.launch({
    browser: 'firefox',
    executablePath: '/usr/bin/firefox-esr',
    headless: false,
    env,
    userDataDir: profile,
    acceptInsecureCerts: true,
    args: ['-remote-allow-system-access'],
    extraPrefsFirefox: { 'extensions.webextensions.uuids': JSON.stringify({ [GECKO_ID]: FIREFOX_UUID }) },
  });
  const id = await browser.installExtension(extensionDir('firefox'));
  const bidi = (method, params) => browser.connection.send(method, params).then((r) => r.result);
  const contexts = async () => (await bidi('browsingContext.getTree', {})).contexts.map((c) => c.context);
  // An expression in the browser's own chrome window (privileged, with Services and gBrowser).
  const inChrome = async (expression) => {
    const [top] = (await bidi('browsingContext.getTree', { 'moz:scope': 'chrome' })).contexts;
    const r = await bidi('script.evaluate', { expression: `(async () => JSON.stringify(await (${expression})))()`,
      target: { context: top.context }, awaitPromise: true, resultOwnership: 'none' });
    if (r.type !== 'success') throw new Error(`chrome script: ${JSON.stringify(r.exceptionDetails && r.exceptionDetails.text)}`);
    return JSON.parse(r.result.value);
  };
  // The Puppeteer page of a top-level context that appears after `run`.
  const pageOpenedBy = async (run, href) => {
    const before = new Set(await contexts());
    await run();
    const page = await waitFor(async () => {
      const fresh = (await contexts()).filter((c) => !before.has(c));
      if (!fresh.length) return null;
      return (await browser.pages()).find((p) => p.mainFrame()._id === fresh[0]) || null;
    }, { timeout: 20000, message: 'new browser tab' });
    return wrapPage(page, { href });
  };
  const base = `moz-extension://${FIREFOX_UUID}/`;
  const openExtensionPage = async (file) => {
    const url = base + file;
    const page = await pageOpenedBy(() => inChrome(`(() => {
      const win = Services.wm.getMostRecentWindow('navigator:browser');
      win.gBrowser.selectedTab = win.gBrowser.addTab(${JSON.stringify(url)}, { triggeringPrincipal: Services.scriptSecurityManager.getSystemPrincipal() });
      return true; })()`), () => url);
    await waitFor(() => page.evaluate(() => document.readyState === 'complete' && typeof browser === 'object'), { message: 'extension page loaded' });
    return page;
  };
  // An extension page kept open behind the others, where the extension's API can be called.
  let helper = null;
  const extensionEval = async (fn, arg) => {
    if (!helper) {
      helper = await openExtensionPage('popup.html');
      // Opened as the selected tab: the test's own pages come in front of it.
    }
    return helper.evaluate(fn, arg);
  };
  return {
    name: 'Firefox',
    pairingName: /^Firefox \d+ · Linux$/,
    extensionId: id,
    expectedId: GECKO_ID,
    newPage: async (url) => {
      const p = wrapPage(await browser.newPage());
      if (url) await p.goto(url);
      return p;
    },
    openExtensionPage,
    extensionEval,
    // Firefox focuses a new window whatever `focused` says, so the window of the tab in front is
    // focused again and the popup then loaded afresh, as a toolbar popup over that window would be.
    openPopupWindow: async (front) => {
      if (!helper) await extensionEval(() => true);
      const popup = await pageOpenedBy(() => helper.evaluate((url) => browser.windows.create({ url, type: 'popup', focused: false }).then(() => true), `${base}popup.html`),
        () => `${base}popup.html`);
      // Its first list (for no site: the popup itself was in front) is answered before the reload,
      // so that no question of the unloaded page is left open.
      await waitFor(() => popup.evaluate(() => !document.getElementById('loginsBox').hidden).catch(() => false), { timeout: 20000, message: 'popup\'s first answer' });
      await front.bringToFront();
      await waitFor(() => extensionEval(async () => {
        const [tab] = await browser.tabs.query({ active: true, lastFocusedWindow: true });
        return !!tab && /^https?:/.test(tab.url);
      }), { message: 'the login tab\'s window focused again' });
      await popup.evaluate(() => location.reload());
      await waitFor(() => popup.evaluate(() => document.readyState === 'complete').catch(() => false), { message: 'popup reloaded' });
      return popup;
    },
    // Alt+Shift+Q as trusted key events of the browser window (the way Firefox's own tests type)
    // with `front` in front (BiDi's key actions reach the page only, not the browser's keys).
    pressPopupShortcut: async (front) => {
      if (!helper) await extensionEval(() => true);
      await front.bringToFront();
      await inChrome(`(() => {
        const win = Services.wm.getMostRecentWindow('navigator:browser');
        const tip = Cc['@mozilla.org/text-input-processor;1'].createInstance(Ci.nsITextInputProcessor);
        if (!tip.beginInputTransactionForTests(win)) throw new Error('no input transaction');
        const key = (k, code, keyCode) => new win.KeyboardEvent('', { key: k, code, keyCode });
        tip.keydown(key('Alt', 'AltLeft', 18));
        tip.keydown(key('Shift', 'ShiftLeft', 16));
        tip.keydown(key('Q', 'KeyQ', 81));
        tip.keyup(key('Q', 'KeyQ', 81));
        tip.keyup(key('Shift', 'ShiftLeft', 16));
        tip.keyup(key('Alt', 'AltLeft', 18));
        return true; })()`);
      return toolbarPopup(helper);
    },
    colorScheme: (page, scheme) => inChrome(`(Services.prefs.setIntPref('layout.css.prefers-color-scheme.content-override', ${scheme === 'dark' ? 0 : 1}), true)`),
    closeAllBut: async (keep) => {
      for (const p of await browser.pages()) if (p !== keep.raw) await p.close().catch(() => {});
      helper = null;
    },
    // Errors the extension's own scripts logged (the browser console, as about:debugging shows it).
    // Left out: Firefox's own note that a page went away while one of its messages was still on
    // its way ("Promise rejected after context unloaded"), which the tests cause by closing tabs
    // at any moment; on a slow machine a poll is more often under way then.
    extensionErrors: () => inChrome(`Services.console.getMessageArray()
      .filter((m) => m instanceof Ci.nsIScriptError && !(m.flags & Ci.nsIScriptError.warningFlag) && String(m.sourceName).startsWith(${JSON.stringify(base)}))
      .map((m) => m.errorMessage)
      .filter((text) => !text.startsWith('Promise rejected after context unloaded'))`),
    close: () => browser.close(),
    historyUrls: () => {
      const copy = path.join(profile, '..', 'places.copy');
      fs.copyFileSync(path.join(profile, 'places.sqlite'), copy);
      return execFileSync('sqlite3', [copy, 'select url from moz_places'], { encoding: 'utf8' }).split('\n').filter(Boolean);
    },
  };
}

export const BROWSERS = { chromium: startChromium, firefox: startFirefox };
