import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

// QR images made by the qrencode tool, so reading is checked against an independent encoder.
const qr = (text) => async (dir) => { const f = path.join(dir, 'qr.png'); execFileSync('qrencode', ['-s', '6', '-o', f, text]); return f; };
const notImage = async (dir) => { const f = path.join(dir, 'photo.png'); fs.writeFileSync(f, 'not really a picture'); return f; };

export default [
  { name: 'reads a QR code image with Chinese text', steps: [{ upload: 'file', file: qr('https://quillet.app/?q=你好') }], expect: [{ role: 'decoded', equals: 'https://quillet.app/?q=你好' }] },
  { name: 'a file that is not an image', steps: [{ upload: 'file', file: notImage }], expect: [{ error: '无法读取这张图片' }] },
];
