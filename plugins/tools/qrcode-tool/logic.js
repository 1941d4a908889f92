// QR codes: reading goes through the jsQR runtime, making through the vault core's encoder.

/** The core's encoder when this Quillet has one: text → { size, modules } (rows of booleans). */
export function coreEncoder(g = globalThis) {
  const core = g.QuilletCore;
  return core && typeof core.qrEncode === 'function' ? (t) => core.qrEncode(t) : null;
}

/** Decodes RGBA pixels with jsQR; throws a readable message when there is no code. */
export function decodePixels(jsQR, data, width, height) {
  if (typeof jsQR !== 'function') throw new Error('二维码识别运行库 (jsQR) 尚未加载');
  const r = jsQR(data, width, height, { inversionAttempts: 'attemptBoth' });
  if (!r || typeof r.data !== 'string') throw new Error('未在图片中找到可识别的二维码');
  return r.data;
}

/** Dark-module rectangles for drawing: [x, y] of each dark module shifted by the quiet zone. */
export function darkModules(qr, border = 4) {
  const out = [];
  qr.modules.forEach((rowCells, y) => rowCells.forEach((dark, x) => { if (dark) out.push([x + border, y + border]); }));
  return { cells: out, side: qr.size + border * 2 };
}
