import fs from 'node:fs';
import { writePng, imageSize } from '../_common/png-fixture.js';

const png = async (dir) => writePng(dir, 'four.png', 40, 30);
// The colour in the middle of one piece.
const colourOf = (piece) => async ({ root, expect }) => {
  const rgb = await root.locator(`[data-piece="${piece[0]}"]`).evaluate((c) => [...c.getContext('2d').getImageData(Math.floor(c.width / 2), Math.floor(c.height / 2), 1, 1).data].slice(0, 3));
  expect(rgb).toEqual(piece[1]);
};
export default [
  { name: 'two by two gives the four quadrants', steps: [{ upload: 'file', file: png }, { waitFor: 'info' }, { fill: 'rows', value: '2' }, { fill: 'cols', value: '2' }, { click: 'split' }, { waitFor: 'result-info' },
    { run: colourOf(['1-1', [255, 0, 0]]) }, { run: colourOf(['1-2', [0, 255, 0]]) }, { run: colourOf(['2-1', [0, 0, 255]]) }, { run: colourOf(['2-2', [255, 255, 255]]) },
    { download: 'download-2-1', check: async (file, name, expect) => { expect(name).toBe('four_2-1.png'); expect(imageSize(fs.readFileSync(file))).toEqual({ type: 'png', width: 20, height: 15 }); } }],
  expect: [{ role: 'result-info', contains: '已切成 4 张' }] },
  { name: 'nine squares from a centred square', steps: [{ upload: 'file', file: png }, { waitFor: 'info' }, { check: 'square' }, { click: 'split' }, { waitFor: 'result-info' },
    { run: async ({ root, expect }) => { await expect(root.locator('[data-piece]')).toHaveCount(9); } }],
  expect: [{ role: 'result-info', equals: '已切成 9 张（3 行 × 3 列），每张约 10 × 10' }] },
  { name: 'too many rows', steps: [{ upload: 'file', file: png }, { waitFor: 'info' }, { fill: 'rows', value: '21' }, { click: 'split' }], expect: [{ error: '行数需在 1 到 20 之间' }] },
];
