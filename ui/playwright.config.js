// Page tests in browser-preview mode.
import { chromiumConfig, pagePort } from '../tests/support/playwright-chromium.js';

export default chromiumConfig({
  testDir: './test',
  workers: 2,
  results: 'test-results',
  port: pagePort('QUILLET_UI_PORT'),
  server: new URL('./test/serve.mjs', import.meta.url).pathname,
  ready: 'index.html',
});
