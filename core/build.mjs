// Builds the vault core into one file: a classic script defining globalThis.QuilletCore that
// Node can also require().
import * as esbuild from 'esbuild';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const root = path.dirname(fileURLToPath(import.meta.url));
const settings = JSON.parse(fs.readFileSync(path.join(root, '../data/settings.json'), 'utf8'));

export async function buildCore(outfile) {
  await esbuild.build({
    entryPoints: [path.join(root, 'src/index.js')],
    bundle: true,
    format: 'iife',
    globalName: 'QuilletCore',
    target: 'es2022',
    charset: 'utf8',
    outfile,
    // Build settings baked in; the core reads them through these names only.
    define: {
      __QUILLET_BREACH_RANGE_BASE__: JSON.stringify(settings.BREACH_RANGE_BASE || ''),
      __QUILLET_VERSION__: JSON.stringify(String(settings.VERSION || '')),
      // Only the Node fallback of version.js reads it, and the bundle never takes that path.
      'import.meta.url': '""',
    },
    footer: { js: "if (typeof module === 'object' && module.exports) module.exports = QuilletCore;\nif (typeof globalThis === 'object') globalThis.QuilletCore = QuilletCore;" },
    logLevel: 'warning',
  });
}
if (process.argv[1] === fileURLToPath(import.meta.url)) await buildCore(process.argv[2] || path.join(root, '../build/assets/quillet-core.js'));
