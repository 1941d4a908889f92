import { definePlugin, h, button, row, errorLine, guarded, section, downloadButton, checkbox } from '../../kit/index.js';
import { imageSource, imageCanvas, chosenImage, canvasToBlob, formatBytes, previewCanvas, drawInto, baseName, EXT } from '../_common/image.js';
import { numberField, selectField, readNumber, grid } from '../_common/form.js';

definePlugin({
  id: 'image-converter-compressor',
  render(body) {
    let result = null;
    const err = errorLine();
    const src = imageSource(err, {
      describe: (file, bmp) => `原图：${bmp.width} × ${bmp.height}，${formatBytes(file.size)}，${file.type || '未知类型'}`,
      onLoad: () => { result = null; },
    });
    const format = selectField('输出格式', [['image/jpeg', 'JPEG（有损，体积小）'], ['image/webp', 'WebP（有损，体积更小）'], ['image/png', 'PNG（无损，保留透明）']], { role: 'format' });
    const quality = numberField('质量 (1–100，PNG 忽略)', { value: '80', role: 'quality' });
    const bg = h('input', { type: 'color', value: '#ffffff', role: 'background' });
    const flatten = checkbox('透明部分填充背景色（JPEG 总会填充）', { role: 'flatten' });
    const out = previewCanvas('result');
    const outInfo = h('div', { role: 'result-info' });
    const convert = () => guarded(err, async () => {
      const bmp = chosenImage(src);
      const type = format.input.value;
      const q = readNumber(quality.input, '质量', { min: 1, max: 100 });
      const { canvas: c } = imageCanvas(bmp, type === 'image/jpeg' || flatten.input.checked ? bg.value : null);
      result = await canvasToBlob(c, type, q / 100);
      if (result.type !== type) throw new Error(`当前浏览器不支持导出 ${EXT[type].toUpperCase()} 格式`);
      drawInto(out, c);
      const ratio = src.file.size ? ((result.size / src.file.size) * 100).toFixed(1) : '—';
      outInfo.textContent = `结果：${c.width} × ${c.height}，${formatBytes(result.size)}（原大小的 ${ratio}%），${EXT[type].toUpperCase()}`;
    });
    body.append(src.el, grid(format.el, quality.el), row(h('span', { class: 'ql-tk-label', text: '背景色' }), bg, flatten),
      row(button('转换 / 压缩', convert, { role: 'convert' }),
        downloadButton(err, '下载', () => result && { name: `${baseName(src.file)}.${EXT[result.type]}`, blob: result }, { missing: '请先转换' })),
      err.el, section('结果', outInfo, out));
  },
});
