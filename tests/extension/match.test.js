// Which page may receive which hand-off: the rules that keep credentials on their own site.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  activeTabHandoff, allowedOrigins, fragmentValue, launchHandoffForTab, sameSite, stripFragmentValue, validHandoff,
} from '../../extension/src/match.js';

const NOW = 1_800_000_000_000;
const handoff = (over = {}) => ({
  id: 'ql_1_1799999990000_0a1b2c3d', url: 'https://shop.example.com/login', host: 'shop.example.com',
  username: 'alice', password: 'pw', totp: '', mode: 'launch', autoSubmit: true, expiresMs: NOW + 50_000, ...over,
});
// The credential token older app versions put into the fragment (base64url of a JSON object).
const oldToken = Buffer.from(JSON.stringify({ u: 'alice', p: 'pw', t: '', ts: NOW })).toString('base64url');

test('same site: scheme, port and host must agree; "www." is the same host', () => {
  const cases = [
    ['https://shop.example.com/login', 'https://shop.example.com/other?x=1#y', true],
    ['https://shop.example.com/login', 'https://SHOP.example.com:443/', true],
    ['https://example.com/', 'https://www.example.com/signin', true],
    ['https://www.example.com/', 'https://example.com/signin', true],
    ['http://127.0.0.1:8080/a', 'http://127.0.0.1:8080/b', true],
    ['https://shop.example.com/login', 'http://shop.example.com/login', false],   // downgrade
    ['http://shop.example.com/login', 'https://shop.example.com/login', false],
    ['https://127.0.0.1:8443/login', 'http://127.0.0.1:8443/login', false],        // same port, other scheme
    ['http://127.0.0.1:8080/a', 'http://127.0.0.1:8081/a', false],
    ['http://127.0.0.1:8080/a', 'http://127.0.0.2:8080/a', false],
    ['https://shop.example.com/', 'https://evil-shop.example.com/', false],
    ['https://example.com/', 'https://example.com.evil.net/', false],
    ['https://example.com/', 'https://wwwexample.com/', false],
    ['', 'https://example.com/', false],                                       // no address: never
    ['not an address', 'https://example.com/', false],
    ['ftp://example.com/', 'ftp://example.com/', false],
    ['https://example.com/', 'chrome://settings/', false],
  ];
  for (const [a, b, want] of cases) assert.equal(sameSite(a, b), want, `${a} vs ${b}`);
});

test('allowed origins are the serialised origins of the same site', () => {
  assert.deepEqual(allowedOrigins('https://example.com/login'), ['https://example.com', 'https://www.example.com']);
  assert.deepEqual(allowedOrigins('https://www.example.com:8443/x'), ['https://example.com:8443', 'https://www.example.com:8443']);
  assert.deepEqual(allowedOrigins('http://127.0.0.1:9000/'), ['http://127.0.0.1:9000']);
  assert.deepEqual(allowedOrigins('http://localhost/'), ['http://localhost']);
  assert.deepEqual(allowedOrigins(''), []);
  for (const u of ['https://example.com/login', 'http://127.0.0.1:9000/']) {
    for (const o of allowedOrigins(u)) assert.ok(sameSite(u, `${o}/any`), o);
  }
});

test('fragment parameter: read among others, removed leaving the page\'s own fragment', () => {
  assert.equal(fragmentValue('https://a.test/#ql_autofill=ql_abc'), 'ql_abc');
  assert.equal(fragmentValue('https://a.test/#/route&ql_autofill=ql_abc'), 'ql_abc');
  assert.equal(fragmentValue('https://a.test/?ql_autofill=ql_abc'), null);  // only the fragment counts
  assert.equal(fragmentValue('https://a.test/#xql_autofill=ql_abc'), null);
  assert.equal(fragmentValue('https://a.test/'), null);
  assert.equal(stripFragmentValue('https://a.test/p?q=1#ql_autofill=ql_abc'), 'https://a.test/p?q=1');
  assert.equal(stripFragmentValue('https://a.test/#/route&ql_autofill=ql_abc'), 'https://a.test/#/route');
  assert.equal(stripFragmentValue('https://a.test/#a=1&ql_autofill=x&b=2'), 'https://a.test/#a=1&b=2');
  assert.equal(stripFragmentValue('https://a.test/p'), 'https://a.test/p');
});

