// Serves build/assets on 127.0.0.1 for page tests in browser-preview mode.
import http from 'node:http';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const root = path.join(path.resolve(repo, process.env.QUILLET_BUILD || 'build'), 'assets');
const types = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8', '.svg': 'image/svg+xml', '.png': 'image/png' };
const port = Number(process.env.QUILLET_UI_PORT || 4517);
http.createServer((req, res) => {
  const url = new URL(req.url, 'http://x');
  const name = url.pathname === '/' ? 'index.html' : decodeURIComponent(url.pathname.slice(1));
  const file = path.join(root, name);
  if (!file.startsWith(root + path.sep) || !fs.existsSync(file)) { res.writeHead(404); res.end(); return; }
  res.writeHead(200, { 'content-type': types[path.extname(file)] || 'application/octet-stream' });
  // The page tests drive the page through its whole surface (see ui/src/app/surface.js): the page
  // publishes it when its <html> is marked. ?surface=public serves the page as shipped.
  if (name === 'index.html' && url.searchParams.get('surface') !== 'public') {
    res.end(fs.readFileSync(file, 'utf8').replace(/<html\b/i, '<html data-quillet-test-surface'));
    return;
  }
  res.end(fs.readFileSync(file));
}).listen(port, '127.0.0.1');
