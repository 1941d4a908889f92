import fs from 'node:fs';
import { writePng, imageSize } from '../_common/png-fixture.js';

const png = (w, hh) => async (dir) => writePng(dir, `in-${w}x${hh}.png`, w, hh);
const size = (w, hh) => async (file, name, expect) => {
  expect(imageSize(fs.readFileSync(file))).toEqual({ type: 'png', width: w, height: hh });
  expect(name).toBe(`in-${40}x${30}-${w}x${hh}.png`);
};
export default [
  { name: 'resized to the asked width keeping the ratio', steps: [{ upload: 'file', file: png(40, 30) }, { waitFor: 'info' }, { fill: 'width', value: '20' }, { click: 'apply' }, { waitFor: 'result-info' },
    { download: 'download', check: size(20, 15) }], expect: [{ role: 'result-info', contains: '20 × 15' }] },
  { name: 'a free size turned by 90 degrees', steps: [{ upload: 'file', file: png(40, 30) }, { waitFor: 'info' }, { uncheck: 'keep-ratio' }, { fill: 'width', value: '50' }, { fill: 'height', value: '10' }, { select: 'rotate', value: '90' }, { click: 'apply' }, { waitFor: 'result-info' },
    { download: 'download', check: size(10, 50) }], expect: [{ role: 'result-info', contains: '10 × 50' }] },
  { name: 'no picture yet', steps: [{ click: 'apply' }], expect: [{ error: '请先选择图片' }] },
  { name: 'a file that is not a picture', steps: [{ upload: 'file', file: async (dir) => { const f = `${dir}/x.png`; fs.writeFileSync(f, 'not a png'); return f; } }], expect: [{ error: '无法读取该图片' }] },
];
