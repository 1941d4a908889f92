/* global __QUILLET_VERSION__ */
// The product version, as clients report it to the sync server. It is written once, in
// data/settings.json: the build bakes it in (core/build.mjs), and Node running these sources
// (the core's own tests) reads the same file.
function fromSettingsFile() {
  const fs = typeof process === 'object' && typeof process.getBuiltinModule === 'function' ? process.getBuiltinModule('node:fs') : null;
  if (!fs) return '';
  return String(JSON.parse(fs.readFileSync(new URL('../../data/settings.json', import.meta.url), 'utf8')).VERSION || '');
}

export const VERSION = typeof __QUILLET_VERSION__ === 'string' ? __QUILLET_VERSION__ : fromSettingsFile();
