import { definePlugin, h, button, row, errorLine, guarded, section, checkbox, downloadButton } from '../../kit/index.js';
import { imageSource, chosenImage, makeCanvas, canvasToBlob, formatBytes, previewCanvas, drawInto, baseName } from '../_common/image.js';
import { targetSize, rotatedSize } from './logic.js';
import { numberField, selectField, grid } from '../_common/form.js';

definePlugin({
  id: 'image-resizer-cropper',
  render(body) {
    let result = null;
    const err = errorLine();
    const width = numberField('宽度（像素）', { role: 'width' });
    const height = numberField('高度（像素）', { role: 'height' });
    const percent = numberField('或按比例 %', { role: 'percent' });
    const keep = checkbox('保持宽高比', { checked: true, role: 'keep-ratio' });
    const rotate = selectField('旋转', [['0', '不旋转'], ['90', '顺时针 90°'], ['180', '180°'], ['270', '逆时针 90°']], { role: 'rotate' });
    const flipH = checkbox('水平翻转', { role: 'flip-h' });
    const flipV = checkbox('垂直翻转', { role: 'flip-v' });
    const out = previewCanvas('result');
    const outInfo = h('div', { role: 'result-info' });
    const src = imageSource(err, {
      onLoad: () => {
        width.input.value = String(src.value.width);
        height.input.value = '';
      },
    });
    const apply = () => guarded(err, async () => {
      const bmp = chosenImage(src);
      const size = targetSize({ srcW: bmp.width, srcH: bmp.height, width: width.input.value.trim(), height: height.input.value.trim(), keepRatio: keep.input.checked, percent: percent.input.value.trim() });
      const deg = Number(rotate.input.value);
      const final = rotatedSize(size.width, size.height, deg);
      const c = makeCanvas(final.width, final.height);
      const ctx = c.getContext('2d');
      ctx.imageSmoothingQuality = 'high';
      ctx.translate(final.width / 2, final.height / 2);
      ctx.rotate((deg * Math.PI) / 180);
      ctx.scale(flipH.input.checked ? -1 : 1, flipV.input.checked ? -1 : 1);
      ctx.drawImage(bmp, -size.width / 2, -size.height / 2, size.width, size.height);
      drawInto(out, c);
      result = await canvasToBlob(c, 'image/png');
      outInfo.textContent = `结果：${final.width} × ${final.height}，${formatBytes(result.size)} (PNG)`;
    });
    body.append(src.el, grid(width.el, height.el, percent.el, rotate.el), row(keep, flipH, flipV), row(button('应用', apply, { role: 'apply' }),
      downloadButton(err, '下载 PNG', () => result && { name: `${baseName(src.file)}-${out.width}x${out.height}.png`, blob: result }, { missing: '请先点击“应用”' })),
    err.el, section('结果预览', outInfo, out));
  },
});
