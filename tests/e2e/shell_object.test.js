// window.__QUILLET_SHELL__ beyond invoke: dragging the frameless window from the page, the
// clipboard, the background colour, and a waiting command (the folder picker) holding the queue.
import test from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { launch, run, sleep, waitFor, writeTestPage } from './harness.js';

const page = `<!doctype html><meta charset="utf-8"><title>shell</title>
<div id="header" style="position:fixed;top:0;left:0;right:0;height:60px;background:#ddd"></div>
<script>
  document.getElementById('header').addEventListener('mousedown', () => window.__QUILLET_SHELL__.window.startDragging());
  window.__QUILLET_SHELL__.invoke('show_main_window');
</script>`;

test('the shell object on a plain page', async (t) => {
  const app = await launch({ startPage: (dirs) => writeTestPage(dirs, 'shell.html', page) });
  t.after(() => app.close());
  const start = await waitFor(async () => { const g = await app.geometry(); return g.viewable && g; }, { message: 'window shown' });

  await t.test('startDragging moves the window with the pointer held on the header', async () => {
    const x = start.x + 300, y = start.y + 30;
    await app.xdotool('mousemove', String(x), String(y));
    await app.xdotool('mousedown', '1');
    await sleep(300);  // let the page ask for the drag while the button is down
    for (let i = 1; i <= 10; i++) {
      await app.xdotool('mousemove', String(x + 15 * i), String(y + 12 * i));
      await sleep(30);
    }
    await app.xdotool('mouseup', '1');
    const moved = await waitFor(async () => { const g = await app.geometry(); return g.x === start.x + 150 && g; },
      { timeout: 5000, message: 'window moved' }).catch(() => app.geometry());
    assert.deepEqual([moved.x, moved.y], [start.x + 150, start.y + 120]);
    // A later click without a held button moves nothing.
    await app.executeAsync('window.__QUILLET_SHELL__.window.startDragging().then(arguments[0])');
    await app.xdotool('mousemove', String(x + 400), String(y + 300));
    await sleep(300);
    const after = await app.geometry();
    assert.deepEqual([after.x, after.y], [moved.x, moved.y]);
  });

  await t.test('clipboard.writeText puts the text on the X clipboard', async () => {
    const text = '密码 Pa$$w0rd ✓';
    assert.equal(await app.executeAsync(
      'window.__QUILLET_SHELL__.clipboard.writeText(arguments[0]).then(() => arguments[1](true), (e) => arguments[1](String(e)))', text), true);
    const r = await run('xclip', ['-selection', 'clipboard', '-o'], { env: app.env });
    assert.equal(r.stdout, text);
  });

  await t.test('long texts cross the bridge whole, both ways', async () => {
    // Long arguments and results travel as strings of their own; a NUL character sends the
    // result back the escaped way instead. Either way the bytes on disk and back are the same.
    const tail = ['"\\é😀\u2028</script>', '\u0000"\\é😀'];
    for (const [i, end] of tail.entries()) {
      const dir = path.join(app.dirs.root, `long${i}`) + '/';
      const text = `{"ciphertext":"${'A'.repeat(50000)}","note":${JSON.stringify(end)}}${end}`;
      const back = await app.executeAsync(`const done = arguments[2]; const s = window.__QUILLET_SHELL__;
        s.invoke('save_local_vault_json', { dataJson: arguments[0], customPath: arguments[1] })
          .then(() => s.invoke('load_local_vault_json', { customPath: arguments[1] }))
          .then(done, (e) => done({ error: String(e) }));`, text, dir);
      assert.equal(back, text, end);
      assert.equal(fs.readFileSync(path.join(dir, 'vault_items.json'), 'utf8'), text);
    }
  });

  await t.test('setBackgroundColor takes colours and refuses anything else', async () => {
    const call = (c) => app.executeAsync(`window.__QUILLET_SHELL__.window.setBackgroundColor(arguments[0])
      .then(() => arguments[1]('ok'), (e) => arguments[1](String(e)))`, c);
    assert.equal(await call('#0f172a'), 'ok');
    assert.equal(await call('#F1F5F9'), 'ok');
    assert.notEqual(await call('url(javascript:1)'), 'ok');
  });

  await t.test('host events reach listen() handlers until unlisten', async () => {
    const set = await app.invoke('set_quick_search_shortcut', { accelerator: 'Ctrl+Alt+Q' });
    assert.deepEqual(set, { ok: true, value: 'Ctrl+Alt+Q' });
    await app.execute(`window.got = []; const s = window.__QUILLET_SHELL__;
      window.stopA = s.listen('ql-quick-search', (e) => got.push(['a', e.event, e.payload]));
      s.listen('ql-quick-search', (e) => got.push(['b', e.event, e.payload]));
      s.listen('other-event', () => got.push(['other'])); return true;`);
    await app.xdotool('key', 'ctrl+alt+q');
    await waitFor(async () => (await app.execute('return got.length')) >= 2, { message: 'event delivered' });
    await app.execute('window.stopA(); return true');
    await app.xdotool('key', 'ctrl+alt+q');
    await waitFor(async () => (await app.execute('return got.length')) >= 3, { message: 'second event' });
    assert.deepEqual(await app.execute('return got'), [
      ['a', 'ql-quick-search', null], ['b', 'ql-quick-search', null], ['b', 'ql-quick-search', null]]);
    await app.invoke('set_quick_search_shortcut', { accelerator: '' });
  });

  await t.test('a call sent while the folder picker waits is answered after it', async () => {
    const folder = path.join(app.dirs.root, 'sync');
    fs.mkdirSync(folder);
    for (const [key, expected] of [['Escape', null], ['Return', folder]]) {
      const answers = app.executeAsync(`const done = arguments[1]; const s = window.__QUILLET_SHELL__; const order = [];
        s.invoke('pick_sync_folder', { initialDir: arguments[0] }).then((v) => order.push(['picker', v]), (e) => order.push(['picker', 'error: ' + e]));
        s.invoke('window_is_maximized').then((v) => { order.push(['next', v]); done(order); });`, folder);
      const main = await app.windowId();
      const dialog = await waitFor(async () => {
        const r = await app.xdotool('search', '--onlyvisible', '--name', '.');
        return r.stdout.trim().split('\n').find((id) => id && id !== main);
      }, { message: 'folder dialog' }).catch(() => null);
      if (!dialog) assert.fail(`no dialog: ${JSON.stringify(await answers)}`);
      await sleep(500);  // the dialog takes keys once it has drawn
      await app.xdotool('windowactivate', '--sync', dialog);
      await app.xdotool('key', key);
      assert.deepEqual(await answers, [['picker', expected], ['next', false]], key);
    }
  });
});

