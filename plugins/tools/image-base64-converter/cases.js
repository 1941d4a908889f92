import fs from 'node:fs';
import { makePng } from '../_common/png-fixture.js';

const fixture = makePng(40, 30, (x, y) => [x * 6, y * 8, 100]);
export default [
  { name: 'picture to data URL', steps: [{ upload: 'file', file: async (dir) => { const f = `${dir}/pic.png`; fs.writeFileSync(f, fixture); return f; } }, { waitFor: 'info' }],
    expect: [{ role: 'output', equals: `data:image/png;base64,${fixture.toString('base64')}` }, { role: 'css', contains: 'background-image: url("data:image/png;base64,iVBOR' }] },
  { name: 'Base64 back to the same picture', steps: [{ fill: 'input', value: fixture.toString('base64') }, { click: 'decode' }, { waitFor: 'decoded-info' },
    { download: 'download', check: async (file, name, expect) => { expect(name).toBe('image.png'); expect(fs.readFileSync(file).equals(fixture)).toBe(true); } }],
  expect: [{ role: 'decoded-info', equals: `PNG 图片，40 × 30，${(fixture.length / 1024).toFixed(1)} KB` }] },
  { name: 'text that is not a picture', steps: [{ fill: 'input', value: 'aGVsbG8gd29ybGQ=' }, { click: 'decode' }], expect: [{ error: '不是可识别的图片' }] },
  { name: 'an SVG with a script is not shown', steps: [{ fill: 'input', value: `data:image/svg+xml;base64,${Buffer.from('<svg xmlns="http://www.w3.org/2000/svg" onload="window.__xss=1"></svg>').toString('base64')}` }, { click: 'decode' },
    { run: async ({ frame, expect }) => { expect(await frame().evaluate(() => window.__xss)).toBeUndefined(); } }], expect: [{ error: 'SVG' }] },
];
