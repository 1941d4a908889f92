// Browser tests of the built plugin packages.
import { chromiumConfig } from '../../tests/support/playwright-chromium.js';

const port = Number(process.env.QUILLET_PLUGINS_PORT || process.env.QUILLET_UI_PORT || 4611);
export default chromiumConfig({
  testDir: '.',
  workers: 1,
  results: 'test-results-plugins',
  port,
  server: new URL('./serve.mjs', import.meta.url).pathname,
  ready: 'host.html',
  env: { QUILLET_PLUGINS_PORT: String(port) },
});
