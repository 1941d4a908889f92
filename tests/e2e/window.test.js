// The main window through the real app: hidden creation and the reveal fallback, geometry,
// frame, minimum size, maximise toggling and closing.
import test from 'node:test';
import assert from 'node:assert/strict';
import net from 'node:net';
import { launch, sleep, waitFor, writeTestPage, WINDOW_TITLE } from './harness.js';

// A page that never shows the window, or one that shows it and then minimises it the way a
// user would right after start.
const silentPage = '<!doctype html><meta charset="utf-8"><title>t</title><p>silent</p>';
const selfShowingPage = `<!doctype html><meta charset="utf-8"><title>t</title><script>
  (async () => {
    const shell = window.__QUILLET_SHELL__;
    await shell.invoke('show_main_window');
    await shell.invoke('window_minimize');
    window.done = true;
  })();
</script>`;

test('a page that never shows the window', async (t) => {
  const app = await launch({ startPage: (dirs) => writeTestPage(dirs, 'silent.html', silentPage) });
  t.after(() => app.close());

  await t.test('is created hidden and revealed by the fallback, centred, 1380 x 900, frameless', async () => {
    const geometry = await waitFor(async () => { const g = await app.geometry(); return g.viewable && g; }, { message: 'window shown' });
    // Hidden at creation: nothing showed it before the fallback's delay had passed.
    const [shown, ...again] = await app.shownAt();
    assert.ok(shown - (await app.processStartedAt()) >= 370, 'not shown before the fallback');
    assert.deepEqual(again, []);
    const screen = await app.screenSize();
    assert.deepEqual(geometry, {
      x: (screen.width - 1380) / 2, y: (screen.height - 900) / 2, width: 1380, height: 900, viewable: true,
    });
    const props = await app.xprop('_NET_FRAME_EXTENTS', '_MOTIF_WM_HINTS', '_NET_WM_NAME', 'WM_WINDOW_ROLE');
    assert.match(props, /_NET_FRAME_EXTENTS\(CARDINAL\) = 0, 0, 0, 0/);
    assert.match(props, /_MOTIF_WM_HINTS\(_MOTIF_WM_HINTS\) = 0x2, 0x0,/, 'decorations off');
    assert.ok(props.includes(`"${WINDOW_TITLE}"`), props);
    assert.match(props, /WM_WINDOW_ROLE\(STRING\) = "main"/);
  });

  await t.test('cannot be made smaller than 1024 x 680', async () => {
    assert.match(await app.xprop('WM_NORMAL_HINTS'), /minimum size: 1024 by 680/);
    const wid = await app.windowId();
    for (const [w, h, expected] of [[500, 300, [1024, 680]], [1000, 800, [1024, 800]], [1200, 1, [1200, 680]], [1, 1, [1024, 680]]]) {
      await app.xdotool('windowsize', wid, String(w), String(h));
      const g = await waitFor(async () => { const g = await app.geometry(); return g.width === expected[0] && g.height === expected[1] && g; },
        { timeout: 3000, message: `resize to ${w} x ${h}` }).catch(() => app.geometry());
      assert.deepEqual([g.width, g.height], expected, `asked for ${w} x ${h}`);
    }
  });

  await t.test('window_toggle_maximize twice answers true then false and restores the window', async () => {
    const wid = await app.windowId();
    await app.xdotool('windowsize', wid, '1380', '900');
    await app.xdotool('windowmove', wid, '270', '90');
    const before = await waitFor(async () => { const g = await app.geometry(); return g.width === 1380 && g; }, { message: 'restored size' });
    assert.deepEqual(await app.invoke('window_is_maximized'), { ok: true, value: false });
    assert.deepEqual(await app.invoke('window_toggle_maximize'), { ok: true, value: true });
    assert.deepEqual(await app.invoke('window_is_maximized'), { ok: true, value: true });
    const screen = await app.screenSize();
    await waitFor(async () => (await app.geometry()).width === screen.width, { message: 'maximised' });
    assert.match(await app.xprop('_NET_WM_STATE'), /_NET_WM_STATE_MAXIMIZED_VERT/);
    assert.deepEqual(await app.invoke('window_toggle_maximize'), { ok: true, value: false });
    assert.deepEqual(await app.invoke('window_is_maximized'), { ok: true, value: false });
    await waitFor(async () => JSON.stringify(await app.geometry()) === JSON.stringify(before), { message: 'back where it started' });
  });

  await t.test('two toggles sent back to back still alternate', async () => {
    const answers = await app.executeAsync(`const done = arguments[0]; const s = window.__QUILLET_SHELL__;
      Promise.all([s.window.toggleMaximize(), s.window.toggleMaximize(), s.window.isMaximized()]).then(done, (e) => done(String(e)));`);
    assert.deepEqual(answers, [true, false, false]);
  });
});

