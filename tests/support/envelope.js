// Cipher envelopes written and read with node:crypto alone (PBKDF2-HMAC-SHA256 + AES-256-GCM, the
// tag after the ciphertext), independent of the page's own code.
import crypto from 'node:crypto';

export function decryptEnvelope(env, password) {
  const key = crypto.pbkdf2Sync(password, Buffer.from(env.salt, 'base64'), env.iterations, 32, 'sha256');
  const data = Buffer.from(env.ciphertext, 'base64');
  const decipher = crypto.createDecipheriv('aes-256-gcm', key, Buffer.from(env.iv, 'base64'));
  decipher.setAuthTag(data.subarray(data.length - 16));
  return JSON.parse(Buffer.concat([decipher.update(data.subarray(0, data.length - 16)), decipher.final()]).toString('utf8'));
}

// `iterations` other than the standard count, and `stateIterations: false` to leave the field
// out (as older files did), make envelopes of earlier versions.
export function encryptEnvelope(value, password, { iterations = 600000, stateIterations = true } = {}) {
  const salt = crypto.randomBytes(16);
  const iv = crypto.randomBytes(12);
  const key = crypto.pbkdf2Sync(password, salt, iterations, 32, 'sha256');
  const cipher = crypto.createCipheriv('aes-256-gcm', key, iv);
  const ct = Buffer.concat([cipher.update(JSON.stringify(value), 'utf8'), cipher.final(), cipher.getAuthTag()]);
  return {
    format: 'quillet-envelope', version: 1, kdf: 'PBKDF2-HMAC-SHA256', ...(stateIterations ? { iterations } : {}),
    cipher: 'AES-256-GCM', salt: salt.toString('base64'), iv: iv.toString('base64'), ciphertext: ct.toString('base64'),
  };
}
