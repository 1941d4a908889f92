// Password generator: random passwords, word pass phrases and PINs, with entropy labels and a
// short in-memory history. The same functions back the editor's inline rules and the audit's
// one-click replacement.
import { expose } from '../../app/expose.js';
import { onLock } from '../../app/notify.js';
import { registerActions } from '../../app/actions.js';
import { escapeHtml, renderLucideIcons, showTab, hideDialog, showDialog, fillRows } from '../../app/dom.js';
import { copyToClipboard } from '../clipboard/index.js';

export const DICEWARE_WORDS = [
  'falcon', 'summit', 'cobalt', 'matrix', 'prism', 'timber', 'beacon', 'canyon', 'nebula', 'velvet',
  'orbit', 'wizard', 'zenith', 'shield', 'jaguar', 'harbor', 'kinetic', 'marble', 'panther', 'quantum',
  'shadow', 'thunder', 'ultra', 'mystic', 'vortex', 'anchor', 'breeze', 'cedar', 'delta', 'eagle',
  'forest', 'galaxy', 'horizon', 'island', 'jupiter', 'knight', 'legend', 'meteor', 'native', 'oasis',
  'phoenix', 'quartz', 'river', 'silver', 'titan', 'valley', 'winter', 'aurora', 'castle', 'dragon',
  'empire', 'glacier', 'haven', 'monarch', 'ocean', 'palace', 'radiant', 'tempest', 'vector', 'zephyr',
];

const LOWER_ALL = 'abcdefghijklmnopqrstuvwxyz';
const UPPER_ALL = 'ABCDEFGHIJKLMNOPQRSTUVWXYZ';
const DIGITS_ALL = '0123456789';
// The sets without the characters that read alike (i l o, I O, 0 1).
const withoutLookAlikes = (set) => set.replace(/[iloIO01]/g, '');
const LOWER_SAFE = withoutLookAlikes(LOWER_ALL);
const UPPER_SAFE = withoutLookAlikes(UPPER_ALL);
const DIGITS_SAFE = withoutLookAlikes(DIGITS_ALL);
const SYMBOLS = '!@#$%^&*-_=+';
const HISTORY_LIMIT = 6;

export const genHistoryList = [];
let currentGenMode = 'random';

export function randomUint32s(count) {
  const out = new Uint32Array(count);
  // getRandomValues refuses more than 64 KiB per call.
  for (let i = 0; i < count; i += 16384) crypto.getRandomValues(out.subarray(i, Math.min(count, i + 16384)));
  return out;
}

export function generateStrongPassword(length = 16, upper = true, lower = true, digits = true, symbols = true, excludeAmbiguous = true) {
  let pool = '';
  if (lower) pool += excludeAmbiguous ? LOWER_SAFE : LOWER_ALL;
  if (upper) pool += excludeAmbiguous ? UPPER_SAFE : UPPER_ALL;
  if (digits) pool += excludeAmbiguous ? DIGITS_SAFE : DIGITS_ALL;
  if (symbols) pool += SYMBOLS;
  if (!pool) pool = LOWER_SAFE + DIGITS_SAFE;
  const n = Math.max(1, Math.floor(Number(length) || 16));
  const values = randomUint32s(n);
  let out = '';
  for (let i = 0; i < n; i++) out += pool[values[i] % pool.length];
  return out;
}

export function generatePassphrase(words = 4, separator = '-', capitalize = true, appendNumber = true) {
  const n = Math.max(1, Math.floor(Number(words) || 4));
  const values = randomUint32s(n + 1);
  const list = [];
  for (let i = 0; i < n; i++) {
    const w = DICEWARE_WORDS[values[i] % DICEWARE_WORDS.length];
    list.push(capitalize ? w[0].toUpperCase() + w.slice(1) : w);
  }
  let out = list.join(separator);
  if (appendNumber) out += separator + String((values[n] % 90) + 10);
  return out;
}

export function generatePin(length = 6) {
  const n = Math.max(1, Math.floor(Number(length) || 6));
  return Array.from(randomUint32s(n), (v) => String(v % 10)).join('');
}

