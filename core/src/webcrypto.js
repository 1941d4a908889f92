// The platform's WebCrypto; everything cryptographic in the core goes through it.
export function subtle() {
  const c = globalThis.crypto;
  if (!c || !c.subtle || typeof c.getRandomValues !== 'function') throw new Error('当前环境不支持 WebCrypto');
  return c.subtle;
}

export function randomBytes(n) {
  const c = globalThis.crypto;
  if (!c || typeof c.getRandomValues !== 'function') throw new Error('当前环境不支持 WebCrypto');
  return c.getRandomValues(new Uint8Array(n));
}
