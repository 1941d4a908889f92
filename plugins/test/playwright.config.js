// Browser tests of the built plugin packages.
import { chromiumConfig, pagePort } from '../../tests/support/playwright-chromium.js';

const port = pagePort('QUILLET_PLUGINS_PORT');
export default chromiumConfig({
  testDir: '.',
  workers: 1,
  results: 'test-results-plugins',
  port,
  server: new URL('./serve.mjs', import.meta.url).pathname,
  ready: 'host.html',
  env: { QUILLET_PLUGINS_PORT: String(port) },
});
