import { definePlugin, h, section, errorLine, guarded, output, copyButton, row, checkbox } from '../../kit/index.js';
import { gradientCss, shadowCss, smoothShadowLayers } from './logic.js';
import { numberField, selectField, grid, live } from '../_common/form.js';

const colorInput = (value, role) => h('input', { type: 'color', value, role, style: { width: '48px', height: '30px', border: 'none', background: 'none' } });

definePlugin({
  id: 'css-gradient-shadow',
  render(body) {
    const type = selectField('渐变类型', [['linear', '线性 linear'], ['radial', '径向 radial'], ['conic', '锥形 conic']], { role: 'type' });
    const angle = numberField('角度 (°)', { value: '135', role: 'angle' });
    const c1 = colorInput('#667eea', 'color1');
    const c2 = colorInput('#764ba2', 'color2');
    const p1 = numberField('起点位置 %', { value: '0', role: 'pos1' });
    const p2 = numberField('终点位置 %', { value: '100', role: 'pos2' });
    const sx = numberField('阴影 X', { value: '0', role: 'sx' });
    const sy = numberField('阴影 Y', { value: '12', role: 'sy' });
    const blur = numberField('模糊', { value: '32', role: 'blur' });
    const spread = numberField('扩展', { value: '-8', role: 'spread' });
    const opacity = numberField('不透明度 %', { value: '25', role: 'opacity' });
    const sc = colorInput('#1e293b', 'shadow-color');
    const inset = checkbox('内阴影 inset', { role: 'inset' });
    const smooth = checkbox('微质感多层柔和阴影', { role: 'smooth' });
    const err = errorLine();
    const preview = h('div', { role: 'preview', style: { height: '140px', borderRadius: '16px', margin: '12px 24px 28px' } });
    const css = output({ role: 'css' });
    const update = () => guarded(err, () => {
      const g = gradientCss({ type: type.input.value, angle: angle.input.value, stops: [{ color: c1.value, position: p1.input.value }, { color: c2.value, position: p2.input.value }] });
      const layers = smooth.input.checked
        ? smoothShadowLayers({ color: sc.value, distance: Number(sy.input.value) || 16, strength: Number(opacity.input.value) || 20, layers: 4 })
        : [{ color: sc.value, x: sx.input.value, y: sy.input.value, blur: blur.input.value, spread: spread.input.value, opacity: opacity.input.value, inset: inset.input.checked }];
      const s = shadowCss(layers);
      preview.style.background = g;
      preview.style.boxShadow = s;
      css.set(`background: ${g};\nbox-shadow: ${s};`);
    });
    body.append(section('渐变', grid(type.el, angle.el, p1.el, p2.el), row(h('span', { class: 'ql-tk-label', text: '颜色' }), c1, c2)),
      section('阴影', grid(sx.el, sy.el, blur.el, spread.el, opacity.el), row(h('span', { class: 'ql-tk-label', text: '阴影颜色' }), sc, inset, smooth)),
      err.el, section('预览', preview), section('CSS 代码', css, copyButton(() => css.textContent, { label: '复制 CSS' })));
    live(body, update);
    update();
  },
});
