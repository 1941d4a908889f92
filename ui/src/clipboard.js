// Copying values with the 30-second wipe.
import { expose } from './expose.js';

export async function copyToClipboard(text, label, options = {}) {}

export function init() {
  expose({ copyToClipboard });
}
