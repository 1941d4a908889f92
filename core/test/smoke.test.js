import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const require = createRequire(import.meta.url);

test('the built core loads from Node as a CommonJS module', () => {
  const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
  const core = require(path.join(path.resolve(repo, process.env.QUILLET_BUILD || 'build'), 'assets/quillet-core.js'));
  assert.equal(core.VERSION, '2.5.27');
});
