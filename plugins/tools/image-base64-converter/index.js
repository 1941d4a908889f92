import { definePlugin, h, button, row, errorLine, guarded, section, filePicker, downloadBlob, textArea, copyButton, readFile, field } from '../../kit/index.js';
import { loadImage, formatBytes, previewCanvas, drawInto, baseName } from '../_common/image.js';
import { parseBase64Image } from './logic.js';

const EXT = { 'image/png': 'png', 'image/jpeg': 'jpg', 'image/gif': 'gif', 'image/webp': 'webp', 'image/bmp': 'bmp', 'image/x-icon': 'ico' };

definePlugin({
  id: 'image-base64-converter',
  render(body) {
    const err = errorLine();
    const out = textArea({ rows: 6, readOnly: true, role: 'output' });
    const info = h('div', { role: 'info', class: 'ql-tk-muted' });
    const css = textArea({ rows: 2, readOnly: true, role: 'css' });
    const picker = filePicker('选择图片 → Base64', (files) => guarded(err, async () => {
      const f = files[0];
      await loadImage(f);
      const url = await readFile(f, 'dataURL');
      out.value = url;
      css.value = `background-image: url("${url}");`;
      info.textContent = `${f.name}：${formatBytes(f.size)} → Data URL ${formatBytes(url.length)}（约增大 ${((url.length / f.size - 1) * 100).toFixed(0)}%）`;
    }), { accept: 'image/*', role: 'file' });
    const input = textArea({ rows: 6, role: 'input', placeholder: '粘贴 Base64 或 data:image/png;base64,... 还原为图片' });
    const canvas = previewCanvas('preview');
    const decodedInfo = h('div', { role: 'decoded-info' });
    let decoded = null;
    const decode = () => guarded(err, async () => {
      decoded = null;
      decodedInfo.textContent = '';
      const r = parseBase64Image(input.value);
      const blob = new Blob([r.bytes], { type: r.type });
      const bmp = await loadImage(blob);
      drawInto(canvas, bmp);
      decoded = { blob, type: r.type };
      decodedInfo.textContent = `${EXT[r.type].toUpperCase()} 图片，${bmp.width} × ${bmp.height}，${formatBytes(r.bytes.length)}${r.mismatch ? `（注意：声明的类型是 ${r.declared}，实际是 ${r.type}）` : ''}`;
    });
    body.append(section('图片 → Base64', row(picker, info), field('Data URL', out), row(copyButton(() => out.value, { label: '复制 Data URL', role: 'copy-url' }), copyButton(() => out.value.replace(/^data:[^,]*,/, ''), { label: '复制纯 Base64', role: 'copy-raw' })), field('CSS 写法', css)),
      section('Base64 → 图片', input, row(button('还原图片', decode, { role: 'decode' }), button('下载图片', () => guarded(err, () => { if (!decoded) throw new Error('请先还原图片'); downloadBlob(`${baseName(null)}.${EXT[decoded.type]}`, decoded.blob); }), { variant: 'ghost', role: 'download' })), decodedInfo, canvas),
      err.el);
  },
});
