import { definePlugin, h, button, row, errorLine, guarded, section, filePicker, checkbox, downloadBlob } from '../../kit/index.js';
import { loadImage, makeCanvas, canvasToBlob, formatBytes, previewCanvas, drawInto, baseName } from '../_common/image.js';
import { targetSize, rotatedSize } from './logic.js';
import { numberField, selectField, grid } from '../_common/form.js';

definePlugin({
  id: 'image-resizer-cropper',
  render(body) {
    let file = null;
    let bmp = null;
    let result = null;
    const err = errorLine();
    const info = h('div', { role: 'info', class: 'ql-tk-muted' });
    const width = numberField('宽度（像素）', { role: 'width' });
    const height = numberField('高度（像素）', { role: 'height' });
    const percent = numberField('或按比例 %', { role: 'percent' });
    const keep = checkbox('保持宽高比', { checked: true, role: 'keep-ratio' });
    const rotate = selectField('旋转', [['0', '不旋转'], ['90', '顺时针 90°'], ['180', '180°'], ['270', '逆时针 90°']], { role: 'rotate' });
    const flipH = checkbox('水平翻转', { role: 'flip-h' });
    const flipV = checkbox('垂直翻转', { role: 'flip-v' });
    const out = previewCanvas('result');
    const outInfo = h('div', { role: 'result-info' });
    const picker = filePicker('选择图片', (files) => guarded(err, async () => {
      file = files[0];
      bmp = await loadImage(file);
      info.textContent = `原图：${bmp.width} × ${bmp.height}，${formatBytes(file.size)}`;
      width.input.value = String(bmp.width);
      height.input.value = '';
    }), { accept: 'image/*', role: 'file' });
    const apply = () => guarded(err, async () => {
      if (!bmp) throw new Error('请先选择图片');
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
    body.append(row(picker, info), grid(width.el, height.el, percent.el, rotate.el), row(keep, flipH, flipV), row(button('应用', apply, { role: 'apply' }),
      button('下载 PNG', () => guarded(err, () => { if (!result) throw new Error('请先点击“应用”'); downloadBlob(`${baseName(file)}-${out.width}x${out.height}.png`, result); }), { variant: 'ghost', role: 'download' })),
    err.el, section('结果预览', outInfo, out));
  },
});
