// Runs the unit tests that sit beside each tool's logic (plugins/tools/<id>/logic.test.js).
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const tools = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../tools');
for (const dir of fs.readdirSync(tools).sort()) {
  const file = path.join(tools, dir, 'logic.test.js');
  if (fs.existsSync(file)) await import(pathToFileURL(file).href);
}
