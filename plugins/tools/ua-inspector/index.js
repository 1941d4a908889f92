import { definePlugin, h, textArea, field, button, row, errorLine, guarded, section, setChildren, table } from '../../kit/index.js';
import { parseUA } from './logic.js';

definePlugin({
  id: 'ua-inspector',
  render(body) {
    const input = textArea({ rows: 4, role: 'input', placeholder: '粘贴 User-Agent，或点击“使用本机 UA”' });
    const err = errorLine();
    const out = h('div', { role: 'result' });
    const run = () => guarded(err, () => {
      setChildren(out);
      const r = parseUA(input.value);
      const v = (k, t) => h('span', { dataset: { k }, text: t || '—' });
      setChildren(out, table(null, [['浏览器 / 客户端', v('browser', `${r.browser}${r.browserVersion ? ` ${r.browserVersion}` : ''}`)], ['操作系统', v('os', `${r.os}${r.osVersion ? ` ${r.osVersion}` : ''}`)],
        ['渲染引擎', v('engine', `${r.engine}${r.engineVersion ? ` ${r.engineVersion}` : ''}`)], ['设备类型', v('device', r.device)], ['设备型号', v('model', r.model)], ['CPU 架构', v('arch', r.arch)],
        ['是否爬虫 / 程序', v('bot', r.bot ? '是' : '否')]]));
    });
    input.addEventListener('input', run);
    body.append(field('User-Agent', input), row(button('使用本机 UA', () => { input.value = navigator.userAgent; run(); }, { variant: 'ghost', role: 'mine' })), err.el, section('解析结果', out),
      h('p', { class: 'ql-tk-muted', text: 'UA 可以被任意修改，解析结果仅供参考。' }));
  },
});
