// `test` and `expect` for the Playwright suites: every browser context starts on the test clock
// (test-clock.js) before any page loads, so what a page shows never depends on the day the suite
// runs. A test that needs exact control pauses or sets that clock itself (page.clock); a test that
// makes its own context calls onTestClock on it.
import { test as base, expect } from '@playwright/test';
import { testNow } from './test-clock.js';

export async function onTestClock(context) {
  await context.clock.install({ time: testNow() });
  return context;
}

export const test = base.extend({
  context: async ({ context }, use) => {
    await use(await onTestClock(context));
  },
});

export { expect };
