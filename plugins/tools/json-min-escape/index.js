import { definePlugin, ioPanes, button, errorLine, guarded, checkbox } from '../../kit/index.js';
import { minify, escape, unescapeJson } from './logic.js';

definePlugin({
  id: 'json-min-escape',
  render(body) {
    const io = ioPanes({ inputPlaceholder: '{\n  "name": "Quillet"\n}' });
    const bare = checkbox('转义时不加外层引号', { role: 'bare' });
    const err = errorLine();
    const act = (fn) => () => guarded(err, () => { io.output.value = fn(io.input.value); });
    io.actions.append(
      button('压缩为一行', act(minify), { role: 'minify' }),
      button('压缩并转义', act((t) => escape(minify(t), { bare: bare.input.checked })), { role: 'escape' }),
      button('反转义', act(unescapeJson), { variant: 'ghost', role: 'unescape' }), bare);
    body.append(io.el, err.el);
  },
});
