// One-time codes (RFC 6238: 6 digits, 30-second step, HMAC-SHA-1) computed in the page, and
// the live widget of the detail pane.
import { expose } from '../../app/expose.js';
import { links } from '../../app/links.js';
import { state } from '../../app/state.js';
import { escapeAttr } from '../../app/dom.js';
import { registerActions } from '../../app/actions.js';
import { extractTotpSecret } from '../../vault/otp-secret.js';

export { extractTotpSecret };

const STEP = 30;

const DIGITS = 6;
const B32 = 'ABCDEFGHIJKLMNOPQRSTUVWXYZ234567';

export function base32ToBytes(text) {
  const clean = String(text || '').replace(/=+$/, '').toUpperCase();
  const out = [];
  let bits = 0;
  let value = 0;
  for (const ch of clean) {
    const idx = B32.indexOf(ch);
    if (idx < 0) continue;
    value = (value << 5) | idx;
    bits += 5;
    if (bits >= 8) {
      bits -= 8;
      out.push((value >>> bits) & 0xff);
    }
  }
  return new Uint8Array(out);
}

export async function computeTotpCode(secret) {
  try {
    if (!secret) return null;
    const key = base32ToBytes(secret);
    if (!key.length) return null;
    const t = Math.floor(Date.now() / 1000);
    const counter = Math.floor(t / STEP);
    const remaining = STEP - (t % STEP);
    const msg = new Uint8Array(8);
    let c = counter;
    for (let i = 7; i >= 0; i--) {
      msg[i] = c & 0xff;
      c = Math.floor(c / 256);
    }
    const subtle = globalThis.crypto && globalThis.crypto.subtle;
    const k = await subtle.importKey('raw', key, { name: 'HMAC', hash: 'SHA-1' }, false, ['sign']);
    const mac = new Uint8Array(await subtle.sign('HMAC', k, msg));
    const off = mac[mac.length - 1] & 0x0f;
    const num = ((mac[off] & 0x7f) << 24) | (mac[off + 1] << 16) | (mac[off + 2] << 8) | mac[off + 3];
    const code = String(num % 10 ** DIGITS).padStart(DIGITS, '0');
    return { code, remaining };
  } catch {
    // No WebCrypto here (an insecure context) or a key it refuses: no code, the caller says so.
    return null;
  }
}

// Markup of the live widget; the detail pane places it and calls refreshActiveDetailTotp.
export function renderTotpWidget(item) {
  const secret = extractTotpSecret(item);
  if (!secret) return '';
  return `
<div id="detail-totp-widget" class="ql-totp-widget rounded-xl border border-emerald-500/30 bg-emerald-500/10 p-3" data-item-id="${escapeAttr(item.id)}">
  <div class="flex items-center justify-between gap-2">
    <div class="flex items-center gap-2">
      <span class="rounded-md bg-emerald-600 px-1.5 py-0.5 text-[10px] font-bold text-white">2FA · TOTP</span>
      <span class="text-xs text-[color:var(--text-secondary)]">RFC 6238 动态双因子验证码</span>
    </div>
    <div class="flex items-center gap-2">
      <span id="detail-totp-remaining" class="font-mono text-xs text-[color:var(--text-secondary)]">--s</span>
      <button type="button" class="rounded-md border border-emerald-500/30 bg-[var(--bg-card)] px-2 py-0.5 text-xs text-emerald-700 hover:bg-emerald-500/20"
        data-action="copy-totp-code" data-item-id="${escapeAttr(item.id)}">🛡️ 复制动态码</button>
    </div>
  </div>
  <div id="detail-totp-code" class="mt-2 font-mono text-3xl font-bold tracking-widest text-[color:var(--text-primary)]">--- ---</div>
  <div class="mt-2 h-1.5 w-full overflow-hidden rounded bg-[var(--bg-subtle)]">
    <div id="detail-totp-bar" class="h-full rounded bg-emerald-500" style="width:100%"></div>
  </div>
</div>`;
}

let refreshSeq = 0;

export async function refreshActiveDetailTotp() {
  const widget = document.getElementById('detail-totp-widget');
  if (!widget) return;
  const id = widget.dataset.itemId;
  const item = (state.vaultItems || []).find((x) => x && String(x.id) === id);
  const seq = ++refreshSeq;
  const result = item ? await computeTotpCode(extractTotpSecret(item)) : null;
  // A newer refresh (or a re-render) has taken over.
  if (seq !== refreshSeq || !widget.isConnected) return;
  const codeEl = widget.querySelector('#detail-totp-code');
  const remEl = widget.querySelector('#detail-totp-remaining');
  const bar = widget.querySelector('#detail-totp-bar');
  if (!result) {
    if (codeEl) codeEl.textContent = '密钥格式无效';
    if (remEl) remEl.textContent = '--s';
    if (bar) bar.style.width = '0%';
    return;
  }
  if (codeEl) codeEl.textContent = `${result.code.slice(0, 3)} ${result.code.slice(3)}`;
  if (remEl) remEl.textContent = `${result.remaining}s`;
  if (bar) {
    bar.style.width = `${Math.round((result.remaining / STEP) * 100)}%`;
    const urgent = result.remaining <= 5;
    bar.classList.toggle('bg-red-500', urgent);
    bar.classList.toggle('bg-emerald-500', !urgent);
    widget.dataset.urgent = urgent ? '1' : '0';
  }
}

let timer = null;

export function init() {
  expose({ extractTotpSecret, base32ToBytes, computeTotpCode, refreshActiveDetailTotp, renderTotpWidget });
  registerActions({
    'copy-totp-code': (el, event) => links.copyItemQuickPart(el.dataset.itemId, 'totp', el, event),
  });
  // Does nothing while no widget is on screen (refresh returns at once).
  if (!timer) {
    timer = setInterval(() => {
      if (state.currentAppMode === 'vault') refreshActiveDetailTotp();
    }, 1000);
  }
}
