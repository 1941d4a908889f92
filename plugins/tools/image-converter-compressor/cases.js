import fs from 'node:fs';
import { writePng, imageSize } from '../_common/png-fixture.js';

const png = async (dir) => writePng(dir, 'photo.png', 40, 30);
export default [
  { name: 'PNG to JPEG keeps the size', steps: [{ upload: 'file', file: png }, { waitFor: 'info' }, { fill: 'quality', value: '70' }, { click: 'convert' }, { waitFor: 'result-info' },
    { download: 'download', check: async (file, name, expect) => { expect(name).toBe('photo.jpg'); expect(imageSize(fs.readFileSync(file))).toEqual({ type: 'jpeg', width: 40, height: 30 }); } }],
  expect: [{ role: 'result-info', contains: ['40 × 30', 'JPG'] }, { role: 'info', contains: '40 × 30' }] },
  { name: 'to WebP', steps: [{ upload: 'file', file: png }, { waitFor: 'info' }, { select: 'format', value: 'image/webp' }, { click: 'convert' }, { waitFor: 'result-info' },
    { download: 'download', check: async (file, name, expect) => { expect(name).toBe('photo.webp'); expect(imageSize(fs.readFileSync(file)).type).toBe('webp'); } }],
  expect: [{ role: 'result-info', contains: 'WEBP' }] },
  { name: 'quality out of range', steps: [{ upload: 'file', file: png }, { waitFor: 'info' }, { fill: 'quality', value: '0' }, { click: 'convert' }], expect: [{ error: '质量需在 1 到 100 之间' }] },
];
