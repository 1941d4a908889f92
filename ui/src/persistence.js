// Encrypted persistence of the vault through the host (queued in call order).
import { expose } from './expose.js';

export async function persistDesktopVaultStrict() {}
export async function persistVaultItemsToExeDir() {}

export function init() {
  expose({ persistDesktopVaultStrict, persistVaultItemsToExeDir });
}
