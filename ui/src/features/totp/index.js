// One-time codes (RFC 6238: 6 digits, 30-second step, HMAC-SHA-1) in the page, computed by the
// vault core, and the live widget of the detail pane.
import { expose } from '../../app/expose.js';
import { core } from '../../app/util.js';
import { links } from '../../app/links.js';
import { state } from '../../app/state.js';
import { escapeAttr } from '../../app/dom.js';
import { registerActions } from '../../app/actions.js';
import { extractTotpSecret } from '../../vault/otp-secret.js';

export { extractTotpSecret };

const STEP = 30;

// The codes themselves come from the vault core (core/src/totp.js), which the share page uses
// too. A secret that is not base32 gives null: the caller says the key is invalid.
export function base32ToBytes(text) {
  return core().base32ToBytes ? core().base32ToBytes(text) : null;
}

export async function computeTotpCode(secret) {
  if (!secret || typeof core().totpCode !== 'function') return null;
  return core().totpCode(secret);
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
      <button type="button" class="rounded-md border border-emerald-500/30 bg-[var(--bg-card)] px-2 py-0.5 text-xs text-emerald-700 hover:bg-emerald-500/20 dark:text-emerald-300"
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
