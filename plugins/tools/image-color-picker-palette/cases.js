import { writePng } from '../_common/png-fixture.js';

// Left 3/4 orange, right 1/4 navy.
const png = async (dir) => writePng(dir, 'two.png', 40, 20, (x) => (x < 30 ? [255, 128, 0] : [0, 0, 128]));
export default [
  { name: 'main colours with their shares', steps: [{ upload: 'file', file: png }, { waitFor: 'info' }],
    expect: [{ role: 'colour-1', contains: ['#FF8000', 'rgb(255, 128, 0)', '75.0%'] }, { role: 'colour-2', contains: ['#000080', '25.0%'] }] },
  { name: 'clicking picks the pixel', steps: [{ upload: 'file', file: png }, { waitFor: 'info' },
    { run: async ({ root }) => { const c = root.locator('[data-role="image"]'); const b = await c.boundingBox(); await c.click({ position: { x: b.width * 0.95, y: b.height / 2 } }); } }],
  expect: [{ role: 'picked-colour', contains: ['#000080', 'hsl(240, 100%, 25%)'] }] },
  { name: 'too many colours asked', steps: [{ upload: 'file', file: png }, { waitFor: 'info' }, { fill: 'count', value: '40' }], expect: [{ error: '主色数量需在 1 到 16 之间' }] },
];
