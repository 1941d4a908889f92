import { definePlugin, h, textInput, field, button, row, section, setChildren, errorLine, guarded, table, copyButton, output } from '../../kit/index.js';
import { inspectUrl, buildUrl, stripTracking } from './logic.js';

definePlugin({
  id: 'url-params-inspector',
  render(body) {
    const input = textInput({ placeholder: 'https://example.com/path?a=1&b=2#top', role: 'input', mono: true });
    const err = errorLine();
    const parts = h('div', { role: 'parts' });
    const params = h('div', { role: 'params' });
    const rebuilt = output({ role: 'rebuilt', placeholder: '编辑参数后生成的新链接' });
    let current = null;
    let rowsState = [];
    const rebuild = () => { if (current) rebuilt.set(buildUrl(current.href, rowsState)); };
    const drawParams = () => {
      setChildren(params, rowsState.length ? table(['参数名', '参数值（已解码）', ''], rowsState.map((p, i) => [
        h('input', { class: 'ql-tk-input ql-tk-mono', value: p.key, role: `key-${i}`, on: { input: (e) => { p.key = e.target.value; rebuild(); } } }),
        h('input', { class: 'ql-tk-input ql-tk-mono', value: p.value, role: `value-${i}`, on: { input: (e) => { p.value = e.target.value; rebuild(); } } }),
        button('删除', () => { rowsState.splice(i, 1); drawParams(); rebuild(); }, { variant: 'danger', role: `remove-${i}` }),
      ]), { role: 'param-table' }) : h('p', { class: 'ql-tk-muted', text: '没有查询参数' }));
    };
    const parse = () => guarded(err, () => {
      current = null; setChildren(parts); rowsState = []; drawParams(); rebuilt.set('');
      if (!input.value.trim()) return;
      const r = inspectUrl(input.value);
      if (r.error) throw new Error(r.error);
      current = r;
      setChildren(parts, table(null, [
        ['协议', r.protocol], ['主机', r.hostname], ['端口', r.explicitPort ? r.port : `${r.port}（默认）`], ['路径', r.pathname],
        ['路径分段', r.pathSegments.join('  /  ') || '（无）'], ['锚点', r.hash || '（无）'], ['源 (origin)', r.origin],
        ...(r.username ? [['用户名', r.username], ['密码', r.password]] : []),
        ...(r.hashParams.length ? [['锚点参数', r.hashParams.map((p) => `${p.key}=${p.value}`).join('\n')]] : []),
      ], { role: 'part-table' }));
      rowsState = r.params.map((p) => ({ ...p }));
      drawParams();
      rebuild();
    });
    input.addEventListener('input', parse);
    body.append(field('URL 链接', input), err.el, section('链接结构', parts),
      section('查询参数', params, row(button('＋ 添加参数', () => { if (!current) return; rowsState.push({ key: '', value: '' }); drawParams(); }, { variant: 'ghost', role: 'add' }),
        button('🧽 去除跟踪参数', () => guarded(err, () => { if (!current) return; input.value = stripTracking(current.href); parse(); }), { variant: 'ghost', role: 'strip' }))),
      section('重新生成的链接', rebuilt, copyButton(() => rebuilt.textContent)));
  },
});
