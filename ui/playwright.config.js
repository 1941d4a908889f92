// Page tests in browser-preview mode on Debian's Chromium (no browser download).
import { defineConfig } from '@playwright/test';

const port = Number(process.env.QUILLET_UI_PORT || 4517);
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
