// Small form helpers shared by the calculator-style tools (numbers read with a clear message).
import { h, textInput, field, select } from '../../kit/index.js';

/** Reads a number from an input; `name` is the field's label in the error message. */
export function readNumber(el, name, { min = -Infinity, max = Infinity, integer = false, optional = false } = {}) {
  const raw = String(el.value ?? '').trim().replace(/[,，\s]/g, '');
  if (raw === '') {
    if (optional) return null;
    throw new Error(`请填写${name}`);
  }
  const n = Number(raw);
  if (!Number.isFinite(n)) throw new Error(`${name}不是有效的数字`);
  if (integer && !Number.isInteger(n)) throw new Error(`${name}需为整数`);
  if (n < min || n > max) throw new Error(`${name}需在 ${min} 到 ${max} 之间`);
  return n;
}

/** A labelled number input; returns { el, input }. */
export function numberField(label, { value = '', role, placeholder = '', hint, step = 'any' } = {}) {
  const input = textInput({ value, role, placeholder, type: 'text', mono: true, step });
  input.inputMode = 'decimal';
  return { el: field(label, input, hint), input };
}

export function selectField(label, options, { value, role, hint } = {}) {
  const input = select(options, { value, role });
  return { el: field(label, input, hint), input };
}

/** A grid of labelled fields. */
export function grid(...children) {
  return h('div', { style: { display: 'grid', gridTemplateColumns: 'repeat(auto-fill, minmax(170px, 1fr))', gap: '10px' } }, children);
}

/** A key figure: label above, value below (the value element carries the role). */
export function stat(label, role) {
  const value = h('div', { role, class: 'ql-tk-mono', style: { fontSize: '18px', fontWeight: '700', color: 'var(--tk-accent)' } });
  const el = h('div', { style: { padding: '8px 10px', borderRadius: '8px', background: 'var(--tk-bg-subtle)', border: '1px solid var(--tk-border)' } },
    h('div', { class: 'ql-tk-label', text: label }), value);
  return { el, value, set: (t) => { value.textContent = t; } };
}

/** Key figures from [label, role] rows, in order. */
export function stats(...rows) {
  return rows.map(([label, role]) => stat(label, role));
}

export function statGrid(...figures) {
  return h('div', { style: { display: 'grid', gridTemplateColumns: 'repeat(auto-fill, minmax(150px, 1fr))', gap: '8px' } }, figures.map((s) => s.el));
}

/** Calls fn on every input/change inside root (live tools). */
export function live(root, fn) {
  root.addEventListener('input', fn);
  root.addEventListener('change', fn);
}
