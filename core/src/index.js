// The vault core: stateless helpers shared by every client.
export { VERSION } from './version.js';
export * from './encoding.js';
export * from './envelope.js';
export * from './document.js';
export * from './spaces.js';
export * from './merge.js';
export * from './usage.js';
export * from './sites.js';
export * from './health.js';
export * from './breach.js';
export * from './identity.js';
export * from './passkeys.js';
export * from './import.js';
export * from './attachments.js';
export * from './errors.js';
export * from './sync.js';
export * from './share.js';
export * from './qr.js';
