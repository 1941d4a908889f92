// The program's version, from the one file that states it.
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
export const APP_VERSION = JSON.parse(fs.readFileSync(path.join(repo, 'data/settings.json'), 'utf8')).VERSION;
