import { definePlugin, ioPanes, button, errorLine, guarded, select, field, row, h } from '../../kit/index.js';
import { encodeEntities, decodeEntities } from './logic.js';

definePlugin({
  id: 'html-entity-codec',
  render(body) {
    const io = ioPanes({ inputPlaceholder: '<a href="x">Tom & Jerry © 2024</a>' });
    const mode = select([['basic', '仅转义 & < > " \''], ['named', '同时使用命名实体'], ['all', '非 ASCII 全部转为 &#x;']], { role: 'mode' });
    const note = h('span', { class: 'ql-tk-muted', role: 'note' });
    const err = errorLine();
    io.actions.append(
      button('编码', () => guarded(err, () => { note.textContent = ''; io.output.value = encodeEntities(io.input.value, mode.value); }), { role: 'encode' }),
      button('解码', () => guarded(err, () => {
        const r = decodeEntities(io.input.value);
        io.output.value = r.text;
        note.textContent = r.unknown.length ? `未识别、原样保留：${r.unknown.join(' ')}` : '';
      }), { variant: 'ghost', role: 'decode' }), note);
    body.append(row(field('编码方式', mode)), io.el, err.el);
  },
});
