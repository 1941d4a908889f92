// Markdown and HTML shown in a tool are sanitised (no script, no handlers, no styles that could
// restyle the app) and kept offline: images load only from data: addresses, links do not navigate.
import { marked } from 'marked';
import DOMPurify from 'dompurify';

const purifier = DOMPurify(window);
purifier.addHook('afterSanitizeAttributes', (node) => {
  if (node.nodeName === 'IMG') {
    const src = node.getAttribute('src') || '';
    if (!/^data:image\/(png|jpe?g|gif|webp|bmp);base64,/i.test(src)) {
      node.removeAttribute('src');
      node.removeAttribute('srcset');
      node.setAttribute('data-alt', node.getAttribute('alt') || '');
      node.setAttribute('alt', `[外部图片未加载: ${node.getAttribute('alt') || src}]`);
      node.setAttribute('data-blocked-src', src);
    }
  }
  if (node.nodeName === 'A' && node.hasAttribute('href')) {
    node.setAttribute('data-href', node.getAttribute('href'));
    node.removeAttribute('href');
    if (!node.hasAttribute('title')) { node.setAttribute('title', node.getAttribute('data-href')); node.setAttribute('data-title-added', ''); }
    node.style.textDecoration = 'underline';
  }
});
const CONFIG = { FORBID_TAGS: ['style', 'form', 'input', 'button', 'textarea', 'select', 'iframe', 'object', 'embed', 'video', 'audio', 'source', 'link', 'meta', 'base'],
  FORBID_ATTR: ['style', 'class', 'id'], RETURN_DOM_FRAGMENT: true };

export function sanitize(html) {
  return purifier.sanitize(String(html ?? ''), CONFIG);
}

/** Markdown (GitHub flavour) to a sanitised fragment. */
export function markdownToFragment(md) {
  return sanitize(marked.parse(String(md ?? ''), { gfm: true, breaks: false, async: false }));
}

/** Markdown to sanitised HTML text (what a user copies). */
// Restoring image addresses happens in a document without a browsing context, where nothing loads.
export function inertBox() {
  return document.implementation.createHTMLDocument('').createElement('div');
}

/** Puts the link and image addresses back (only ever inside an inert box). */
export function restoreAddresses(box) {
  for (const a of box.querySelectorAll('a[data-href]')) {
    a.setAttribute('href', a.getAttribute('data-href'));
    a.removeAttribute('data-href');
    if (a.hasAttribute('data-title-added')) { a.removeAttribute('title'); a.removeAttribute('data-title-added'); }
    a.removeAttribute('style');
  }
  for (const img of box.querySelectorAll('img[data-blocked-src]')) {
    img.setAttribute('src', img.getAttribute('data-blocked-src'));
    img.removeAttribute('data-blocked-src');
    const alt = img.getAttribute('data-alt');
    img.removeAttribute('data-alt');
    if (alt) img.setAttribute('alt', alt); else img.removeAttribute('alt');
  }
  return box;
}

export function markdownToSafeHtml(md) {
  const box = inertBox();
  box.append(markdownToFragment(md));
  return restoreAddresses(box).innerHTML;
}

/** The preview box: a styled container that keeps its links inert. */
export function previewBox(h, role = 'preview') {
  return h('div', { role, class: 'ql-tk-md-preview', style: { padding: '10px 14px', borderRadius: '8px', border: '1px solid var(--tk-border)',
    background: 'var(--tk-bg)', overflow: 'auto', maxHeight: '520px', lineHeight: '1.65' },
  on: { click: (e) => { if (e.target.closest('a')) e.preventDefault(); } } });
}
