// The master password rule.
import { core } from '../../app/util.js';

// --- Master password rule ------------------------------------------------------------

export function validateDesktopMasterPassword(text) {
  const v = String(text ?? '').trim();
  if (v.length < 10) return '主口令至少需要 10 位字符';
  if (!/[A-Za-z]/.test(v) || !/[0-9]/.test(v)) return '主口令需同时包含字母和数字';
  return '';
}

export function newPassphrase() {
  const gen = core().generateMasterPassphrase;
  return typeof gen === 'function' ? gen(64) : '';
}
