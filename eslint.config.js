// Lint of the page, the vault core and the share page (./scripts/test ui runs it): names that
// are never used, names that are not defined anywhere, and import cycles. The page's layering
// itself (what may import what) is the wiring test's (ui/test/wiring.spec.js).
import globals from 'globals';
import importPlugin from 'eslint-plugin-import';

export default [
  {
    files: ['ui/src/**/*.js', 'core/src/**/*.js', 'server/public/**/*.js'],
    plugins: { import: importPlugin },
    languageOptions: { ecmaVersion: 2024, sourceType: 'module', globals: { ...globals.browser } },
    settings: { 'import/resolver': { node: { extensions: ['.js'] } } },
    rules: {
      'no-undef': 'error',
      'no-unused-vars': ['error', { args: 'none', caughtErrors: 'none', ignoreRestSiblings: true }],
      'import/no-cycle': ['error', { ignoreExternal: true }],
    },
  },
  // The core also runs in Node (its tests, the server's tools), where it reads process.env.
  { files: ['core/src/**/*.js'], languageOptions: { globals: { ...globals.browser, process: 'readonly' } } },
  // The share page is one classic script.
  { files: ['server/public/**/*.js'], languageOptions: { sourceType: 'script' } },
];
