// Where the real app's page may connect. Its own fetch() reaches the app and the configured
// services only; a sync server whose address is typed in at run time is reached through that
// server's connection frame, which the host serves only for an origin it has admitted, and
// which reaches that origin and nothing else.
import test from 'node:test';
import assert from 'node:assert/strict';
import http from 'node:http';
import { launch } from './harness.js';
import { pageBooted } from '../support/app-gate.js';

// A loopback listener that counts the requests reaching it (and lets the page read its answer).
function listener() {
  return new Promise((resolve) => {
    const hits = [];
    const srv = http.createServer((req, res) => {
      hits.push(req.url);
      res.writeHead(200, { 'Access-Control-Allow-Origin': '*', 'Content-Type': 'text/plain' });
      res.end('ok');
    });
    srv.listen(0, '127.0.0.1', () => resolve({
      base: `http://127.0.0.1:${srv.address().port}`, hits, close: () => new Promise((r) => srv.close(r)),
    }));
  });
}

// Runs in the page: fetch() with the page's own rights → 'ok' or the error's name.
const pageFetch = `const done = arguments[1];
  fetch(arguments[0], { cache: 'no-store' }).then((r) => r.text(), (e) => 'refused ' + e.name).then(done);`;

// Runs in the page: opens connect.html for an origin (as given, not normalised) and, when the
// app served it, sends fetch() through that frame → 'ok', 'refused …', or 'no frame'.
const frameFetch = `const [origin, url, done] = arguments;
  const f = document.createElement('iframe');
  f.hidden = true;
  f.addEventListener('load', () => {
    let win = null;
    try { win = f.contentWindow.location.pathname === '/connect.html' ? f.contentWindow : null; } catch { /* not ours */ }
    if (!win) { f.remove(); done('no frame'); return; }
    win.fetch(url, { cache: 'no-store' }).then((r) => r.text(), (e) => 'refused ' + e.name).then(done);
  }, { once: true });
  f.src = location.origin + '/connect.html?origin=' + encodeURIComponent(origin);
  document.documentElement.appendChild(f);
  setTimeout(() => done('no frame'), 5000);`;

test('the page connects only to the configured services and to servers the host admitted', async (t) => {
  const configured = await listener();
  const typed = await listener();
  const elsewhere = await listener();
  t.after(() => Promise.all([configured, typed, elsewhere].map((l) => l.close())));
  const app = await launch({ env: { QUILLET_SERVER_BASE: `${configured.base}/` } });
  t.after(() => app.close());
  await pageBooted(app);

  await t.test("the page's own fetch(): the configured server yes, any other address no", async () => {
    assert.equal(await app.executeAsync(pageFetch, `${configured.base}/direct`), 'ok');
    assert.deepEqual(configured.hits, ['/direct']);
    for (const l of [typed, elsewhere]) {
      assert.match(await app.executeAsync(pageFetch, `${l.base}/steal?p=secret`), /^refused/);
    }
    assert.deepEqual([typed.hits, elsewhere.hits], [[], []]);
  });

  await t.test('no connection frame for an origin the host has not admitted', async () => {
    assert.equal(await app.executeAsync(frameFetch, typed.base, `${typed.base}/early`), 'no frame');
    assert.deepEqual(typed.hits, []);
  });

  await t.test('an admitted server: reached through its frame, and that frame reaches nothing else', async () => {
    const admitted = await app.invoke('allow_server_connection', { url: `${typed.base}/api/v1/vault/health` });
    assert.deepEqual(admitted, { ok: true, value: { origin: typed.base } });
    assert.equal(await app.executeAsync(frameFetch, typed.base, `${typed.base}/through-frame`), 'ok');
    assert.deepEqual(typed.hits, ['/through-frame']);
    assert.match(await app.executeAsync(frameFetch, typed.base, `${elsewhere.base}/steal`), /^refused/);
    // The same origin written another way is not the admitted text: no frame.
    assert.equal(await app.executeAsync(frameFetch, typed.base.replace('http:', 'HTTP:'), `${typed.base}/x`), 'no frame');
    // The page's own fetch() still cannot reach the admitted server directly.
    assert.match(await app.executeAsync(pageFetch, `${typed.base}/direct`), /^refused/);
    assert.deepEqual([typed.hits, elsewhere.hits], [['/through-frame'], []]);
  });
});
