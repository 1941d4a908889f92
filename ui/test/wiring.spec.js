// Wiring of the page: modules import each other (the build refuses a misspelt name), but
// clicks are routed through data-*action names and features not built yet are looked up by
// name; a misspelt or missing name there fails silently, so every such link is checked here
// against the booted page.
import { test, expect } from '../../tests/support/page-test.js';
import { openWorkspace, makeItem, DEMO_ITEMS } from './list-helpers.js';
import {
  globalCallSites, notBuiltCallSites, notBuiltNames, literalActionSites, importGraph, wiringSummary, pageLinks,
  ACTION_SELECTOR, ACTION_ATTRS,
} from './wiring-helpers.js';

// Global names of features that are not built yet, as the page's one look-up module lists them.
const NOT_BUILT_NAMES = new Set(notBuiltNames());

// Real faults found by this test, left for their owners: remove an entry once its call site
// names the function that exists (the test reports entries that no longer fail).
const KNOWN_BROKEN = [];

const fmt = (s) => `${s.name} (${s.where})`;

// A fixture that makes the optional parts of the detail pane and the audit show up: history,
// one-time code, tags, custom fields, a reused weak password and an item in the trash.
const ITEMS = [
  ...DEMO_ITEMS,
  makeItem({ id: 'w-rich', title: 'Rich login', vault: 'work', tags: ['ops', 'mail'],
    fields: { username: 'a@example.com', password: '123456', url: 'https://example.com', totp: 'JBSWY3DPEHPK3PXP' },
    customFields: [{ label: 'PIN', value: '4321', isSecret: true }, { label: 'Note', value: 'x' }],
    passwordHistory: [{ password: 'old-one', changedAt: '2025-01-01 10:00' }] }),
  makeItem({ id: 'w-reuse', title: 'Reused', fields: { username: 'b', password: '123456', url: 'https://b.example' } }),
  makeItem({ id: 'w-trash', title: 'Binned', isDeleted: true, fields: { username: 'c', password: 'p' } }),
];

