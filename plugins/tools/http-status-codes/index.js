import { definePlugin, h, textInput, field, errorLine, guarded, section, setChildren, table } from '../../kit/index.js';
import { searchStatus, searchHeaders, CLASSES } from './logic.js';

definePlugin({
  id: 'http-status-codes',
  render(body) {
    const q = textInput({ placeholder: '状态码、英文短语或中文关键词，如 404、4xx、限流、cache', role: 'query' });
    const err = errorLine();
    const codes = h('div', { role: 'codes' });
    const headers = h('div', { role: 'headers' });
    const update = () => guarded(err, () => {
      const hs = searchHeaders(q.value);
      setChildren(headers, hs.length ? table(['请求头 / 响应头', '类别', '含义'], hs.map((x) => [h('code', { text: x.name }), x.kind, x.desc])) : h('p', { class: 'ql-tk-muted', text: '没有匹配的头' }));
      setChildren(codes);
      const list = searchStatus(q.value);
      setChildren(codes, list.length ? table(['状态码', '短语', '含义', '分类'], list.map((x) => [h('b', { text: String(x.code) }), x.phrase, x.desc, CLASSES[String(x.code)[0]]])) : h('p', { class: 'ql-tk-muted', text: '没有匹配的状态码' }));
    });
    q.addEventListener('input', update);
    body.append(field('搜索', q), err.el, section('HTTP 状态码', codes), section('常见请求头与响应头', headers));
    update();
  },
});
