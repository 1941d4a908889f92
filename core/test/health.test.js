import { test } from 'node:test';
import assert from 'node:assert/strict';
import http from 'node:http';
import { createHash } from 'node:crypto';
import { usageScore, sortByUsage, bumpUsage, USAGE_HALF_LIFE_DAYS } from '../src/usage.js';
import { hostOf, twoFactorSiteFor, TWO_FACTOR_SITES } from '../src/sites.js';
import { parseLooseTime, passwordAgeDays, generateMasterPassphrase, randomIndex, MASTER_PASSPHRASE_CLASSES } from '../src/health.js';
import { parsePwnedRange, checkPwnedPasswords, pwnedRangeUrl } from '../src/breach.js';

const DAY = 86400000;
const NOW = Date.parse('2026-06-01T12:00:00.000Z');

test('usage score halves after a fortnight; ranking puts favourites first and is stable', () => {
  assert.equal(USAGE_HALF_LIFE_DAYS, 14);
  assert.equal(usageScore({ n: 10, t: NOW }, NOW), 10);
  assert.equal(usageScore({ n: 10, t: NOW - 14 * DAY }, NOW), 5);
  assert.equal(usageScore({ n: 9, t: NOW + DAY }, NOW), 9); // a future use is not negative time
  for (const e of [undefined, null, { n: 0, t: NOW }, { n: -3, t: NOW }]) assert.equal(usageScore(e, NOW), 0);

  const items = [{ id: 'a' }, { id: 'b' }, { id: 'fav', isFav: true }, { id: 'c' }, { id: 'fav2', isFavorite: true }];
  const usage = { a: { n: 1, t: NOW }, b: { n: 50, t: NOW }, c: { n: 1, t: NOW } };
  assert.deepEqual(sortByUsage(items, usage, NOW).map((i) => i.id), ['fav', 'fav2', 'b', 'a', 'c']);
  assert.deepEqual(items.map((i) => i.id), ['a', 'b', 'fav', 'c', 'fav2']); // input untouched
});

test('bumpUsage counts, caps at 100000 and evicts the oldest beyond the limit', () => {
  const usage = {};
  for (let i = 0; i < 3000; i++) usage['id' + i] = { n: 1, t: NOW - 1000 + (i === 1234 ? -5000 : i) };
  assert.equal(bumpUsage(usage, 'new', NOW), usage);
  assert.equal(Object.keys(usage).length, 3000);
  assert.equal('id1234' in usage, false);
  assert.deepEqual(usage.new, { n: 1, t: NOW });
  const capped = bumpUsage({ x: { n: 100000, t: 0 } }, 'x', NOW);
  assert.deepEqual(capped.x, { n: 100000, t: NOW });
  assert.deepEqual(bumpUsage({ a: { n: 1, t: 1 } }, '', NOW), { a: { n: 1, t: 1 } });
  const small = bumpUsage({ a: { n: 1, t: 1 }, b: { n: 1, t: 2 }, c: { n: 1, t: 3 } }, 'd', NOW, 2);
  assert.deepEqual(Object.keys(small).sort(), ['c', 'd']);
});

test('host names and the two-factor table', () => {
  const hosts = [
    [' WWW.Example.COM/login?x=1 ', 'example.com'],
    ['http://Sub.Example.com:8080/a', 'sub.example.com'],
    ['ssh://host.lan', 'host.lan'],
    ['not a url%%', 'not a url%%'],
    ['  ', ''],
    [null, ''],
  ];
  for (const [input, want] of hosts) assert.equal(hostOf(input), want, String(input));

  assert.equal(Object.keys(TWO_FACTOR_SITES).length, 94);
  assert.equal(new Set(Object.values(TWO_FACTOR_SITES)).size, 81);
  const sites = [
    ['https://mail.google.com', 'Google'],
    ['accounts.youtube.com', 'Google'],
    ['https://console.aws.amazon.com/iam', 'AWS'],
    ['www.amazon.com', 'Amazon'],
    ['hub.docker.com', 'Docker Hub'],
    ['https://cloud.tencent.com/login', '腾讯云'],
    ['github.com', 'GitHub'],
    ['localhost', ''],
    ['google', ''],
    ['example.com', ''],
    ['google.com.evil.example', ''],
  ];
  for (const [url, want] of sites) assert.equal(twoFactorSiteFor(url), want, url);
});

