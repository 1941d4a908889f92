// Size arithmetic for resizing and turning pictures.
export const MAX_SIDE = 16384;

export function targetSize({ srcW, srcH, width, height, keepRatio = true, percent }) {
  if (percent !== undefined && percent !== null && percent !== '') {
    const p = Number(percent);
    if (!(p > 0 && p <= 1000)) throw new Error('缩放比例需在 0% 到 1000% 之间');
    return clamp(Math.max(1, Math.round(srcW * p / 100)), Math.max(1, Math.round(srcH * p / 100)));
  }
  const w = width === '' || width == null ? null : Number(width);
  const hh = height === '' || height == null ? null : Number(height);
  for (const [v, n] of [[w, '宽度'], [hh, '高度']]) if (v !== null && !(Number.isInteger(v) && v >= 1)) throw new Error(`${n}需为正整数像素`);
  if (w === null && hh === null) throw new Error('请填写宽度或高度');
  if (keepRatio) {
    if (w !== null && hh !== null) {
      // Fit inside the box.
      const s = Math.min(w / srcW, hh / srcH);
      return clamp(Math.max(1, Math.round(srcW * s)), Math.max(1, Math.round(srcH * s)));
    }
    if (w !== null) return clamp(w, Math.max(1, Math.round(srcH * w / srcW)));
    return clamp(Math.max(1, Math.round(srcW * hh / srcH)), hh);
  }
  return clamp(w ?? srcW, hh ?? srcH);
}

function clamp(w, h) {
  if (w > MAX_SIDE || h > MAX_SIDE) throw new Error(`边长不能超过 ${MAX_SIDE} 像素`);
  return { width: w, height: h };
}

export function rotatedSize(w, h, degrees) {
  const d = ((Number(degrees) % 360) + 360) % 360;
  if (![0, 90, 180, 270].includes(d)) throw new Error('只支持 90° 的倍数旋转');
  return d === 90 || d === 270 ? { width: h, height: w } : { width: w, height: h };
}
