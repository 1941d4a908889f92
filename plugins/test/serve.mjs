// Serves the built plugin centre under /centre/, the kit under /kit/ and the test host page on
// 127.0.0.1: a stand-in for the official plugin centre and for the page that installs from it.
import http from 'node:http';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { toolFrameDocument, toolFrameHeaderPolicy, TOOL_FRAME_FILE } from '../kit/sandbox-document.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const repo = path.resolve(here, '../..');
const roots = {
  centre: path.join(path.resolve(repo, process.env.QUILLET_BUILD || 'build'), 'plugin-centre'),
  kit: path.join(repo, 'plugins/kit'),
  host: path.join(here, 'host'),
};
const types = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8', '.css': 'text/css; charset=utf-8',
  '.json': 'application/json; charset=utf-8', '.txt': 'text/plain; charset=utf-8', '.sig': 'text/plain; charset=utf-8' };
const port = Number(process.env.QUILLET_PLUGINS_PORT || 4611);

http.createServer((req, res) => {
  const url = new URL(req.url, 'http://x');
  const parts = decodeURIComponent(url.pathname).split('/').filter(Boolean);
  // The tools' sandbox document, with the policy header the desktop host sends.
  if (parts.length === 1 && parts[0] === TOOL_FRAME_FILE) {
    res.writeHead(200, { 'content-type': 'text/html; charset=utf-8', 'cache-control': 'no-store', 'content-security-policy': toolFrameHeaderPolicy() });
    res.end(toolFrameDocument());
    return;
  }
  const [first, ...rest] = parts;
  const base = roots[first] ? roots[first] : roots.host;
  const rel = roots[first] ? rest.join('/') : parts.join('/');
  const file = path.join(base, rel);
  if (!file.startsWith(base + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) { res.writeHead(404); res.end(); return; }
  res.writeHead(200, { 'content-type': types[path.extname(file)] || 'application/octet-stream', 'cache-control': 'no-store' });
  res.end(fs.readFileSync(file));
}).listen(port, '127.0.0.1');
