// The product version, as clients report it to the sync server.
export const VERSION = '2.5.27';
