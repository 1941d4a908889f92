// The settings every Playwright suite here shares: Debian's Chromium (no browser download), one
// retry on CI (a test that passes only on its second run is reported as flaky, not hidden), and a
// page server the run starts on its own loopback port.
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { execFileSync } from 'node:child_process';
import { defineConfig } from '@playwright/test';

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');

// A free loopback port for the page server unless the environment names one. It goes into the
// environment, so the workers (which load the config again) and the page server agree on it, and
// runs side by side on one machine never share a port.
export function pagePort(envName) {
  if (!process.env[envName]) {
    process.env[envName] = execFileSync(process.execPath, ['-e',
      "const s = require('net').createServer().listen(0, '127.0.0.1', () => { process.stdout.write(String(s.address().port)); s.close(); })"],
    { encoding: 'utf8' }).trim();
  }
  return Number(process.env[envName]);
}

// `testDir` is read from the calling config's folder; `results` names the folder under the build
// folder for traces and screenshots; `server` is the page server's script, `ready` the page that
// answers once it is up.
export function chromiumConfig({ testDir, workers, results, port, server, ready, env }) {
  return defineConfig({
    testDir,
    testMatch: '*.spec.js',
    timeout: 60_000,
    workers,
    retries: process.env.CI ? 1 : 0,
    outputDir: path.join(path.resolve(repo, process.env.QUILLET_BUILD || 'build'), results),
    use: {
      baseURL: `http://127.0.0.1:${port}/`,
      launchOptions: {
        executablePath: '/usr/bin/chromium',
        args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
          '--disable-background-networking', '--disable-component-update', '--disable-sync'],
      },
    },
    webServer: {
      command: `node ${server}`,
      url: `http://127.0.0.1:${port}/${ready}`,
      reuseExistingServer: false,
      ...(env ? { env } : {}),
    },
  });
}