// The badge counts the nominal class sizes whatever the ambiguity setting.
export function estimateGeneratorEntropy(mode, opts = {}) {
  let bits;
  if (mode === 'phrase') {
    bits = opts.words * Math.log2(DICEWARE_WORDS.length) + (opts.appendNumber ? 6.5 : 0);
  } else if (mode === 'pin') {
    bits = opts.length * 3.32;
  } else {
    let pool = (opts.lower ? 24 : 0) + (opts.upper ? 24 : 0) + (opts.digits ? 8 : 0) + (opts.symbols ? 12 : 0);
    if (!pool) pool = 26;
    bits = opts.length * Math.log2(pool);
  }
  return Math.round(bits * 10) / 10;
}

export function entropyStrengthLabel(bits) {
  if (bits >= 90) return '银行级极强';
  if (bits >= 60) return '强 (推荐)';
  if (bits >= 40) return '中等';
  return '仅限设备锁屏';
}

export function crackTimeLabel(bits) {
  if (bits >= 100) return '预计破解: > 3.5 亿年';
  if (bits >= 75) return '预计破解: > 4000 年';
  if (bits >= 50) return '预计破解: 约 8 个月';
  return '预计破解: 数秒~数分钟';
}

const $ = (id) => document.getElementById(id);

function readInt(id, min, max, fallback) {
  const el = $(id);
  const v = el ? parseInt(el.value, 10) : NaN;
  if (!Number.isFinite(v)) return fallback;
  return Math.min(max, Math.max(min, v));
}

function readCheck(id, fallback) {
  const el = $(id);
  return el ? !!el.checked : fallback;
}

function readSeparator() {
  const checked = document.querySelector('input[name="genSeparator"]:checked');
  return checked ? checked.value : '-';
}

export function readGeneratorOptions() {
  return {
    length: readInt('genLength', 8, 64, 18),
    upper: readCheck('genUpper', true),
    lower: readCheck('genLower', true),
    digits: readCheck('genDigits', true),
    symbols: readCheck('genSymbols', true),
    excludeAmbiguous: readCheck('genExcludeAmbiguous', true),
    words: readInt('genWords', 3, 8, 4),
    separator: readSeparator(),
    capitalize: readCheck('genCapitalize', true),
    appendNumber: readCheck('genAppendNumber', true),
    pinLength: readInt('genPinLength', 4, 12, 6),
  };
}

function localTimeLabel(d = new Date()) {
  const p = (n) => String(n).padStart(2, '0');
  return `${p(d.getHours())}:${p(d.getMinutes())}:${p(d.getSeconds())}`;
}

export function regenerateQuickPassword() {
  const o = readGeneratorOptions();
  let password;
  let bits;
  if (currentGenMode === 'phrase') {
    password = generatePassphrase(o.words, o.separator, o.capitalize, o.appendNumber);
    bits = estimateGeneratorEntropy('phrase', { words: o.words, appendNumber: o.appendNumber });
  } else if (currentGenMode === 'pin') {
    password = generatePin(o.pinLength);
    bits = estimateGeneratorEntropy('pin', { length: o.pinLength });
  } else {
    password = generateStrongPassword(o.length, o.upper, o.lower, o.digits, o.symbols, o.excludeAmbiguous);
    bits = estimateGeneratorEntropy('random', o);
  }
  const out = $('genResult');
  if (out) out.textContent = password;
  const ent = $('genEntropyBadge');
  if (ent) ent.textContent = `信息熵: ${bits.toFixed(1)} bits · ${entropyStrengthLabel(bits)}`;
  const crack = $('genCrackBadge');
  if (crack) crack.textContent = crackTimeLabel(bits);
  const setLabel = (id, v) => { const el = $(id); if (el) el.textContent = String(v); };
  setLabel('genLengthValue', o.length);
  setLabel('genWordsValue', o.words);
  setLabel('genPinLengthValue', o.pinLength);
  genHistoryList.unshift({ password, time: localTimeLabel() });
  genHistoryList.length = Math.min(genHistoryList.length, HISTORY_LIMIT);
  renderGeneratorHistory();
  return password;
}

