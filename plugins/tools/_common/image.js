// Image helpers for the tools: files are decoded and encoded in the page with a canvas; nothing
// is uploaded anywhere.
import { h, fileSource } from '../../kit/index.js';

export const MAX_PIXELS = 50_000_000;

export async function loadImage(file) {
  if (!file) throw new Error('请先选择图片');
  if (file.type && !file.type.startsWith('image/')) throw new Error(`不是图片文件：${file.name}`);
  let bmp;
  try {
    bmp = await createImageBitmap(file);
  } catch {
    throw new Error(`无法读取该图片（文件损坏或格式不受支持）：${file.name}`);
  }
  if (bmp.width * bmp.height > MAX_PIXELS) throw new Error('图片过大（超过 5000 万像素）');
  return bmp;
}

export function makeCanvas(w, h2) {
  const c = document.createElement('canvas');
  c.width = w;
  c.height = h2;
  return c;
}

export function canvasToBlob(canvas, type = 'image/png', quality) {
  return new Promise((resolve, reject) => {
    canvas.toBlob((b) => (b ? resolve(b) : reject(new Error('图片导出失败'))), type, quality);
  });
}

export function formatBytes(n) {
  if (n < 1024) return `${n} B`;
  if (n < 1024 * 1024) return `${(n / 1024).toFixed(1)} KB`;
  return `${(n / 1024 / 1024).toFixed(2)} MB`;
}

export const EXT = { 'image/png': 'png', 'image/jpeg': 'jpg', 'image/webp': 'webp' };

export function baseName(file) {
  return (file && file.name ? file.name.replace(/\.[^.]+$/, '') : 'image') || 'image';
}

/** A preview canvas styled for the tools. */
export function previewCanvas(role = 'preview') {
  return h('canvas', { role, class: 'ql-tk-canvas', width: 1, height: 1, style: { maxHeight: '360px', objectFit: 'contain', background: 'repeating-conic-gradient(#e2e8f0 0 25%, #fff 0 50%) 50% / 16px 16px' } });
}

export function drawInto(target, source) {
  target.width = source.width;
  target.height = source.height;
  target.getContext('2d').drawImage(source, 0, 0);
}

/**
 * The image tools' chooser: decodes one image and says its size; `src.value` is the bitmap and
 * `src.file` the file it came from (see fileSource for the options).
 */
export function imageSource(err, options = {}) {
  return fileSource(err, {
    label: '选择图片', accept: 'image/*', open: loadImage,
    describe: (file, bmp) => `原图：${bmp.width} × ${bmp.height}，${formatBytes(file.size)}`,
    ...options,
  });
}

/** A canvas of the image's size with the image drawn on `background` (if any); { canvas, ctx }. */
export function imageCanvas(bmp, background) {
  const canvas = makeCanvas(bmp.width, bmp.height);
  const ctx = canvas.getContext('2d');
  if (background) {
    ctx.fillStyle = background;
    ctx.fillRect(0, 0, canvas.width, canvas.height);
  }
  ctx.drawImage(bmp, 0, 0);
  return { canvas, ctx };
}

/** The bitmap of the chosen image, or the message that one must be chosen first. */
export function chosenImage(src) {
  if (!src.value) throw new Error('请先选择图片');
  return src.value;
}