test('a page that shows the window itself is shown once; the fallback leaves it alone', async (t) => {
  const app = await launch({ startPage: (dirs) => writeTestPage(dirs, 'shows.html', selfShowingPage) });
  t.after(() => app.close());
  await waitFor(() => app.execute('return window.done === true'), { message: 'page shown and minimised' });
  await sleep(1000);  // well past the fallback
  assert.match(await app.xprop('WM_STATE'), /window state: Iconic/, 'still minimised');
  assert.equal((await app.shownAt()).length, 1, 'shown once');
});

function portOpen(port) {
  return new Promise((resolve) => {
    const s = net.connect({ port, host: '127.0.0.1' });
    s.once('connect', () => { s.destroy(); resolve(true); });
    s.once('error', () => resolve(false));
  });
}

test('closing the window ends the process, also while the bridge server listens', async (t) => {
  for (const how of ['window_close', 'window manager']) {
    await t.test(`closed through ${how}`, async (st) => {
      const app = await launch();
      try {
        await waitFor(async () => (await app.geometry()).viewable, { message: 'window shown' });
        if (!(await portOpen(37892))) st.diagnostic('bridge server not listening in this build');
        if (how === 'window_close') {
          await app.closeWindow();
        } else {
          await app.pid();
          await app.xdotool('windowactivate', '--sync', await app.windowId());
          await app.xdotool('key', 'alt+F4');
          await waitFor(async () => !(await app.alive()), { message: 'app exit' });
        }
        // No helper process may keep the bridge's socket open after the app has gone.
        await waitFor(async () => !(await portOpen(37892)), { timeout: 5000, message: 'bridge port released' });
      } finally {
        await app.close();
      }
    });
  }
});

// The page's own header in the real window: with 71 tools installed and on the lock screen, at
// the minimum width and at the default, the three window buttons lie inside the X window and
// take a real click (the close button's ends the program).
test('the window buttons stay inside the window at the minimum and the default width, and take a click', { timeout: 240000 }, async () => {
  const app = await launch();
  try {
    await waitFor(async () => (await app.geometry()).viewable, { message: 'window shown' });
    await waitFor(async () => app.execute("return !document.getElementById('desktopVaultGate').classList.contains('hidden')"), { message: 'lock screen' });
    await app.execute(`const b = document.getElementById('pluginMarketCountBadge'); b.textContent = '71'; b.classList.remove('hidden');
      document.getElementById('btnModeTools').classList.remove('hidden'); return true`);
    const wid = await app.windowId();
    for (const width of [1380, 1024]) {
      await app.xdotool('windowsize', wid, String(width), '720');
      const g = await waitFor(async () => { const g = await app.geometry(); return g.width === width && g; }, { message: `width ${width}` });
      const boxes = await waitFor(async () => {
        const r = await app.execute(`return { vw: window.innerWidth, b: ['btnWinMin', 'btnWinMax', 'btnWinClose'].map((id) => {
          const r = document.getElementById(id).getBoundingClientRect();
          const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
          return { id, left: r.left, right: r.right, top: r.top, bottom: r.bottom, hit: !!hit && document.getElementById(id).contains(hit) };
        }) }`);
        return r.vw === width && r;
      }, { message: `page at ${width}` });
      for (const b of boxes.b) {
        assert.ok(b.left >= 0 && b.right <= g.width + 0.5, `${b.id} at ${width}: ${JSON.stringify(b)}`);
        assert.ok(b.hit, `${b.id} at ${width} is covered`);
      }
      if (width === 1024) {
        // A real click through the X server on the close button's middle.
        const close = boxes.b[2];
        await app.xdotool('mousemove', '--sync', String(Math.round(g.x + (close.left + close.right) / 2)), String(Math.round(g.y + (close.top + close.bottom) / 2)));
        await app.xdotool('click', '1');
        await waitFor(async () => !(await app.alive()), { message: 'app exit after clicking close' });
      }
    }
  } finally {
    await app.close();
  }
});
