import { definePlugin, h, textArea, textInput, button, errorLine, guarded, row, field, table, setChildren, copyButton, filePicker, readFile, checkbox } from '../../kit/index.js';
import { hashText, digestAll } from './logic.js';

definePlugin({
  id: 'crypto-hasher',
  render(body) {
    const input = textArea({ placeholder: '输入要计算摘要的文本', rows: 6, role: 'input' });
    const key = textInput({ placeholder: 'HMAC 密钥（留空则计算普通摘要）', type: 'password', role: 'hmac-key' });
    const upper = checkbox('大写十六进制', { role: 'upper' });
    const result = h('div', { role: 'result' });
    const source = h('p', { class: 'ql-tk-muted', role: 'source' });
    const err = errorLine();
    const show = (rows, what) => {
      source.textContent = what;
      setChildren(result, table(['算法', '十六进制', 'Base64', ''], rows.map((r) => {
        const hex = upper.input.checked ? r.hex.toUpperCase() : r.hex;
        return [r.alg, h('span', { class: 'ql-tk-mono', role: `hex-${r.alg}`, text: hex }), h('span', { class: 'ql-tk-mono', text: r.base64 }), copyButton(hex)];
      })));
    };
    const run = () => guarded(err, async () => show(await hashText(input.value, { hmacKey: key.value }), `文本（UTF-8，${new TextEncoder().encode(input.value).length} 字节）`));
    const file = filePicker('📂 计算文件摘要', (files) => guarded(err, async () => {
      const buf = new Uint8Array(await readFile(files[0], 'arrayBuffer'));
      show(await digestAll(buf, { hmacKey: key.value }), `文件 ${files[0].name}（${buf.length} 字节）`);
    }), { role: 'file' });
    body.append(input, row(field('HMAC 密钥', key), upper), row(button('计算', run, { role: 'hash' }), file),
      h('p', { class: 'ql-tk-muted', text: '全部在本地计算；不提供已被攻破的 MD5。' }), err.el, source, result);
  },
});
