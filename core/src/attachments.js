// Encrypted file attachments.
export {};
