import fs from 'node:fs';
import { writePng, imageSize } from '../_common/png-fixture.js';

const white = async (dir) => writePng(dir, 'id.png', 200, 120, () => [255, 255, 255]);
// Counts the pixels of the result that are no longer white.
const marked = async ({ root, expect }) => {
  const n = await root.locator('[data-role="result"]').evaluate((c) => {
    const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    let k = 0;
    for (let i = 0; i < d.length; i += 4) if (d[i] < 250 || d[i + 1] < 250 || d[i + 2] < 250) k += 1;
    return k;
  });
  expect(n).toBeGreaterThan(200);
};
export default [
  { name: 'tiled watermark over the whole picture', steps: [{ upload: 'file', file: white }, { waitFor: 'info' }, { fill: 'text', value: 'SAMPLE 样本' }, { fill: 'opacity', value: '90' }, { click: 'apply' }, { waitFor: 'result-info' }, { run: marked },
    { download: 'download', check: async (file, name, expect) => { expect(name).toBe('id-watermark.png'); expect(imageSize(fs.readFileSync(file))).toEqual({ type: 'png', width: 200, height: 120 }); } }],
  expect: [{ role: 'result-info', contains: '200 × 120' }] },
  { name: 'empty text', steps: [{ upload: 'file', file: white }, { waitFor: 'info' }, { fill: 'text', value: '  ' }, { click: 'apply' }], expect: [{ error: '请输入水印文字' }] },
];