test('loose times and password age', () => {
  assert.equal(parseLooseTime('2024-3-5'), new Date(2024, 2, 5).getTime());
  assert.equal(parseLooseTime('2024/03/05 7:08'), new Date(2024, 2, 5, 7, 8).getTime());
  assert.equal(parseLooseTime('2024.03.05T07:08:09'), new Date(2024, 2, 5, 7, 8, 9).getTime());
  assert.equal(parseLooseTime('2024-03-05T07:08:09.000Z'), Date.UTC(2024, 2, 5, 7, 8, 9));
  assert.equal(parseLooseTime(12345), 12345);
  for (const v of [null, undefined, '', 'soon']) assert.ok(Number.isNaN(parseLooseTime(v)));

  const at = (days) => new Date(NOW - days * DAY).toISOString();
  const cases = [
    [{ passwordChangedAt: at(10.5), createdAt: at(500) }, 10],
    [{ passwordChangedAt: 'bad', passwordHistory: [{ changedAt: at(40) }, { time: at(20) }, { date: at(30) }, 'x'], createdAt: at(500) }, 20],
    [{ passwordHistory: [{ changedAt: '' }], createdAt: at(400) }, 400],
    [{ passwordChangedAt: at(-5) }, 0],
    [{ passwordHistory: [] }, null],
    [{}, null],
  ];
  for (const [item, want] of cases) assert.equal(passwordAgeDays(item, NOW), want, JSON.stringify(item));
});

test('master pass phrase: length bounds, four of each class, only the alphabet', () => {
  const lengths = [[undefined, 64], [15, 64], [16, 16], [40.9, 40], [200, 128], ['80', 64]];
  const alphabet = new Set(MASTER_PASSPHRASE_CLASSES.join(''));
  assert.equal(alphabet.size, 70);
  for (const [arg, want] of lengths) {
    for (let i = 0; i < 20; i++) {
      const p = generateMasterPassphrase(arg);
      assert.equal(p.length, want);
      for (const cls of MASTER_PASSPHRASE_CLASSES) assert.ok([...p].filter((c) => cls.includes(c)).length >= 4, p);
      assert.ok([...p].every((c) => alphabet.has(c)));
    }
  }
});

test('random indexes are drawn by rejection above the last full multiple', () => {
  const real = globalThis.crypto.getRandomValues.bind(globalThis.crypto);
  const batches = [[255, 250, 220, 210, 210, 255, 211, 230], [255, 209, 0, 0, 0, 0, 0, 0], [255, 1, 2, 3, 4, 5, 6, 7]];
  let calls = 0;
  globalThis.crypto.getRandomValues = (arr) => {
    arr.set(batches[calls++]);
    return arr;
  };
  try {
    assert.equal(randomIndex(70), 209 % 70); // 256 - 256 % 70 = 210: the whole first batch is refused
    assert.equal(calls, 2);
    assert.equal(randomIndex(8), 7); // 8 divides 256: nothing is refused
  } finally {
    globalThis.crypto.getRandomValues = real;
  }
});

const sha1 = (s) => createHash('sha1').update(s).digest('hex').toUpperCase();

// Two passwords sharing a SHA-1 prefix (found once by search, fixed here).
function samePrefixPair() {
  const seen = new Map();
  for (let i = 0; ; i++) {
    const p = 'pw' + i;
    const pre = sha1(p).slice(0, 5);
    if (seen.has(pre)) return [seen.get(pre), p];
    seen.set(pre, p);
  }
}

test('parsePwnedRange reads the matching suffix line only', () => {
  const text = 'AAAA0:3\r\n 0018a45c4d1def81644b54ab7f969b88d65 : 12 \nBBBB:x\n0018A45C4D1DEF81644B54AB7F969B88D66:0\n';
  assert.equal(parsePwnedRange(text, '0018A45C4D1DEF81644B54AB7F969B88D65'), 12);
  assert.equal(parsePwnedRange(text, 'BBBB'), 0);
  assert.equal(parsePwnedRange(text, 'NOPE'), 0);
  assert.equal(pwnedRangeUrl('ABCDE', 'https://h/range/'), 'https://h/range/ABCDE');
  assert.equal(pwnedRangeUrl('ABCDE', 'http://127.0.0.1:9'), 'http://127.0.0.1:9/range/ABCDE');
});

