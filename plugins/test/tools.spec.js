// One table drives every tool: each built package is fetched from the centre, its signature
// checked, and its tool opened in a sandboxed frame of its own, as the app does; then each row
// works the tool through its own interface and compares what it shows. Rows live beside each tool in tools/<id>/cases.js
// (default export: an array of rows):
//   { name, steps: [step…], expect: [check…] }
// A target is a data-role name (or any CSS selector) inside the tool. Steps:
//   { fill: target, value }   { click: target }   { select: target, value }
//   { check: target } / { uncheck: target }      { upload: target, file: async (dir) => path }
//   { waitFor: target }  — wait until the target is visible (slow async work)
//   { download: target, check: async (file, name, expect) => … }  — click, save the download, check it
//   { run: async ({ page, frame, root, tmp, expect }) => … }  — anything the table cannot say (made-up
//                          inputs such as a PDF or an image, reading state back from the tool's
//                          frame: `frame()` is the Playwright Frame the tool runs in)
// Checks read an input's value or an element's text:
//   { role: target, equals | contains | matches | notContains }   { error: text } (the error line shows text)
//   { noError: true }                                             (no error line is shown)
import { test, expect } from '../../tests/support/page-test.js';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const repo = path.resolve(here, '../..');
const toolsDir = path.join(repo, 'plugins/tools');
const centre = path.join(path.resolve(repo, process.env.QUILLET_BUILD || 'build'), 'plugin-centre');
const builtIds = fs.readdirSync(path.join(centre, 'packages')).filter((f) => f.endsWith('.qlplugin.json') && !f.startsWith('Quillet-all'))
  .map((f) => f.replace(/\.qlplugin\.json$/, '')).sort();
const cases = {};
for (const id of builtIds) {
  const file = path.join(toolsDir, id, 'cases.js');
  cases[id] = fs.existsSync(file) ? (await import(pathToFileURL(file).href)).default : [];
}

const target = (t) => (/^[\w-]+$/.test(t) ? `[data-role="${t}"]` : t);
const FRAME = '#stage iframe.ql-tool-frame';
const toolRoot = (page) => page.frameLocator(FRAME).locator('.ql-tool-root');
const toolFrame = (page) => page.frames().find((f) => f.parentFrame() === page.mainFrame() && f.url().endsWith('/tool-frame.html'));
const toolErrors = (page) => page.evaluate(() => globalThis.__testHost.requests.filter((r) => r.type === 'error').map((r) => r.text));

async function readTarget(loc) {
  return loc.evaluate((el) => ('value' in el && el.tagName !== 'BUTTON' && el.tagName !== 'LI' ? el.value : el.textContent));
}

test('every built tool has rows in the table', () => {
  expect(builtIds.length).toBeGreaterThan(0);
  expect(builtIds.filter((id) => cases[id].length === 0)).toEqual([]);
});

test('the signature check in the browser rejects a changed package and a changed runtime', async ({ page }) => {
  await page.goto('/host.html');
  await page.waitForSelector('html[data-host-ready]');
  const r = await page.evaluate(async (id) => {
    const { verifyPluginPackageText, verifyRuntime } = await import('/kit/verify.js');
    const key = (await (await fetch('/centre/public-key.txt')).text()).trim();
    const raw = await (await fetch(`/centre/packages/${id}.qlplugin.json`)).text();
    const code = await (await fetch('/centre/runtime/jsqr.min.js')).text();
    const sig = await (await fetch('/centre/runtime/jsqr.min.js.sig')).text();
    return [await verifyPluginPackageText(raw, key), await verifyPluginPackageText(raw.replace('render', 'rendex'), key),
      await verifyRuntime(code, sig, key), await verifyRuntime(`${code};`, sig, key)];
  }, builtIds[0]);
  expect(r).toEqual([true, false, true, false]);
});

