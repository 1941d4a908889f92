// Build-time signing of plugin packages, packs and runtimes (Node only). The format is
// described in verify.js, which the page uses to check it.
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';

/**
 * The signing key: the PKCS#8 PEM file named by `keyFile` when given; otherwise a development
 * key kept in `devDir` (created on first use, reused afterwards). Returns the private key and the
 * base64 SPKI public key.
 */
export function loadSigningKey({ keyFile, devDir }) {
  let privateKey;
  let source;
  if (keyFile) {
    privateKey = crypto.createPrivateKey({ key: fs.readFileSync(keyFile), format: 'pem' });
    source = 'file';
  } else {
    const devFile = path.join(devDir, 'dev-signing-key.pem');
    if (!fs.existsSync(devFile)) {
      fs.mkdirSync(devDir, { recursive: true, mode: 0o700 });
      const { privateKey: k } = crypto.generateKeyPairSync('ec', { namedCurve: 'P-256' });
      const tmp = `${devFile}.${process.pid}.tmp`;
      fs.writeFileSync(tmp, k.export({ type: 'pkcs8', format: 'pem' }), { mode: 0o600 });
      fs.renameSync(tmp, devFile);
    }
    privateKey = crypto.createPrivateKey({ key: fs.readFileSync(devFile), format: 'pem' });
    source = 'dev';
  }
  if (privateKey.asymmetricKeyType !== 'ec' || privateKey.asymmetricKeyDetails?.namedCurve !== 'prime256v1') {
    throw new Error('plugin signing key must be an EC P-256 key');
  }
  const publicKeyB64 = crypto.createPublicKey(privateKey).export({ type: 'spki', format: 'der' }).toString('base64');
  return { privateKey, publicKeyB64, source };
}

/** Base64 of the raw (r || s) ECDSA P-256 / SHA-256 signature WebCrypto expects. */
export function signBytes(bytes, privateKey) {
  return crypto.sign('sha256', Buffer.from(bytes), { key: privateKey, dsaEncoding: 'ieee-p1363' }).toString('base64');
}

/** The signed text of a package object: JSON.stringify of it without a signature member. */
export function unsignedText(obj) {
  const { signature, ...rest } = obj;
  return JSON.stringify(rest);
}

/** Serialises `obj` and appends the signature as its last member. */
export function signPackageObject(obj, privateKey) {
  const body = unsignedText(obj);
  if (!body.startsWith('{') || body === '{}') throw new Error('a signed package must be a non-empty object');
  return attachSignature(body, signBytes(Buffer.from(body, 'utf8'), privateKey));
}

export function attachSignature(body, sigB64) {
  return `${body.slice(0, -1)},"signature":"${sigB64}"}`;
}

/** True when the signature verifies with Node's own crypto (used to keep unchanged files). */
export function verifyBytesNode(bytes, sigB64, publicKeyB64) {
  try {
    const key = crypto.createPublicKey({ key: Buffer.from(publicKeyB64, 'base64'), format: 'der', type: 'spki' });
    return crypto.verify('sha256', Buffer.from(bytes), { key, dsaEncoding: 'ieee-p1363' }, Buffer.from(sigB64, 'base64'));
  } catch {
    return false;
  }
}