test('a launch hand-off goes to the tab that carries its reference, on its own site only', () => {
  const a = handoff();
  const b = handoff({ id: 'ql_2_1799999991000_00000001', url: 'https://shop.example.com/login#ql_autofill=ql_0123456789abcdef0123456789abcdef' });
  const other = handoff({ id: 'ql_3_1799999992000_00000002', url: 'https://mail.example.org/', host: 'mail.example.org' });
  const list = [a, b, other];
  // By the bridge's id, or by the reference the app put into the hand-off's address.
  assert.equal(launchHandoffForTab(list, `https://shop.example.com/login#ql_autofill=${a.id}`, NOW), a);
  assert.equal(launchHandoffForTab(list, 'https://shop.example.com/login#ql_autofill=ql_0123456789abcdef0123456789abcdef', NOW), b);
  // The right reference on the wrong site, scheme or port gets nothing.
  for (const u of [`http://shop.example.com/login#ql_autofill=${a.id}`, `https://shop.example.com:444/#ql_autofill=${a.id}`,
    `https://mail.example.org/#ql_autofill=${a.id}`]) assert.equal(launchHandoffForTab(list, u, NOW), null, u);
  // An unknown reference, no fragment, or an expired hand-off: nothing.
  assert.equal(launchHandoffForTab(list, 'https://shop.example.com/#ql_autofill=ql_9_9_ffffffff', NOW), null);
  assert.equal(launchHandoffForTab(list, 'https://shop.example.com/login', NOW), null);
  assert.equal(launchHandoffForTab(list, `https://shop.example.com/#ql_autofill=${a.id}`, a.expiresMs), null);
  // A fill of the current tab is never taken by a launch.
  assert.equal(launchHandoffForTab([handoff({ mode: 'fill_active_tab' })], `https://shop.example.com/#ql_autofill=${a.id}`, NOW), null);
});

test('the token fragment of older app versions picks the newest launch for that site, never its own contents', () => {
  const older = handoff({ username: 'first' });
  const newer = handoff({ id: 'ql_5_1799999995000_0000000a', username: 'second' });
  assert.equal(launchHandoffForTab([older, newer], `https://shop.example.com/login#ql_autofill=${oldToken}`, NOW), newer);
  assert.equal(launchHandoffForTab([], `https://shop.example.com/login#ql_autofill=${oldToken}`, NOW), null);
  assert.equal(launchHandoffForTab([older], `https://attacker.test/#ql_autofill=${oldToken}`, NOW), null);
});

test('fill of the current tab: only a tab of the hand-off\'s site, only the newest', () => {
  const first = handoff({ mode: 'fill_active_tab' });
  const second = handoff({ id: 'ql_7_1799999997000_0000000b', mode: 'fill_active_tab' });
  assert.equal(activeTabHandoff([first, second], 'https://shop.example.com/account', NOW), second);
  assert.equal(activeTabHandoff([first], 'http://shop.example.com/account', NOW), null);
  assert.equal(activeTabHandoff([handoff({ mode: 'fill_active_tab', url: '' })], 'https://shop.example.com/', NOW), null);
  assert.equal(activeTabHandoff([handoff()], 'https://shop.example.com/', NOW), null);
});

test('hand-offs of an unexpected shape are ignored', () => {
  assert.ok(validHandoff(handoff()));
  for (const bad of [null, 'x', handoff({ id: 'x y' }), handoff({ id: 7 }), handoff({ url: null }), handoff({ password: 1 }),
    handoff({ mode: 'other' }), handoff({ expiresMs: 'soon' }), handoff({ totp: 123456 })]) assert.equal(validHandoff(bad), false);
});
