// Builds the vault core into one file: a classic script defining globalThis.QuilletCore that
// Node can also require().
import * as esbuild from 'esbuild';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const root = path.dirname(fileURLToPath(import.meta.url));
export async function buildCore(outfile) {
  await esbuild.build({
    entryPoints: [path.join(root, 'src/index.js')],
    bundle: true,
    format: 'iife',
    globalName: 'QuilletCore',
    target: 'es2022',
    outfile,
    footer: { js: "if (typeof module === 'object' && module.exports) module.exports = QuilletCore;\nif (typeof globalThis === 'object') globalThis.QuilletCore = QuilletCore;" },
    logLevel: 'warning',
  });
}
if (process.argv[1] === fileURLToPath(import.meta.url)) await buildCore(process.argv[2] || path.join(root, '../build/assets/quillet-core.js'));
