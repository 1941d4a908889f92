// Page tests in browser-preview mode.
import { execFileSync } from 'node:child_process';
import { chromiumConfig } from '../tests/support/playwright-chromium.js';

// A free loopback port unless one is given. It goes into the environment, so the workers and the
// page server started for them agree on it.
if (!process.env.QUILLET_UI_PORT) {
  process.env.QUILLET_UI_PORT = execFileSync(process.execPath, ['-e',
    "const s = require('net').createServer().listen(0, '127.0.0.1', () => { process.stdout.write(String(s.address().port)); s.close(); })"],
  { encoding: 'utf8' }).trim();
}
export default chromiumConfig({
  testDir: './test',
  workers: 2,
  results: 'test-results',
  port: Number(process.env.QUILLET_UI_PORT),
  server: new URL('./test/serve.mjs', import.meta.url).pathname,
  ready: 'index.html',
});
