import { definePlugin, h, button, row, errorLine, guarded, section, downloadButton, textInput, field } from '../../kit/index.js';
import { imageSource, imageCanvas, chosenImage, canvasToBlob, formatBytes, previewCanvas, drawInto, baseName } from '../_common/image.js';
import { numberField, selectField, readNumber, grid } from '../_common/form.js';

definePlugin({
  id: 'image-watermark',
  render(body) {
    let result = null;
    const err = errorLine();
    const src = imageSource(err);
    const text = textInput({ value: '仅供 XX 办理业务使用，他用无效', role: 'text' });
    const mode = selectField('样式', [['tile', '平铺（防盗用，推荐证件照）'], ['center', '居中一个'], ['corner', '右下角']], { role: 'mode' });
    const size = numberField('字号（像素，0 为自动）', { value: '0', role: 'size' });
    const opacity = numberField('不透明度 %', { value: '35', role: 'opacity' });
    const angle = numberField('倾斜角度 °', { value: '-30', role: 'angle' });
    const color = h('input', { type: 'color', value: '#808080', role: 'color' });
    const out = previewCanvas('result');
    const outInfo = h('div', { role: 'result-info' });
    const apply = () => guarded(err, async () => {
      const bmp = chosenImage(src);
      const t = text.value.trim();
      if (!t) throw new Error('请输入水印文字');
      if ([...t].length > 100) throw new Error('水印文字最多 100 个字');
      const alpha = readNumber(opacity.input, '不透明度', { min: 1, max: 100 }) / 100;
      const deg = readNumber(angle.input, '倾斜角度', { min: -90, max: 90 });
      let px = readNumber(size.input, '字号', { min: 0, max: 1000, integer: true });
      if (!px) px = Math.max(12, Math.round(Math.min(bmp.width, bmp.height) / 18));
      const { canvas: c, ctx } = imageCanvas(bmp);
      ctx.globalAlpha = alpha;
      ctx.fillStyle = color.value;
      ctx.font = `${px}px "Noto Sans CJK SC", "Microsoft YaHei", sans-serif`;
      ctx.textBaseline = 'middle';
      const w = ctx.measureText(t).width;
      if (mode.input.value === 'tile') {
        const stepX = w + px * 3;
        const stepY = px * 4;
        const diag = Math.hypot(c.width, c.height);
        ctx.translate(c.width / 2, c.height / 2);
        ctx.rotate((deg * Math.PI) / 180);
        for (let y = -diag, r = 0; y < diag; y += stepY, r += 1) {
          for (let x = -diag + (r % 2) * (stepX / 2); x < diag; x += stepX) ctx.fillText(t, x, y);
        }
      } else if (mode.input.value === 'center') {
        ctx.translate(c.width / 2, c.height / 2);
        ctx.rotate((deg * Math.PI) / 180);
        ctx.textAlign = 'center';
        ctx.fillText(t, 0, 0);
      } else {
        ctx.textAlign = 'right';
        ctx.fillText(t, c.width - px / 2, c.height - px);
      }
      drawInto(out, c);
      result = await canvasToBlob(c, 'image/png');
      outInfo.textContent = `已添加水印：${c.width} × ${c.height}，${formatBytes(result.size)} (PNG)`;
    });
    body.append(src.el, field('水印文字', text), grid(mode.el, size.el, opacity.el, angle.el), row(h('span', { class: 'ql-tk-label', text: '颜色' }), color),
      row(button('添加水印', apply, { role: 'apply' }), downloadButton(err, '下载 PNG', () => result && { name: `${baseName(src.file)}-watermark.png`, blob: result }, { missing: '请先添加水印' })),
      err.el, section('预览', outInfo, out));
  },
});
