// CSS text for gradients and layered shadows from form values, checked before it is shown.
export function parseHexColor(v) {
  const m = /^#?([0-9a-f]{3}|[0-9a-f]{6})$/i.exec(String(v ?? '').trim());
  if (!m) return null;
  let h = m[1];
  if (h.length === 3) h = h.split('').map((c) => c + c).join('');
  return { r: parseInt(h.slice(0, 2), 16), g: parseInt(h.slice(2, 4), 16), b: parseInt(h.slice(4, 6), 16), hex: `#${h.toLowerCase()}` };
}

function num(v, name, lo, hi) {
  const n = Number(v);
  if (v === '' || v === null || !Number.isFinite(n) || n < lo || n > hi) throw new Error(`${name}需在 ${lo} 到 ${hi} 之间`);
  return n;
}

export function gradientCss({ type = 'linear', angle = 90, shape = 'circle', stops }) {
  if (!Array.isArray(stops) || stops.length < 2) throw new Error('至少需要两个颜色节点');
  const parts = stops.map((s, i) => {
    const c = parseHexColor(s.color);
    if (!c) throw new Error(`第 ${i + 1} 个颜色无效: ${s.color}`);
    const pos = num(s.position, `第 ${i + 1} 个位置`, 0, 100);
    return { c: c.hex, pos };
  }).sort((a, b) => a.pos - b.pos).map((s) => `${s.c} ${s.pos}%`);
  if (type === 'radial') return `radial-gradient(${shape === 'ellipse' ? 'ellipse' : 'circle'} at center, ${parts.join(', ')})`;
  if (type === 'conic') return `conic-gradient(from ${num(angle, '角度', 0, 360)}deg, ${parts.join(', ')})`;
  return `linear-gradient(${num(angle, '角度', 0, 360)}deg, ${parts.join(', ')})`;
}

export function shadowCss(layers) {
  if (!Array.isArray(layers) || !layers.length) return 'none';
  return layers.map((l, i) => {
    const c = parseHexColor(l.color);
    if (!c) throw new Error(`第 ${i + 1} 层阴影颜色无效: ${l.color}`);
    const x = num(l.x, 'X 偏移', -200, 200);
    const y = num(l.y, 'Y 偏移', -200, 200);
    const blur = num(l.blur, '模糊半径', 0, 300);
    const spread = num(l.spread, '扩展半径', -200, 200);
    const alpha = num(l.opacity, '不透明度', 0, 100) / 100;
    return `${l.inset ? 'inset ' : ''}${x}px ${y}px ${blur}px ${spread}px rgba(${c.r}, ${c.g}, ${c.b}, ${+alpha.toFixed(2)})`;
  }).join(', ');
}

// A soft, natural "smooth" shadow: several layers whose offset and blur grow while opacity falls.
export function smoothShadowLayers({ color = '#000000', distance = 16, strength = 20, layers = 4 }) {
  const n = Math.max(1, Math.min(8, Math.round(layers)));
  return Array.from({ length: n }, (_, i) => {
    const f = 2 ** i / 2 ** (n - 1);
    return { color, x: 0, y: Math.round(distance * f * 10) / 10, blur: Math.round(distance * 2 * f * 10) / 10, spread: 0, opacity: Math.round(strength / n * 10) / 10 };
  });
}
