// Rectangles of an rows × cols grid; the last row and column take the remainder so every pixel
// lands in exactly one piece.
export function gridRects(width, height, rows, cols) {
  for (const [v, n] of [[rows, '行数'], [cols, '列数']]) if (!Number.isInteger(v) || v < 1 || v > 20) throw new Error(`${n}需为 1 到 20 的整数`);
  if (rows > height || cols > width) throw new Error('行列数不能超过图片的像素尺寸');
  const xs = Array.from({ length: cols + 1 }, (_, i) => Math.round((i * width) / cols));
  const ys = Array.from({ length: rows + 1 }, (_, i) => Math.round((i * height) / rows));
  const out = [];
  for (let r = 0; r < rows; r += 1) for (let c = 0; c < cols; c += 1) out.push({ row: r + 1, col: c + 1, x: xs[c], y: ys[r], w: xs[c + 1] - xs[c], h: ys[r + 1] - ys[r] });
  return out;
}

// Square crop in the middle, for the nine-square social media layout.
export function centreSquare(width, height) {
  const s = Math.min(width, height);
  return { x: Math.floor((width - s) / 2), y: Math.floor((height - s) / 2), size: s };
}
