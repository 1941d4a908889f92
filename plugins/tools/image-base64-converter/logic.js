// Parsing of pasted Base64 / data URLs and recognising the picture format by its first bytes.
const SIGS = [['image/png', [0x89, 0x50, 0x4e, 0x47]], ['image/jpeg', [0xff, 0xd8, 0xff]], ['image/gif', [0x47, 0x49, 0x46, 0x38]], ['image/bmp', [0x42, 0x4d]], ['image/x-icon', [0, 0, 1, 0]]];

export function sniffImageType(bytes) {
  if (bytes.length >= 12 && String.fromCharCode(...bytes.slice(0, 4)) === 'RIFF' && String.fromCharCode(...bytes.slice(8, 12)) === 'WEBP') return 'image/webp';
  const hit = SIGS.find(([, sig]) => sig.every((b, i) => bytes[i] === b));
  if (hit) return hit[0];
  const head = new TextDecoder().decode(bytes.slice(0, 256)).trimStart();
  if (/^(<\?xml[^>]*>\s*)?<svg[\s>]/i.test(head)) return 'image/svg+xml';
  return null;
}

export function parseBase64Image(text) {
  let s = String(text ?? '').trim();
  if (!s) throw new Error('请粘贴 Base64 或 data:image/... 开头的 Data URL');
  let declared = null;
  const m = /^data:([\w/+.-]+)?(;[^,]*)?,/i.exec(s);
  if (m) {
    declared = (m[1] || '').toLowerCase() || null;
    if (!/;base64/i.test(m[2] || '')) throw new Error('只支持 Base64 编码的 Data URL');
    s = s.slice(m[0].length);
  }
  s = s.replace(/\s+/g, '').replace(/-/g, '+').replace(/_/g, '/');
  if (!/^[A-Za-z0-9+/]*={0,2}$/.test(s) || s.length % 4 === 1) throw new Error('不是有效的 Base64 内容');
  s = s.padEnd(Math.ceil(s.length / 4) * 4, '=');
  const bin = atob(s);
  const bytes = Uint8Array.from(bin, (c) => c.charCodeAt(0));
  const type = sniffImageType(bytes);
  if (!type) throw new Error('解码成功，但内容不是可识别的图片（PNG、JPEG、GIF、WebP、BMP、ICO、SVG）');
  if (type === 'image/svg+xml') throw new Error('出于安全考虑不预览 SVG（可能含脚本），请改用位图格式');
  return { bytes, type, declared, mismatch: Boolean(declared && declared !== type) };
}
