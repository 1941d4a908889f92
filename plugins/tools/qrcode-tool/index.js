import { definePlugin, h, textArea, button, errorLine, guarded, row, section, output, copyButton, filePicker, readFile, downloadBlob, select, field } from '../../kit/index.js';
import { coreEncoder, decodePixels, darkModules } from './logic.js';

function loadImage(url) {
  return new Promise((resolve, reject) => {
    const img = new Image();
    img.onload = () => resolve(img);
    img.onerror = () => reject(new Error('无法读取这张图片（支持 PNG、JPEG、GIF、WebP 等）'));
    img.src = url;
  });
}

definePlugin({
  id: 'qrcode-tool',
  render(body) {
    // Making
    const text = textArea({ placeholder: '要生成二维码的文字或网址', rows: 4, role: 'make-input' });
    const scale = select([['6', '中 (6 px/格)'], ['4', '小 (4 px/格)'], ['10', '大 (10 px/格)']], { role: 'scale' });
    const canvas = h('canvas', { class: 'ql-tk-canvas', role: 'qr-canvas', hidden: true });
    const makeErr = errorLine({ role: 'error' });
    const encoder = coreEncoder();
    const make = () => guarded(makeErr, () => {
      if (!encoder) throw new Error('生成二维码需要更新版本的 Quillet（当前核心未提供二维码编码器），识读功能不受影响');
      if (!text.value) throw new Error('请输入要生成二维码的内容');
      const { cells, side } = darkModules(encoder(text.value));
      const px = Number(scale.value);
      canvas.width = side * px; canvas.height = side * px;
      const ctx = canvas.getContext('2d');
      ctx.fillStyle = '#ffffff'; ctx.fillRect(0, 0, canvas.width, canvas.height);
      ctx.fillStyle = '#000000';
      for (const [x, y] of cells) ctx.fillRect(x * px, y * px, px, px);
      canvas.hidden = false;
    });
    const save = () => { if (!canvas.hidden) canvas.toBlob((b) => b && downloadBlob('qrcode.png', b), 'image/png'); };

    // Reading
    const result = output({ role: 'decoded', placeholder: '识别结果' });
    const preview = h('img', { class: 'ql-tk-canvas', hidden: true, alt: '', style: { maxHeight: '180px' } });
    const readErr = errorLine({ role: 'error' });
    const read = (files) => guarded(readErr, async () => {
      result.set('');
      const url = await readFile(files[0], 'dataURL');
      const img = await loadImage(url);
      preview.src = url; preview.hidden = false;
      const c = document.createElement('canvas');
      const max = 1600;
      const k = Math.min(1, max / Math.max(img.naturalWidth, img.naturalHeight));
      c.width = Math.max(1, Math.round(img.naturalWidth * k)); c.height = Math.max(1, Math.round(img.naturalHeight * k));
      const ctx = c.getContext('2d', { willReadFrequently: true });
      ctx.drawImage(img, 0, 0, c.width, c.height);
      const data = ctx.getImageData(0, 0, c.width, c.height);
      result.set(decodePixels(globalThis.jsQR, data.data, c.width, c.height));
    });

    body.append(
      section('识读二维码', row(filePicker('📂 选择二维码图片', read, { accept: 'image/*', role: 'file' }), copyButton(() => result.textContent)), readErr.el, result, preview),
      section('生成二维码', text, row(field('尺寸', scale), button('生成', make, { role: 'make' }), button('下载 PNG', save, { variant: 'ghost', role: 'save-png' })), makeErr.el, canvas));
  },
});
