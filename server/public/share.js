// Recipient page shell. The page reads the share id from its path and the key from the fragment
// (which never reaches the server); opening the envelope is added with the recipient flow.
const status = document.getElementById('share-status');
const id = decodeURIComponent(location.pathname.split('/').pop() || '');
const hasKey = location.hash.length > 1;
if (!id || !hasKey) {
  status.textContent = '链接不完整：缺少或损坏了「#」后面的密钥';
} else if (!globalThis.QuilletCore) {
  status.textContent = '页面组件加载失败，请刷新重试';
} else {
  status.textContent = '链接已就绪。';
}
