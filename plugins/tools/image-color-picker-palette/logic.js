// Main colours by median cut over (a sample of) the opaque pixels, and colour text forms.
export function toHex([r, g, b]) {
  return `#${[r, g, b].map((v) => Math.round(v).toString(16).padStart(2, '0')).join('')}`.toUpperCase();
}

export function toHsl([r, g, b]) {
  const [R, G, B] = [r / 255, g / 255, b / 255];
  const max = Math.max(R, G, B);
  const min = Math.min(R, G, B);
  const l = (max + min) / 2;
  let h = 0;
  let s = 0;
  if (max !== min) {
    const d = max - min;
    s = l > 0.5 ? d / (2 - max - min) : d / (max + min);
    h = max === R ? (G - B) / d + (G < B ? 6 : 0) : max === G ? (B - R) / d + 2 : (R - G) / d + 4;
    h *= 60;
  }
  return `hsl(${Math.round(h)}, ${Math.round(s * 100)}%, ${Math.round(l * 100)}%)`;
}

export function palette(data, count = 6, maxSamples = 40000) {
  const n = Math.floor(data.length / 4);
  const step = Math.max(1, Math.floor(n / maxSamples));
  const px = [];
  for (let i = 0; i < n; i += step) if (data[i * 4 + 3] >= 128) px.push([data[i * 4], data[i * 4 + 1], data[i * 4 + 2]]);
  if (!px.length) return [];
  let boxes = [px];
  while (boxes.length < count) {
    // Split the box with the widest channel range; stop when no box can be split.
    // The cut goes through the middle of the range, so distinct colours never share a box.
    let best = -1, bestRange = 0, bestCh = 0, bestMid = 0;
    boxes.forEach((b, i) => {
      if (b.length < 2) return;
      for (let ch = 0; ch < 3; ch += 1) {
        let lo = 255, hi = 0;
        for (const p of b) { if (p[ch] < lo) lo = p[ch]; if (p[ch] > hi) hi = p[ch]; }
        if (hi - lo > bestRange) { bestRange = hi - lo; best = i; bestCh = ch; bestMid = (lo + hi) / 2; }
      }
    });
    if (best < 0) break;
    const b = boxes[best];
    boxes.splice(best, 1, b.filter((p) => p[bestCh] <= bestMid), b.filter((p) => p[bestCh] > bestMid));
  }
  const total = px.length;
  return boxes.filter((b) => b.length).map((b) => {
    const avg = [0, 1, 2].map((ch) => b.reduce((s, p) => s + p[ch], 0) / b.length);
    return { rgb: avg.map(Math.round), hex: toHex(avg), share: b.length / total };
  }).sort((a, b) => b.share - a.share)
    // Boxes of the same colour (a flat picture split in halves) are merged.
    .reduce((acc, c) => { const same = acc.find((x) => x.hex === c.hex); if (same) same.share += c.share; else acc.push(c); return acc; }, []);
}
