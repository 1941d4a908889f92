import { definePlugin, h, textInput, textArea, select, button, errorLine, guarded, row, field, section, output, copyButton, checkbox, table, setChildren } from '../../kit/index.js';
import { buildCurl, parseCurl } from './logic.js';

definePlugin({
  id: 'curl-builder',
  render(body) {
    const method = select(['GET', 'POST', 'PUT', 'PATCH', 'DELETE', 'HEAD', 'OPTIONS'], { role: 'method' });
    const url = textInput({ placeholder: 'https://api.example.com/v1/items', mono: true, role: 'url' });
    const headers = textArea({ placeholder: 'Content-Type: application/json\nAuthorization: Bearer …', rows: 4, role: 'headers' });
    const data = textArea({ placeholder: '请求体（可选）', rows: 4, role: 'body' });
    const insecure = checkbox('-k 忽略证书', { role: 'insecure' });
    const compressed = checkbox('--compressed', { role: 'compressed' });
    const built = output({ role: 'command', placeholder: '生成的 cURL 命令' });
    const cmd = textArea({ placeholder: "curl -X POST 'https://…' -H 'Accept: */*' -d '…'", rows: 5, role: 'curl' });
    const parsed = h('div', { role: 'parsed' });
    const err = errorLine();
    const build = () => guarded(err, () => built.set(buildCurl({ method: method.value, url: url.value, headers: headers.value,
      body: data.value, insecure: insecure.input.checked, compressed: compressed.input.checked })));
    const parse = () => guarded(err, () => {
      const r = parseCurl(cmd.value);
      setChildren(parsed, table(['部分', '内容'], [
        ['方法', h('span', { role: 'p-method', text: r.method })], ['地址', h('span', { class: 'ql-tk-mono', role: 'p-url', text: r.url })],
        ['请求头', h('pre', { class: 'ql-tk-mono', role: 'p-headers', text: r.headers.join('\n') })],
        ['请求体', h('pre', { class: 'ql-tk-mono', role: 'p-body', text: r.data.join('&') })],
        ['认证', r.user ? '已包含 -u 用户凭据（请勿外传）' : ''], ['其他选项', r.flags.join(' ')],
      ]));
      method.value = [...method.options].some((o) => o.value === r.method) ? r.method : 'GET';
      url.value = r.url; headers.value = r.headers.join('\n'); data.value = r.data.join('&');
    });
    body.append(
      section('生成命令', row(method, url), field('请求头（每行一个）', headers), field('请求体', data), row(insecure, compressed,
        button('生成 cURL', build, { role: 'build' }), copyButton(() => built.textContent)), built),
      section('解析命令', cmd, row(button('解析', parse, { variant: 'ghost', role: 'parse' })), parsed),
      err.el);
  },
});