function renderGeneratorHistory() {
  const empty = '<div class="text-xs text-[color:var(--text-muted)] py-2 text-center">暂无生成记录</div>';
  fillRows($('genHistoryList'), genHistoryList, empty, (h, i) => `
    <div class="flex items-center gap-2 py-1 border-b border-[color:var(--border-subtle)] last:border-0" data-gen-history-row>
      <code class="flex-1 min-w-0 truncate font-mono text-xs text-[color:var(--text-primary)] select-all">${escapeHtml(h.password)}</code>
      <span class="text-[10px] text-[color:var(--text-muted)] shrink-0">${escapeHtml(h.time)}</span>
      <button type="button" class="shrink-0 text-[11px] px-2 py-0.5 rounded bg-[color:var(--bg-subtle)] hover:bg-cyan-100 text-[color:var(--text-secondary)]"
        data-action="copyGeneratorHistoryEntry" data-index="${i}" data-copied-label="✓ 已复制">复制</button>
    </div>`);
}

export function switchGenMode(mode) {
  currentGenMode = ['random', 'phrase', 'pin'].includes(mode) ? mode : 'random';
  showTab('gen-mode', currentGenMode, ['bg-[color:var(--bg-card)]', 'shadow', 'text-cyan-700'], ['text-[color:var(--text-secondary)]']);
  return regenerateQuickPassword();
}

export function applyDesktopGenPreset(preset) {
  const set = (id, v) => { const el = $(id); if (el) { if (typeof v === 'boolean') el.checked = v; else el.value = String(v); } };
  if (preset === 'strong') {
    set('genLength', 18); set('genUpper', true); set('genLower', true); set('genDigits', true); set('genSymbols', true);
    return switchGenMode('random');
  }
  if (preset === 'alnum') {
    set('genLength', 16); set('genUpper', true); set('genLower', true); set('genDigits', true); set('genSymbols', false);
    return switchGenMode('random');
  }
  if (preset === 'phrase') return switchGenMode('phrase');
  if (preset === 'pin6') {
    set('genPinLength', 6);
    return switchGenMode('pin');
  }
  return regenerateQuickPassword();
}

export function openGeneratorModal() {
  const modal = $('generatorModal');
  if (!modal) return;
  showDialog(modal);
  switchGenMode(currentGenMode);
  renderLucideIcons(modal);
}

export function closeGeneratorModal() {
  const modal = $('generatorModal');
  if (!modal) return;
  hideDialog(modal);
}

// Locking: the dialog closes and forgets what it generated.
export function wipeGeneratorForLock() {
  closeGeneratorModal();
  genHistoryList.length = 0;
  renderGeneratorHistory();
  const out = $('genResult');
  if (out) out.textContent = '';
}

export function copyGeneratedPassword(button) {
  const text = $('genResult')?.textContent || '';
  if (!text) return;
  copyToClipboard(text, true, button instanceof Element ? button : null);
}

export function clearGeneratorHistory() {
  genHistoryList.length = 0;
  renderGeneratorHistory();
}

export function init() {
  // A lock drops what this feature holds and closes its dialogs.
  onLock(() => wipeGeneratorForLock());
  registerActions({
    openGeneratorModal: () => openGeneratorModal(),
    closeGeneratorModal: () => closeGeneratorModal(),
    generatorBackdrop: (el, e) => { if (e.target === el) closeGeneratorModal(); },
    switchGenMode: (el) => switchGenMode(el.dataset.mode),
    applyDesktopGenPreset: (el) => applyDesktopGenPreset(el.dataset.preset),
    regenerateQuickPassword: () => regenerateQuickPassword(),
    copyGeneratedPassword: (el) => copyGeneratedPassword(el),
    clearGeneratorHistory: () => clearGeneratorHistory(),
    copyGeneratorHistoryEntry: (el) => {
      const entry = genHistoryList[Number(el.dataset.index)];
      if (entry) copyToClipboard(entry.password, true, el);
    },
  });
  expose({
    DICEWARE_WORDS, genHistoryList, generateStrongPassword, openGeneratorModal, closeGeneratorModal,
    switchGenMode, applyDesktopGenPreset, regenerateQuickPassword, copyGeneratedPassword,
  });
}
