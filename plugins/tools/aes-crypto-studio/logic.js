// Passphrase encryption of text: PBKDF2-SHA256 (600 000 rounds, 16-byte salt) derives an
// AES-256-GCM key; the result is "QLAES1:" + base64(salt ‖ 12-byte IV ‖ ciphertext with tag).
import { utf8Encode, utf8Decode, bytesToBase64, base64ToBytes } from '../../kit/bytes.js';

export const PREFIX = 'QLAES1:';
export const ITERATIONS = 600000;

async function deriveKey(passphrase, salt, iterations) {
  const base = await crypto.subtle.importKey('raw', utf8Encode(passphrase), 'PBKDF2', false, ['deriveKey']);
  return crypto.subtle.deriveKey({ name: 'PBKDF2', hash: 'SHA-256', salt, iterations }, base, { name: 'AES-GCM', length: 256 }, false, ['encrypt', 'decrypt']);
}

export async function encryptText(plaintext, passphrase, { iterations = ITERATIONS } = {}) {
  if (!passphrase) throw new Error('请输入加密口令');
  const salt = crypto.getRandomValues(new Uint8Array(16));
  const iv = crypto.getRandomValues(new Uint8Array(12));
  const key = await deriveKey(passphrase, salt, iterations);
  const ct = new Uint8Array(await crypto.subtle.encrypt({ name: 'AES-GCM', iv }, key, utf8Encode(plaintext)));
  const all = new Uint8Array(16 + 12 + ct.length);
  all.set(salt, 0); all.set(iv, 16); all.set(ct, 28);
  return PREFIX + bytesToBase64(all);
}

export async function decryptText(text, passphrase, { iterations = ITERATIONS } = {}) {
  if (!passphrase) throw new Error('请输入解密口令');
  const s = String(text).trim();
  if (!s.startsWith(PREFIX)) throw new Error(`密文应以 ${PREFIX} 开头`);
  let all;
  try { all = base64ToBytes(s.slice(PREFIX.length)); } catch { throw new Error('密文的 Base64 部分已损坏'); }
  if (all.length < 16 + 12 + 16) throw new Error('密文太短，可能不完整');
  const key = await deriveKey(passphrase, all.subarray(0, 16), iterations);
  let pt;
  try {
    pt = await crypto.subtle.decrypt({ name: 'AES-GCM', iv: all.subarray(16, 28) }, key, all.subarray(28));
  } catch {
    throw new Error('解密失败：口令错误或密文已被改动');
  }
  return utf8Decode(new Uint8Array(pt));
}
