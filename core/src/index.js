// The vault core: stateless helpers shared by every client.
export const VERSION = '2.5.27';
export * from './import.js';
export * from './attachments.js';
