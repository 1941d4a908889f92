import { definePlugin, h, button, row, errorLine, guarded, section, downloadBlob, setChildren, checkbox } from '../../kit/index.js';
import { imageSource, chosenImage, makeCanvas, canvasToBlob, baseName } from '../_common/image.js';
import { gridRects, centreSquare } from './logic.js';
import { numberField, readNumber, grid } from '../_common/form.js';

definePlugin({
  id: 'image-grid-splitter',
  render(body) {
    let pieces = [];
    const err = errorLine();
    const src = imageSource(err);
    const rows = numberField('行数', { value: '3', role: 'rows' });
    const cols = numberField('列数', { value: '3', role: 'cols' });
    const square = checkbox('先居中裁成正方形（朋友圈九宫格）', { role: 'square' });
    const out = h('div', { role: 'pieces', style: { display: 'grid', gap: '4px' } });
    const outInfo = h('div', { role: 'result-info' });
    const split = () => guarded(err, async () => {
      const bmp = chosenImage(src);
      const r = readNumber(rows.input, '行数', { integer: true, min: 1, max: 20 });
      const c = readNumber(cols.input, '列数', { integer: true, min: 1, max: 20 });
      const sq = square.input.checked ? centreSquare(bmp.width, bmp.height) : { x: 0, y: 0, w: bmp.width, h: bmp.height };
      const W = sq.size ?? sq.w;
      const H = sq.size ?? sq.h;
      const rects = gridRects(W, H, r, c);
      pieces = await Promise.all(rects.map(async (p) => {
        const cv = makeCanvas(p.w, p.h);
        cv.getContext('2d').drawImage(bmp, sq.x + p.x, sq.y + p.y, p.w, p.h, 0, 0, p.w, p.h);
        cv.className = 'ql-tk-canvas';
        cv.dataset.piece = `${p.row}-${p.col}`;
        cv.style.width = '100%';
        return { ...p, canvas: cv, blob: await canvasToBlob(cv, 'image/png') };
      }));
      out.style.gridTemplateColumns = `repeat(${c}, minmax(0, 1fr))`;
      setChildren(out, pieces.map((p) => h('div', { style: { display: 'flex', flexDirection: 'column', gap: '2px' } }, p.canvas,
        button(`⬇ ${p.row}-${p.col}`, () => downloadBlob(`${baseName(src.file)}_${p.row}-${p.col}.png`, p.blob), { variant: 'ghost', role: `download-${p.row}-${p.col}` }))));
      outInfo.textContent = `已切成 ${pieces.length} 张（${r} 行 × ${c} 列），每张约 ${rects[0].w} × ${rects[0].h}`;
    });
    const all = () => guarded(err, () => {
      if (!pieces.length) throw new Error('请先切图');
      pieces.forEach((p, i) => setTimeout(() => downloadBlob(`${baseName(src.file)}_${p.row}-${p.col}.png`, p.blob), i * 250));
    });
    body.append(src.el, grid(rows.el, cols.el), row(square), row(button('切图', split, { role: 'split' }), button('全部下载', all, { variant: 'ghost', role: 'download-all' })),
      err.el, section('结果（按行从左到右）', outInfo, out));
  },
});
