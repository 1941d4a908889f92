import { definePlugin, h, button, row, errorLine, guarded, section, filePicker, downloadBlob, checkbox } from '../../kit/index.js';
import { loadImage, makeCanvas, canvasToBlob, formatBytes, previewCanvas, drawInto, baseName, EXT } from '../_common/image.js';
import { numberField, selectField, readNumber, grid } from '../_common/form.js';

definePlugin({
  id: 'image-converter-compressor',
  render(body) {
    let file = null;
    let bmp = null;
    let result = null;
    const err = errorLine();
    const info = h('div', { role: 'info', class: 'ql-tk-muted' });
    const format = selectField('输出格式', [['image/jpeg', 'JPEG（有损，体积小）'], ['image/webp', 'WebP（有损，体积更小）'], ['image/png', 'PNG（无损，保留透明）']], { role: 'format' });
    const quality = numberField('质量 (1–100，PNG 忽略)', { value: '80', role: 'quality' });
    const bg = h('input', { type: 'color', value: '#ffffff', role: 'background' });
    const flatten = checkbox('透明部分填充背景色（JPEG 总会填充）', { role: 'flatten' });
    const out = previewCanvas('result');
    const outInfo = h('div', { role: 'result-info' });
    const picker = filePicker('选择图片', (files) => guarded(err, async () => {
      file = files[0];
      bmp = await loadImage(file);
      result = null;
      info.textContent = `原图：${bmp.width} × ${bmp.height}，${formatBytes(file.size)}，${file.type || '未知类型'}`;
    }), { accept: 'image/*', role: 'file' });
    const convert = () => guarded(err, async () => {
      if (!bmp) throw new Error('请先选择图片');
      const type = format.input.value;
      const q = readNumber(quality.input, '质量', { min: 1, max: 100 });
      const c = makeCanvas(bmp.width, bmp.height);
      const ctx = c.getContext('2d');
      if (type === 'image/jpeg' || flatten.input.checked) { ctx.fillStyle = bg.value; ctx.fillRect(0, 0, c.width, c.height); }
      ctx.drawImage(bmp, 0, 0);
      result = await canvasToBlob(c, type, q / 100);
      if (result.type !== type) throw new Error(`当前浏览器不支持导出 ${EXT[type].toUpperCase()} 格式`);
      drawInto(out, c);
      const ratio = file.size ? ((result.size / file.size) * 100).toFixed(1) : '—';
      outInfo.textContent = `结果：${c.width} × ${c.height}，${formatBytes(result.size)}（原大小的 ${ratio}%），${EXT[type].toUpperCase()}`;
    });
    body.append(row(picker, info), grid(format.el, quality.el), row(h('span', { class: 'ql-tk-label', text: '背景色' }), bg, flatten),
      row(button('转换 / 压缩', convert, { role: 'convert' }), button('下载', () => guarded(err, () => { if (!result) throw new Error('请先转换'); downloadBlob(`${baseName(file)}.${EXT[result.type]}`, result); }), { variant: 'ghost', role: 'download' })),
      err.el, section('结果', outInfo, out));
  },
});
