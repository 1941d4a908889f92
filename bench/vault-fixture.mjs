// The benchmarks' vault: 10 000 items of five types that share a realistic handful of
// identities (20 e-mail addresses), sealed under one master password, and a way to put it where
// the real app reads it at start.
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { encryptEnvelope } from '../tests/support/envelope.js';

export const PASSWORD = 'Bench-Master-Password-2026';
const types = ['login', 'database', 'server', 'credit-card', 'secure-note'];

export function benchItems(n = 10000) {
  return Array.from({ length: n }, (_, i) => ({
    id: `item-${1700000000000 + i}`, type: types[i % types.length], category: types[i % types.length] === 'login' ? 'web' : types[i % types.length],
    title: `条目 ${i}`, vault: ['personal', 'work', 'ops', ''][i % 4], isFavorite: i % 9 === 0,
    username: `user${i % 20}@example.com`, password: `P@ss-${i}-${crypto.randomBytes(6).toString('hex')}`, url: `https://s${i}.example.com`, totpKey: '',
    fields: { url: `https://s${i}.example.com`, username: `user${i % 20}@example.com`, password: '' }, tags: i % 3 ? [] : ['工作'],
    notes: i % 7 ? '' : '备注 '.repeat(10), updatedAt: new Date(Date.UTC(2026, 0, 1) + i * 1000).toISOString(),
  }));
}

export function benchDocument(items = benchItems()) {
  return { format: 'quillet-vault', version: 1, updatedAt: new Date().toISOString(), items, identityPresets: [], extras: {} };
}

// A launch() `prepare` that writes the sealed document as the app's vault file.
export function writeVaultFile(doc, password = PASSWORD) {
  const envelope = JSON.stringify(encryptEnvelope(doc, password));
  return (dirs) => {
    fs.mkdirSync(path.join(dirs.exeDir, 'Quillet-data'), { recursive: true });
    fs.writeFileSync(path.join(dirs.exeDir, 'Quillet-data', 'vault_items.json'), envelope);
  };
}