// Frames inside the page: the message channel is reachable from every frame of the view, but
// only the top frame of the app may run commands through it.
const framesPage = `<!doctype html><meta charset="utf-8"><title>frames</title>
<script>
  window.frameAnswers = {};
  window.addEventListener('message', (e) => { if (e.data && e.data.frame) window.frameAnswers[e.data.frame] = e.data.answer; });
  const probe = (name) => '<script>' +
    'const report = (answer) => parent.postMessage({ frame: ' + JSON.stringify(name) + ', answer }, "*");' +
    'const h = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.quillet;' +
    'if (typeof window.__QUILLET_SHELL__ !== "undefined") report("shell object present");' +
    'else if (!h) report("no channel");' +
    'else h.postMessage(JSON.stringify({ op: "invoke", command: "get_local_storage_info", args: {} }))' +
    '  .then((raw) => report(raw), (e) => report("rejected " + e));' +
    '<' + '/script>';
  // Frame sources the window lets load: a data: document (an opaque origin) and a blob: one
  // (the page's own origin).
  const sources = {
    data: 'data:text/html;charset=utf-8,' + encodeURIComponent(probe('data')),
    blob: URL.createObjectURL(new Blob([probe('blob')], { type: 'text/html' })),
  };
  for (const src of Object.values(sources)) {
    const f = document.createElement('iframe');
    f.src = src;
    document.documentElement.appendChild(f);
  }
  window.__QUILLET_SHELL__.invoke('show_main_window');
</script>`;

test('subframes cannot run host commands', async () => {
  const app = await launch({ startPage: (dirs) => writeTestPage(dirs, 'frames.html', framesPage) });
  try {
    const answers = await waitFor(async () => {
      const a = await app.execute('return window.frameAnswers');
      return Object.keys(a).length === 2 && a;
    }, { message: 'both frames answered' });
    for (const [frame, answer] of Object.entries(answers)) {
      // Either the frame has no channel at all, or the host refuses what it sends.
      if (answer === 'no channel') continue;
      assert.deepEqual(JSON.parse(answer), { ok: false, error: '此页面无权调用桌面端命令' }, frame);
    }
    // The top frame keeps its commands.
    const info = await app.invoke('get_local_storage_info');
    assert.equal(info.ok, true);
  } finally {
    await app.close();
  }
});
