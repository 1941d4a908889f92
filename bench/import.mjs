// Import of a 10 000-row CSV (parse, plan against a 2 000-item vault, review table shown) in
// Chromium in browser-preview mode, against the core's bare CSV reader on the same text as the
// baseline, plus the longest main-thread task seen while importing (responsiveness).
import http from 'node:http';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from '@playwright/test';

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const assets = path.join(path.resolve(repo, process.env.QUILLET_BUILD || 'build'), 'assets');
const ROWS = 10000;
const EXISTING = 2000;
const ROUNDS = 3;
const TYPES = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.css': 'text/css', '.svg': 'image/svg+xml', '.png': 'image/png' };

const server = http.createServer((req, res) => {
  const name = new URL(req.url, 'http://x').pathname.slice(1) || 'index.html';
  const file = path.join(assets, name);
  if (!file.startsWith(assets + path.sep) || !fs.existsSync(file)) { res.writeHead(404); res.end(); return; }
  res.writeHead(200, { 'content-type': TYPES[path.extname(file)] || 'application/octet-stream' });
  // Marked for tests as the page-test server does (ui/src/app/surface.js): the page publishes
  // the functions and vault state this run drives it through.
  if (name === 'index.html') res.end(fs.readFileSync(file, 'utf8').replace(/<html\b/i, '<html data-quillet-test-surface'));
  else res.end(fs.readFileSync(file));
});
await new Promise((r) => server.listen(0, '127.0.0.1', r));
const url = `http://127.0.0.1:${server.address().port}/index.html`;
const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--no-sandbox', '--disable-gpu'] });

// Bitwarden's header; one row in ten repeats an account already in the vault.
const lines = ['folder,favorite,type,name,notes,fields,reprompt,login_uri,login_username,login_password,login_totp'];
for (let i = 0; i < ROWS; i++) {
  const dup = i % 10 === 0 && i / 10 < EXISTING;
  const n = dup ? i / 10 : EXISTING + i;
  lines.push(`Work,${i % 7 ? '' : 1},login,"Site ${n}, Inc.",${i % 5 ? '' : '"multi\nline"'},,0,https://s${n}.example.com/login,user${n}@example.com,Pw-${n}-x,${i % 3 ? '' : 'JBSWY3DPEHPK3PXP'}`);
}
const csv = `\ufeff${lines.join('\r\n')}`;

try {
  const page = await browser.newPage({ viewport: { width: 1400, height: 900 } });
  await page.goto(url);
  await page.waitForFunction(() => window.__quilletBootDone === true);
  const total = [];
  const base = [];
  const longest = [];
  for (let r = 0; r < ROUNDS; r++) {
    await page.evaluate((existing) => {
      window.vaultItems = Array.from({ length: existing }, (_, n) => ({
        id: `item-${n}`, type: 'login', title: `Site ${n}, Inc.`, vault: 'work', updatedAt: '2026-01-01 10:00',
        fields: { url: `https://s${n}.example.com/login`, username: `user${n}@example.com`, password: `Pw-${n}-x`, totp: '' }, notes: '',
      }));
      window.desktopVaultUnlocked = true;
      window.openImportModal();
    }, EXISTING);
    base.push(await page.evaluate((text) => {
      const t0 = performance.now();
      QuilletCore.parseCsv(text);
      return performance.now() - t0;
    }, csv));
    const res = await page.evaluate(async (text) => {
      const tasks = [];
      const obs = new PerformanceObserver((list) => { for (const e of list.getEntries()) tasks.push(e.duration); });
      obs.observe({ type: 'longtask' });
      const t0 = performance.now();
      await window.processImportText('bitwarden_export.csv', text);
      await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
      const ms = performance.now() - t0;
      await new Promise((r) => setTimeout(r, 100));
      obs.disconnect();
      const rows = document.querySelectorAll('#importReviewBody tr[data-import-row]').length;
      return { ms, rows, longest: Math.max(0, ...tasks), badge: document.getElementById('importReviewBadge').textContent };
    }, csv);
    if (!/^共解析 10000 条/.test(res.badge) || res.rows < 1) throw new Error(`review shows ${res.badge}, ${res.rows} rows`);
    total.push(res.ms);
    longest.push(res.longest);
    if (r === 0) console.log(`review badge: ${res.badge}`);
  }
  const min = (a) => Math.min(...a);
  console.log(`baseline: core CSV reader alone on ${ROWS} rows: ${min(base).toFixed(0)} ms`);
  console.log(`import ${ROWS} rows → review table shown (first rows drawn, the rest as the user scrolls): ${min(total).toFixed(0)} ms = ${(min(total) / min(base)).toFixed(1)}× the bare CSV reader`);
  console.log(`longest main-thread task while importing: ${min(longest).toFixed(0)} ms`);
} finally {
  await browser.close();
  server.close();
}
