import { definePlugin, converterPanes, select, field, row, h } from '../../kit/index.js';
import { encodeEntities, decodeEntities } from './logic.js';

definePlugin({
  id: 'html-entity-codec',
  render(body) {
    const mode = select([['basic', '仅转义 & < > " \''], ['named', '同时使用命名实体'], ['all', '非 ASCII 全部转为 &#x;']], { role: 'mode' });
    const note = h('span', { class: 'ql-tk-muted', role: 'note' });
    converterPanes(body, {
      inputPlaceholder: '<a href="x">Tom & Jerry © 2024</a>',
      above: [row(field('编码方式', mode))],
      directions: [
        ['编码', (text) => { note.textContent = ''; return encodeEntities(text, mode.value); }, 'encode'],
        ['解码', (text) => {
          const r = decodeEntities(text);
          note.textContent = r.unknown.length ? `未识别、原样保留：${r.unknown.join(' ')}` : '';
          return r.text;
        }, 'decode'],
      ],
      after: [note],
    });
  },
});
