import { definePlugin, h, textArea, button, errorLine, guarded, row, panes, section, output, table, setChildren, copyButton } from '../../kit/index.js';
import { decodeJwt, timeClaims } from './logic.js';

definePlugin({
  id: 'jwt-inspector',
  render(body) {
    const input = textArea({ placeholder: 'eyJhbGciOiJIUzI1NiIs…', rows: 5, role: 'input' });
    const header = output({ role: 'header' });
    const payload = output({ role: 'payload' });
    const claims = h('div', { role: 'claims' });
    const err = errorLine();
    const run = () => guarded(err, () => {
      header.set(''); payload.set(''); claims.replaceChildren();
      const r = decodeJwt(input.value);
      header.set(JSON.stringify(r.header, null, 2));
      payload.set(JSON.stringify(r.payload, null, 2));
      setChildren(claims, table(['声明', '时间 (UTC)', '状态'], timeClaims(r.payload)),
        h('p', { class: 'ql-tk-muted', text: `算法 ${r.header.alg || '未知'}；签名未校验（需要密钥），仅解码查看。` }));
    });
    input.addEventListener('input', () => { if (input.value.trim()) run(); });
    body.append(input, row(button('解析', run, { role: 'decode' })), err.el,
      panes(section('头部 Header', header, copyButton(() => header.textContent)), section('载荷 Payload', payload, copyButton(() => payload.textContent))), claims);
  },
});
