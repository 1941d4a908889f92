// Builds the companion extension for Chromium-based browsers and for Firefox from one source:
//   build/extension/chromium/   unpacked, with the fixed public key (stable extension id)
//   build/extension/firefox/    unpacked, background as scripts, gecko id
//   build/extension/quillet-companion-{chromium,firefox}.zip
import { build } from 'esbuild';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, '..');
const outRoot = path.join(path.resolve(root, process.env.QUILLET_BUILD || 'build'), 'extension');
const base = JSON.parse(fs.readFileSync(path.join(here, 'manifest.json'), 'utf8'));

export const GECKO_ID = 'companion@quillet.app';

function manifestFor(target) {
  const m = structuredClone(base);
  if (target === 'chromium') {
    m.background = { service_worker: 'background.js' };
    m.minimum_chrome_version = '116';
  } else {
    // The key only fixes the Chromium id; Firefox takes its id from the gecko settings.
    delete m.key;
    m.background = { scripts: ['background.js'] };
    m.browser_specific_settings = {
      gecko: {
        id: GECKO_ID,
        strict_min_version: '140.0',
        // The extension sends nothing anywhere but to the desktop program on this computer.
        data_collection_permissions: { required: ['none'] },
      },
      gecko_android: { strict_min_version: '142.0' },
    };
  }
  return m;
}

async function buildTarget(target) {
  const out = path.join(outRoot, target);
  fs.rmSync(out, { recursive: true, force: true });
  fs.mkdirSync(path.join(out, 'icons'), { recursive: true });
  await build({
    entryPoints: { background: path.join(here, 'src/background.js'), popup: path.join(here, 'src/popup.js') },
    outdir: out,
    bundle: true,
    format: 'iife',
    target: target === 'chromium' ? 'chrome116' : 'firefox115',
    charset: 'utf8',
    legalComments: 'none',
    logLevel: 'warning',
  });
  for (const f of ['popup.html', 'popup.css']) fs.copyFileSync(path.join(here, 'src', f), path.join(out, f));
  for (const size of [32, 128]) {
    fs.copyFileSync(path.join(root, 'host/icons', `icon-${size}.png`), path.join(out, 'icons', `icon-${size}.png`));
  }
  fs.writeFileSync(path.join(out, 'manifest.json'), `${JSON.stringify(manifestFor(target), null, 2)}\n`);

  const zip = path.join(outRoot, `quillet-companion-${target}.zip`);
  fs.rmSync(zip, { force: true });
  // Fixed file times and no extra attributes: the same sources give the same archive.
  const files = listFiles(out);
  for (const f of files) fs.utimesSync(path.join(out, f), 315532800, 315532800);
  execFileSync('zip', ['-q', '-X', '-D', zip, ...files], { cwd: out });
}

function listFiles(dir, prefix = '') {
  return fs.readdirSync(dir, { withFileTypes: true }).flatMap((e) => (e.isDirectory()
    ? listFiles(path.join(dir, e.name), `${prefix}${e.name}/`)
    : [`${prefix}${e.name}`])).sort();
}

await buildTarget('chromium');
await buildTarget('firefox');
