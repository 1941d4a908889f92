// Every client must read the same instant from a stored time: the table the vault core's own tests
// use, read in the real app's web view (WebKit) with the zone set to Shanghai, equals the
// instants written out in the table. The engine's own parser differs here (WebKit reads
// "2024.05.01" as no date at all, V8 as a local date).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { launch, waitFor, repoRoot } from './harness.js';

const H = 3600000;
const SHANGHAI = 8 * H;
const TEXTS = JSON.parse(fs.readFileSync(path.join(repoRoot, 'core/test/fixtures/time-texts.json'), 'utf8')).cases;
const want = (c) => (c.nan ? null : c.ms ?? (c.utc ? Date.UTC(...c.utc) : Date.UTC(...c.local) - SHANGHAI));

test('the web view reads every stored time form as the table says', { timeout: 240000 }, async () => {
  const app = await launch({ env: { TZ: 'Asia/Shanghai' } });
  try {
    await waitFor(() => app.execute('return window.__quilletBootDone === true && !!window.QuilletCore'), { message: 'boot' });
    const got = await app.execute(`return arguments[0].map((t) => {
      const v = QuilletCore.parseTimestamp(t);
      const page = parseLocalDateTime(t).getTime();
      return [Number.isNaN(v) ? null : v, Number.isNaN(page) ? null : page];
    });`, TEXTS.map((c) => c.text));
    const wrong = [];
    TEXTS.forEach((c, i) => {
      if (got[i][0] !== want(c)) wrong.push(`core ${JSON.stringify(c.text)} → ${got[i][0]}, want ${want(c)}`);
      // The page's display-time reader agrees with the core on everything the core reads.
      if (want(c) !== null && got[i][1] !== want(c)) wrong.push(`page ${JSON.stringify(c.text)} → ${got[i][1]}, want ${want(c)}`);
    });
    assert.deepEqual(wrong, []);
    assert.ok(TEXTS.some((c) => c.text.includes('.') && !c.nan), 'the table holds a dotted date');
  } finally {
    await app.close();
  }
});
