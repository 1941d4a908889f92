import { definePlugin, h, errorLine, guarded, section, setChildren, copyButton } from '../../kit/index.js';
import { imageSource, formatBytes, previewCanvas } from '../_common/image.js';
import { palette, toHex, toHsl } from './logic.js';
import { numberField, readNumber } from '../_common/form.js';

function swatch(rgb, extra, role) {
  const hex = toHex(rgb);
  return h('div', { role, dataset: { hex }, style: { display: 'flex', alignItems: 'center', gap: '8px' } },
    h('span', { style: { width: '36px', height: '36px', borderRadius: '8px', background: hex, border: '1px solid var(--tk-border-strong)', flex: 'none' } }),
    h('code', { text: `${hex}  rgb(${rgb.join(', ')})  ${toHsl(rgb)}${extra ? `  ${extra}` : ''}` }), copyButton(hex, { label: '复制 HEX', role: `${role}-copy` }));
}

definePlugin({
  id: 'image-color-picker-palette',
  render(body) {
    const err = errorLine();
    const canvas = previewCanvas('image');
    canvas.style.cursor = 'crosshair';
    const picked = h('div', { role: 'picked' });
    const count = numberField('主色数量', { value: '6', role: 'count' });
    const pal = h('div', { role: 'palette', style: { display: 'flex', flexDirection: 'column', gap: '6px' } });
    let loaded = false;
    const drawPalette = () => guarded(err, () => {
      if (!loaded) return;
      const k = readNumber(count.input, '主色数量', { integer: true, min: 1, max: 16 });
      const p = palette(canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data, k);
      setChildren(pal, p.length ? p.map((c, i) => swatch(c.rgb, `${(c.share * 100).toFixed(1)}%`, `colour-${i + 1}`)) : h('p', { class: 'ql-tk-muted', text: '图片全透明，没有可提取的颜色' }));
    });
    const src = imageSource(err, {
      describe: (file, bmp) => `${bmp.width} × ${bmp.height}，${formatBytes(file.size)}。点击图片任意位置取色。`,
      onLoad: ({ value: bmp }) => {
        // Large pictures are analysed at a reduced size; picking stays close enough to the pixel.
        const scale = Math.min(1, 1600 / Math.max(bmp.width, bmp.height));
        canvas.width = Math.max(1, Math.round(bmp.width * scale));
        canvas.height = Math.max(1, Math.round(bmp.height * scale));
        canvas.getContext('2d', { willReadFrequently: true }).drawImage(bmp, 0, 0, canvas.width, canvas.height);
        loaded = true;
        drawPalette();
      },
    });
    canvas.addEventListener('click', (e) => {
      if (!loaded) return;
      const r = canvas.getBoundingClientRect();
      const x = Math.min(canvas.width - 1, Math.floor(((e.clientX - r.left) / r.width) * canvas.width));
      const y = Math.min(canvas.height - 1, Math.floor(((e.clientY - r.top) / r.height) * canvas.height));
      const d = canvas.getContext('2d').getImageData(x, y, 1, 1).data;
      setChildren(picked, swatch([d[0], d[1], d[2]], d[3] < 255 ? `透明度 ${(d[3] / 255).toFixed(2)}` : '', 'picked-colour'));
    });
    count.input.addEventListener('input', drawPalette);
    body.append(src.el, err.el, canvas, section('取到的颜色', picked), section('主色调', count.el, pal));
  },
});
