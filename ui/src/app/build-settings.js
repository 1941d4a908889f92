// @ts-check
// Build settings: the desktop host hands the page the effective values (with the user's
// QUILLET_<NAME> overrides) as __QUILLET_SETTINGS__; the page falls back to the compiled ones.
import { BUILD_SETTINGS } from '@generated/build-constants.js';

export function getBuildSetting(name) {
  const injected = globalThis.__QUILLET_SETTINGS__;
  if (injected && typeof injected === 'object' && typeof injected[name] === 'string') return injected[name];
  const v = BUILD_SETTINGS[name];
  return typeof v === 'string' ? v : '';
}
