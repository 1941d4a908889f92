import { definePlugin, h, textArea, button, errorLine, guarded, select, checkbox, row, panes, copyButton, output, setChildren } from '../../kit/index.js';
import { formatJson, tokens } from './logic.js';

definePlugin({
  id: 'json-formatter',
  render(body) {
    const input = textArea({ placeholder: '{"name":"Quillet","tags":["vault",1,true,null]}', rows: 14, role: 'input' });
    const out = output({ role: 'output', placeholder: '格式化结果' });
    const indent = select([['2', '缩进 2 空格'], ['4', '缩进 4 空格'], ['tab', 'Tab 缩进']], { role: 'indent' });
    const sort = checkbox('按键名排序', { role: 'sort' });
    const status = h('span', { class: 'ql-tk-ok', role: 'status' });
    const err = errorLine();
    let plain = '';
    const run = (mode) => guarded(err, () => {
      status.textContent = '';
      plain = formatJson(input.value, { indent: mode === 'min' ? 0 : indent.value, sort: sort.input.checked });
      if (mode === 'min') plain = JSON.stringify(JSON.parse(plain));
      setChildren(out, tokens(plain).map(([k, t]) => (k ? h('span', { class: `ql-tk-j-${k}`, text: t }) : t)));
      status.textContent = '✓ JSON 有效';
      return true;
    });
    const fail = () => { plain = ''; out.set(''); };
    body.append(
      row(button('格式化', () => { if (run('pretty') === undefined) fail(); }, { role: 'format' }),
        button('压缩', () => { if (run('min') === undefined) fail(); }, { variant: 'ghost', role: 'minify' }), indent, sort, status),
      panes(input, h('div', { class: 'ql-tk-pane' }, row(copyButton(() => plain)), out)), err.el);
  },
});