test('tool styles follow the light, dark and eye-care themes', async ({ page }) => {
  await page.goto('/host.html');
  await page.waitForSelector('html[data-host-ready]');
  await page.evaluate((pid) => globalThis.__testHost.install(pid), builtIds[0]);
  const colours = {};
  for (const theme of ['light', 'dark', 'slate']) {
    await page.evaluate((t) => globalThis.__testHost.setTheme(t), theme);
    // The theme reaches the tool's frame as a message.
    await expect.poll(() => toolFrame(page).evaluate(() => document.documentElement.getAttribute('data-theme'))).toBe(theme);
    colours[theme] = await toolFrame(page).evaluate(() => {
      const el = document.querySelector('#tool [data-role="error"]');
      el.hidden = false;
      return getComputedStyle(el).color;
    });
  }
  expect(new Set(Object.values(colours)).size).toBe(3);
});

for (const id of builtIds) {
  for (const row of cases[id]) {
    test(`${id}: ${row.name}`, async ({ page }) => {
      const errors = [];
      page.on('pageerror', (e) => errors.push(String(e)));
      await page.goto('/host.html');
      await page.waitForSelector('html[data-host-ready]');
      const def = await page.evaluate((pid) => globalThis.__testHost.install(pid), id);
      expect(def.id).toBe(id);
      expect(def.name).toBeTruthy();
      const root = toolRoot(page);
      const frame = () => toolFrame(page);
      await expect(root.locator('.ql-tk-name')).toHaveText(def.name);

      // From here on the tool must not talk to anything: it works offline.
      const requests = [];
      // (The test page's own requests, when a row opens the tool again, and the frame's document are not the tool's.)
      page.on('request', (r) => {
        if (r.url().startsWith('blob:') || r.url().startsWith('data:')) return;
        if (r.frame() === page.mainFrame() || (r.isNavigationRequest() && r.url().endsWith('/tool-frame.html'))) return;
        requests.push(r.url());
      });

      // The test's own output folder: emptied by the runner, not left behind in the system's.
      const tmp = test.info().outputPath('files');
      fs.mkdirSync(tmp, { recursive: true });
      for (const s of row.steps || []) {
        // Steps that carry a function come first: their `check` is not the check-box step.
        if ('download' in s) {
          const [dl] = await Promise.all([page.waitForEvent('download'), root.locator(target(s.download)).first().click()]);
          const file = path.join(tmp, dl.suggestedFilename());
          await dl.saveAs(file);
          await s.check(file, dl.suggestedFilename(), expect);
        } else if ('run' in s) await s.run({ page, frame, root, tmp, expect });
        else if ('fill' in s) await root.locator(target(s.fill)).fill(s.value);
        else if ('click' in s) await root.locator(target(s.click)).click();
        else if ('select' in s) await root.locator(target(s.select)).selectOption(s.value);
        else if ('check' in s) await root.locator(target(s.check)).check();
        else if ('uncheck' in s) await root.locator(target(s.uncheck)).uncheck();
        else if ('upload' in s) await root.locator(target(s.upload)).setInputFiles(await s.file(tmp));
        else if ('waitFor' in s) await root.locator(target(s.waitFor)).first().waitFor();
        else throw new Error(`unknown step ${JSON.stringify(s)}`);
      }
      for (const c of row.expect || []) {
        if ('error' in c) {
          // A tool may have one error line per section: the visible one is meant.
          await expect(root.locator('[data-role="error"]:visible').first()).toContainText(c.error);
          continue;
        }
        if (c.noError) {
          await expect(root.locator('[data-role="error"]:visible')).toHaveCount(0);
          continue;
        }
        const loc = root.locator(target(c.role)).first();
        // Results may arrive asynchronously (WebCrypto, file reading): poll until they match.
        if ('equals' in c) await expect.poll(() => readTarget(loc)).toBe(c.equals);
        if ('contains' in c) for (const part of [c.contains].flat()) await expect.poll(() => readTarget(loc)).toContain(part);
        if ('notContains' in c) await expect.poll(() => readTarget(loc)).not.toContain(c.notContains);
        if ('matches' in c) await expect.poll(() => readTarget(loc)).toMatch(c.matches);
      }
      expect(requests).toEqual([]);
      expect(errors).toEqual([]);
      expect(await toolErrors(page)).toEqual([]);
    });
  }
}