test.describe('page wiring', () => {
  test('every data-*action in the opened views and dialogs names a registered handler', async ({ page }) => {
    // It opens every view and dialog and clicks the audit's actions, some of which save (a key
    // derivation each) on a shared machine.
    test.setTimeout(240_000);
    const errors = await openWorkspace(page, ITEMS);
    await page.waitForFunction(() => window.__quilletBootDone === true);
    page.on('dialog', (d) => d.dismiss().catch(() => {}));
    const seen = new Map();
    const collect = async (where) => {
      const found = await page.evaluate(({ sel, attrs }) => {
        const out = [];
        for (const el of document.querySelectorAll(sel)) {
          for (const a of attrs) if (el.hasAttribute(a)) out.push({ attr: a, name: el.getAttribute(a), html: el.outerHTML.slice(0, 140) });
        }
        return out;
      }, { sel: ACTION_SELECTOR, attrs: ACTION_ATTRS });
      for (const f of found) {
        const key = `${f.attr}=${f.name}`;
        if (!seen.has(key)) seen.set(key, { ...f, where: `${where}: ${f.html}` });
      }
    };
    // Runs one page step (a function of the page), then records what is on screen.
    const step = async (where, fn, arg) => {
      await page.evaluate(fn, arg);
      await collect(where);
    };
    const clickAll = async (where, selector) => {
      const n = await page.locator(selector).count();
      for (let i = 0; i < n; i += 1) {
        await page.evaluate(({ s, k }) => document.querySelectorAll(s)[k]?.click(), { s: selector, k: i });
        await collect(`${where} #${i}`);
      }
    };

    await collect('boot');
    for (const view of ['all', 'favorites', 'audit', 'trash']) {
      await step(`view ${view}`, (v) => filterVaultView(v), view);
    }
    await clickAll('audit entries', '[data-action^="watchtower-"]');
    await step('all items', () => filterVaultView('all'));
    for (const it of ITEMS) await step(`item ${it.id}`, (id) => selectVaultItem(id), it.id);
    await step('trash item', () => { filterVaultView('trash'); selectVaultItem('w-trash'); });
    await step('back', () => { filterVaultView('all'); selectVaultItem('w-rich'); });
    await step('attachment', async () => {
      const att = await QuilletCore.makeAttachment('a.txt', 'text/plain', new Uint8Array([1, 2, 3]));
      vaultItems.find((i) => i.id === 'w-rich').attachments = [att];
      renderDetailPane();
    });
    await step('tag filter', () => filterByTag('ops'));
    await step('space dropdown', () => toggleVaultDropdown(true));
    await step('dropdown closed', () => toggleVaultDropdown(false));

    // Context menu on a row, the space popover and the shortcut guide from the detail pane.
    await page.locator('[data-context-action="openVaultItemContextMenu"]').first().click({ button: 'right' });
    await collect('row context menu');
    await step('space popover', () => openDetailCategoryPopover(new MouseEvent('click'), 'w-rich', document.querySelector('[data-action="openDetailSpaceSwitch"]') || document.body));
    await step('shortcut guide', () => toggleShortcutGuidePopover(new MouseEvent('click'), document.body));
    await step('relay copy', () => startRelayCopy('w-rich', new MouseEvent('click'), null));

    // Every header button, each dialog it opens, then the other dialogs.
    await clickAll('header', '#appHeader [data-action]:not([data-action^="handle"])');
    await step('identity centre', () => setAppMode('identities'));
    await step('identities harvested', () => manualHarvestDesktopIdentities());
    await step('identity search', () => {
      const input = document.querySelector('[data-input-action="identity-search"]');
      input.value = 'example';
      input.dispatchEvent(new Event('input', { bubbles: true }));
    });
    await clickAll('identity edit', '[data-action="identity-edit"]');
    await step('tools view', () => setAppMode('tools'));
    await step('vault view', () => setAppMode('vault', { skipGate: true }));
    await step('new item', () => openNewItemModal('login'));
    for (const t of ['server', 'credit-card', 'ssh-key']) await step(`new ${t}`, (x) => onNewItemTypeChange(x), t);
    await step('edit item', () => openEditItemModal('w-rich'));
    await step('generator', () => openGeneratorModal());
    await clickAll('generator modes', '[data-action="switchGenMode"]');
    await step('sync dialog', () => openSyncSettingsModal());
    await clickAll('sync modes', '[data-action="inspectSyncMode"]');
    await step('export', () => openVaultExportModal());
    await step('import', () => openImportModal());
    await page.setInputFiles('#importFileInput', { name: 'in.csv', mimeType: 'text/csv',
      buffer: Buffer.from('name,url,username,password\nA,https://a.example,u,p\nB,https://b.example,v,q\n') });
    await page.waitForSelector('[data-change-action="importRowToggle"]', { state: 'attached' });
    await collect('import review');
    await step('help', () => openHelpDocsModal());
    await clickAll('help tabs', '[data-action="switchHelpTab"]');
    await step('about box', () => openCompanyModal());
    await step('auto-lock settings', () => openAutoLockSettingsModal());
    await step('space dialog (new)', () => openVaultManageModal());
    await step('space dialog (edit)', () => openVaultManageModal('work'));
    await step('custom type', () => { openCustomTypeCreatePrompt(); });
    await step('quick search', () => toggleQuickAccess());
    await step('quick search hits', () => {
      const input = document.getElementById('quickSearchInput');
      input.value = 'a';
      input.dispatchEvent(new Event('input', { bubbles: true }));
    });

    const registered = new Set(await page.evaluate(() => registeredActionNames()));
    const missing = [...seen.values()].filter((s) => !registered.has(s.name) && !KNOWN_BROKEN.includes(s.name));
    expect(missing.map((s) => `${s.attr}="${s.name}" — ${s.where}`), 'routed names without a handler').toEqual([]);
    expect(seen.size).toBeGreaterThan(150);
    expect(errors).toEqual([]);
  });

  test('every literal data-*action in markup and modules names a registered handler', async ({ page }) => {
    await openWorkspace(page, []);
    const registered = new Set(await page.evaluate(() => registeredActionNames()));
    const sites = literalActionSites();
    expect(sites.length).toBeGreaterThan(100);
    const missing = sites.filter((s) => !registered.has(s.name) && !KNOWN_BROKEN.includes(s.name));
    expect(missing.map((s) => `${s.attr}="${s.name}" (${s.file}:${s.line})`)).toEqual([]);
  });

  test('only features not built yet are looked up by name, and none of them exists yet', async ({ page }) => {
    await openWorkspace(page, ITEMS);
    await page.waitForFunction(() => window.__quilletBootDone === true);
    // Everything that exists is imported; a by-name look-up anywhere else is a fault.
    expect(globalCallSites().map(fmt), 'global look-ups outside the not-built module').toEqual([]);
    const sites = notBuiltCallSites();
    expect(sites.length).toBeGreaterThan(0);
    const unknown = sites.filter((s) => !NOT_BUILT_NAMES.has(s.name));
    expect(unknown.map(fmt), 'look-ups of names the not-built module does not list').toEqual([]);
    // The list shrinks as features land: a listed name that the page now defines is stale.
    const defined = await page.evaluate((names) => names.filter((n) => typeof window[n] === 'function'), [...NOT_BUILT_NAMES]);
    expect(defined, 'entries to remove from the not-built list').toEqual([]);
    const unused = [...NOT_BUILT_NAMES].filter((n) => !sites.some((s) => s.name === n));
    expect(unused, 'not-built entries nothing calls').toEqual([]);
  });

  test('the page as shipped publishes only the names its surface lists, never the master password', async ({ page }) => {
    await page.goto('index.html?surface=public');
    await page.waitForFunction(() => window.__quilletBootDone === true);
    const { published, listed } = await page.evaluate(async () => {
      const native = (f) => Function.prototype.toString.call(f).includes('[native code]');
      const own = Object.getOwnPropertyNames(window).filter((n) => {
        const d = Object.getOwnPropertyDescriptor(window, n);
        if (d.get) return !native(d.get);
        const v = d.value;
        return !(typeof v === 'function' && native(v)) && !(v && typeof v === 'object' && /^\[object (?!Object\])/.test(Object.prototype.toString.call(v)));
      });
      return { published: own, listed: window.__quilletSurfaceForTests || null };
    });
    // What the page sets up itself: the vault core, the icons, the tool registry and the family UI.
    // `alert` is the in-page notice that tools' alerts land in; the rest are the engine's own.
    const SELF = ['Infinity', 'NaN', 'undefined', 'chrome', 'alert', 'QuilletCore', 'lucide', 'QuilletRegisterPlugin', '__QUILLET_PLUGINS_REG__', '__QUILLET_PLUGIN_CATS__',
      'QuilletFamilyUI', '__quilletBootDone', '__QUILLET_SHELL__', '__QUILLET_SETTINGS__'];
    const { PUBLIC_NAMES, PUBLIC_STATE } = await import('../src/app/surface.js');
    // The test clock every page test runs on (tests/support/page-test.js) replaces these with
    // its own; the shipped page has the engine's.
    const TEST_CLOCK = ['Date', 'Intl', 'performance', 'setTimeout', 'clearTimeout', 'setInterval', 'clearInterval',
      'requestAnimationFrame', 'cancelAnimationFrame', 'requestIdleCallback', 'cancelIdleCallback', '__pwClock'];
    const allowed = new Set([...Object.keys(PUBLIC_NAMES), ...Object.keys(PUBLIC_STATE), ...SELF, ...TEST_CLOCK]);
    expect(listed).toBeNull();
    expect(published.filter((n) => !allowed.has(n)), 'published but not listed').toEqual([]);
    expect(Object.keys(PUBLIC_NAMES).filter((n) => !published.includes(n)), 'listed but not published').toEqual([]);
    for (const secret of ['desktopMasterPass', 'desktopCloudSession', 'desktopLegacyPlain', 'desktopClientPrefs']) {
      expect(await page.evaluate((n) => n in window, secret), secret).toBe(false);
    }
    console.log(`public surface: ${published.length} names on the global scope (${Object.keys(PUBLIC_NAMES).length} listed functions and constants, ${Object.keys(PUBLIC_STATE).length} state fields)`);
  });

  test('the import scanner finds cycles and imports that point the wrong way', () => {
    const m = (file, ...imports) => ({ file: `ui/src/${file}`, text: imports.map((i) => `import { x } from '${i}';`).join('\n') });
    // [what the modules are, cycles of files, upward imports, cycles of features (if not the same)]
    const cases = [
      ['a chain downwards', [m('features/a/index.js', '../../vault/items.js'), m('vault/items.js', '../app/dom.js'), m('app/dom.js')], 0, 0],
      ['two features through each other', [m('features/a/index.js', '../b/index.js'), m('features/b/index.js', '../a/index.js')], 1, 0],
      ['a cycle of three in the vault', [m('vault/x.js', './y.js'), m('vault/y.js', './z.js'), m('vault/z.js', './x.js')], 1, 0, 0],
      ['a module importing itself', [m('app/dom.js', './dom.js')], 1, 0, 0],
      ['the app layer importing a feature', [m('app/util.js', '../features/a/index.js'), m('features/a/index.js')], 0, 1],
      ['the vault importing a feature (dynamic import)', [{ file: 'ui/src/vault/startup.js', text: "const l = await import('../features/lock/index.js');" }, m('features/lock/index.js')], 0, 1],
      ['the app layer importing the vault', [m('app/util.js', '../vault/items.js'), m('vault/items.js')], 0, 1],
      ['a feature importing the wiring', [m('features/a/index.js', '../../app/boot.js'), m('app/boot.js')], 0, 1],
      ['two features through other files', [m('features/a/index.js', '../b/index.js'), m('features/b/index.js'), m('features/b/x.js', '../a/index.js')], 0, 0, 1],
      ['a feature past another feature\'s index.js', [m('features/a/index.js', '../b/private.js'), m('features/b/private.js')], 0, 1],
      ['a commented-out import', [{ file: 'ui/src/app/util.js', text: "// import { x } from '../features/a/index.js';" }, m('features/a/index.js')], 0, 0],
      ['the wiring importing features', [m('app/main.js', '../features/a/index.js'), m('features/a/index.js')], 0, 0],
    ];
    for (const [name, modules, cycles, upward, featureCycles = cycles] of cases) {
      const s = wiringSummary(importGraph(modules));
      expect([s.cycles.length, s.upward.length, s.featureCycles.length], name).toEqual([cycles, upward, featureCycles]);
    }
  });

  test('the page\'s imports point downwards and form no cycle', () => {
    const s = wiringSummary();
    console.log(s.line);
    expect(s.upward.map((u) => `${u.from}:${u.line} ${u.to} (${u.why})`), 'imports that point upwards').toEqual([]);
    expect(s.cycles, 'import cycles').toEqual([]);
    expect(s.featureCycles, 'features that import each other').toEqual([]);
  });

  test('every link up the feature order is handed over once and used', () => {
    const { listed, provided, called } = pageLinks();
    expect(listed.length).toBeGreaterThan(10);
    const names = (list) => list.map((x) => x.name).sort();
    expect(names(provided), 'links handed over (each once)').toEqual([...listed].sort());
    expect([...new Set(names(called))], 'links called').toEqual([...listed].sort());
  });
});
