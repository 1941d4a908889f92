import { definePlugin, ioPanes, button, errorLine, guarded, textInput, field, row, h } from '../../kit/index.js';
import { encryptText, decryptText } from './logic.js';

definePlugin({
  id: 'aes-crypto-studio',
  render(body) {
    const io = ioPanes({ inputLabel: '明文 / 密文', outputLabel: '结果', inputPlaceholder: '要加密的文字，或以 QLAES1: 开头的密文', sensitive: true });
    const pass = textInput({ type: 'password', placeholder: '口令（请另行安全告知对方）', role: 'passphrase' });
    const busy = h('span', { class: 'ql-tk-muted', role: 'busy' });
    const err = errorLine();
    const run = (fn) => () => guarded(err, async () => {
      busy.textContent = '⏳ 正在派生密钥…';
      io.output.value = '';
      try { io.output.value = await fn(io.input.value, pass.value); busy.textContent = '✓ 完成'; } catch (e) { busy.textContent = ''; throw e; }
    });
    io.actions.append(button('🔒 加密', run(encryptText), { role: 'encrypt' }), button('🔓 解密', run(decryptText), { variant: 'ghost', role: 'decrypt' }),
      button('⇅ 结果移到输入', () => { io.input.value = io.output.value; io.output.value = ''; busy.textContent = ''; }, { variant: 'ghost', role: 'swap' }), busy);
    body.append(row(field('口令', pass)), io.el, err.el,
      h('p', { class: 'ql-tk-muted', text: 'AES-256-GCM + PBKDF2-SHA256（60 万次迭代），全部在本地完成，口令与明文不会离开本机。' }));
  },
});
