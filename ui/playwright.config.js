// Page tests in browser-preview mode on Debian's Chromium (no browser download).
import { defineConfig } from '@playwright/test';
import { execFileSync } from 'node:child_process';

// A free loopback port unless one is given. It goes into the environment, so the workers and the
// page server started for them agree on it.
if (!process.env.QUILLET_UI_PORT) {
  process.env.QUILLET_UI_PORT = execFileSync(process.execPath, ['-e',
    "const s = require('net').createServer().listen(0, '127.0.0.1', () => { process.stdout.write(String(s.address().port)); s.close(); })"],
  { encoding: 'utf8' }).trim();
}
const port = Number(process.env.QUILLET_UI_PORT);
export default defineConfig({
  testDir: './test',
  testMatch: '*.spec.js',
  timeout: 60_000,
  workers: 2,
  // One retry on CI: a test that passes only on its second run is reported as flaky, not hidden.
  retries: process.env.CI ? 1 : 0,
  outputDir: `${process.env.QUILLET_BUILD || 'build'}/test-results`,
  use: {
    baseURL: `http://127.0.0.1:${port}/`,
    launchOptions: {
      executablePath: '/usr/bin/chromium',
      args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
        '--disable-background-networking', '--disable-component-update', '--disable-sync'],
    },
  },
  webServer: {
    command: `node ${new URL('./test/serve.mjs', import.meta.url).pathname}`,
    url: `http://127.0.0.1:${port}/index.html`,
    reuseExistingServer: false,
  },
});
