import { definePlugin, h, textInput, field, errorLine, guarded, section, setChildren, table } from '../../kit/index.js';
import { lookup, PORTS } from './logic.js';

definePlugin({
  id: 'port-lookup',
  render(body) {
    const q = textInput({ placeholder: '端口号或服务名，如 3389、redis、数据库', role: 'query' });
    const err = errorLine();
    const note = h('p', { role: 'note', class: 'ql-tk-muted' });
    const out = h('div', { role: 'result' });
    const update = () => guarded(err, () => {
      setChildren(out);
      const r = lookup(q.value);
      note.textContent = r.note || `共 ${r.rows.length} 条`;
      setChildren(out, r.rows.length ? table(['端口', '协议', '服务', '用途'], r.rows.map((x) => [h('b', { text: String(x.port) }), x.proto, x.service, x.desc])) : h('p', { class: 'ql-tk-muted', text: '没有匹配的端口' }));
    });
    q.addEventListener('input', update);
    body.append(field(`搜索（收录 ${PORTS.length} 个常用端口）`, q), err.el, note, section('端口表', out));
    update();
  },
});