test('breach check with an injected range fetcher: grouping, failures, progress', async () => {
  const [p1, p2] = samePrefixPair();
  const asked = [];
  const progress = [];
  const res = await checkPwnedPasswords([p1, p2, p1, '', 'password', 'down', 7], {
    concurrency: 99,
    onProgress: (done, total) => {
      progress.push([done, total]);
      throw new Error('ignored');
    },
    fetchRange: async (prefix) => {
      asked.push(prefix);
      if (prefix === sha1('down').slice(0, 5)) throw new Error('HTTP 503');
      const lines = [`${sha1(p1).slice(5)}:7`, `${sha1('password').slice(5).toLowerCase()}:99`, `${sha1(p2).slice(5)}:0`, 'FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF:0'];
      return lines.join('\r\n');
    },
  });
  assert.equal(asked.length, 3); // one query per prefix
  assert.ok(asked.every((p) => /^[0-9A-F]{5}$/.test(p)));
  assert.deepEqual(res.counts, { [p1]: 7, [p2]: 0, password: 99 });
  assert.equal(res.checked, 3);
  assert.equal(res.failed, 1);
  assert.deepEqual(progress.map((p) => p[1]), [3, 3, 3]);
  assert.deepEqual(progress.map((p) => p[0]).sort(), [1, 2, 3]);
});

test('breach check against a local range service', async (t) => {
  const requests = [];
  const server = http.createServer((req, res) => {
    requests.push({ url: req.url, padding: req.headers['add-padding'] });
    const prefix = req.url.slice('/range/'.length);
    if (prefix === sha1('fails').slice(0, 5)) {
      res.writeHead(500);
      return res.end();
    }
    res.writeHead(200, { 'content-type': 'text/plain' });
    // A real answer, then the padding lines the service adds.
    const body = [`${sha1('hunter2').slice(5)}:17043`, '00000000000000000000000000000000000:0', '11111111111111111111111111111111111:0'];
    res.end(body.join('\r\n'));
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  t.after(() => server.close());
  const base = `http://127.0.0.1:${server.address().port}/range/`;
  const res = await checkPwnedPasswords(['hunter2', 'unique-one', 'fails'], { rangeBase: base, concurrency: 1 });
  assert.deepEqual(res.counts, { hunter2: 17043, 'unique-one': 0 });
  assert.deepEqual([res.checked, res.failed], [2, 1]);
  assert.equal(requests.length, 3);
  for (const r of requests) {
    assert.match(r.url, /^\/range\/[0-9A-F]{5}$/);
    assert.equal(r.padding, 'true');
  }
  // Nothing but prefixes leaves the device.
  assert.ok(requests.every((r) => !r.url.includes(sha1('hunter2').slice(5))));
});

test('breach check keeps at most `concurrency` queries in flight (1 to 8, default 4)', async () => {
  const passwords = Array.from({ length: 40 }, (_, i) => 'p' + i); // 40 distinct prefixes, all but surely
  for (const [concurrency, limit] of [[2, 2], [undefined, 4], [50, 8], [0, 1]]) {
    let inFlight = 0;
    let peak = 0;
    const res = await checkPwnedPasswords(passwords, {
      concurrency,
      fetchRange: async () => {
        peak = Math.max(peak, ++inFlight);
        await new Promise((r) => setImmediate(r));
        inFlight--;
        return '';
      },
    });
    assert.equal(peak, limit, String(concurrency));
    assert.equal(res.checked, 40);
  }
});

test('breach check without SHA-1 says so', async () => {
  const subtle = globalThis.crypto.subtle;
  subtle.digest = async () => {
    throw new Error('unsupported');
  };
  try {
    await assert.rejects(checkPwnedPasswords(['x'], { fetchRange: async () => '' }), { message: '当前环境不支持 SHA-1 计算' });
  } finally {
    delete subtle.digest;
  }
});
