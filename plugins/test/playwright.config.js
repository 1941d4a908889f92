// Browser tests of the built plugin packages on Debian's Chromium (no browser download).
import { defineConfig } from '@playwright/test';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');

const port = Number(process.env.QUILLET_PLUGINS_PORT || process.env.QUILLET_UI_PORT || 4611);
export default defineConfig({
  testDir: '.',
  testMatch: '*.spec.js',
  timeout: 60_000,
  workers: 1,
  retries: process.env.CI ? 1 : 0,
  outputDir: path.join(path.resolve(repo, process.env.QUILLET_BUILD || 'build'), 'test-results-plugins'),
  use: {
    baseURL: `http://127.0.0.1:${port}/`,
    launchOptions: {
      executablePath: '/usr/bin/chromium',
      args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
        '--disable-background-networking', '--disable-component-update', '--disable-sync'],
    },
  },
  webServer: {
    command: `node ${new URL('./serve.mjs', import.meta.url).pathname}`,
    url: `http://127.0.0.1:${port}/host.html`,
    reuseExistingServer: false,
    env: { QUILLET_PLUGINS_PORT: String(port) },
  },
});
