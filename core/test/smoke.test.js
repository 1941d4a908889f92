import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';

const require = createRequire(import.meta.url);

test('the built core loads from Node as a CommonJS module', () => {
  const core = require('../../build/assets/quillet-core.js');
  assert.equal(core.VERSION, '2.5.27');
});
