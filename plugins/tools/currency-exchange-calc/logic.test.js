import { test } from 'node:test';
import assert from 'node:assert/strict';
import { convert, validateRates, EXAMPLE_RATES, loadSaved, save, STORAGE_KEY, formatMoney } from './logic.js';

const memory = () => { const m = new Map(); return { getItem: (k) => (m.has(k) ? m.get(k) : null), setItem: (k, v) => m.set(k, String(v)) }; };

test('conversion through the yuan', () => {
  const r = { ...EXAMPLE_RATES, USD: 7.2, JPY: 0.048 };
  assert.equal(convert(100, 'USD', 'CNY', r), 720);
  assert.ok(Math.abs(convert(100, 'USD', 'JPY', r) - 15000) < 1e-9);
  assert.equal(formatMoney(15000, 'JPY'), '15,000');
  assert.equal(formatMoney(1234.5, 'USD'), '1,234.50');
  assert.throws(() => convert(NaN, 'USD', 'CNY', r), /金额/);
});

test('saving and loading, damaged storage', () => {
  const st = memory();
  assert.equal(loadSaved(st), null);
  save(st, { ...EXAMPLE_RATES, USD: '7.1' }, new Date('2024-05-01T00:00:00Z'));
  const l = loadSaved(st);
  assert.equal(l.rates.USD, 7.1);
  assert.equal(l.savedAt, '2024-05-01T00:00:00.000Z');
  st.setItem(STORAGE_KEY, '{bad');
  assert.equal(loadSaved(st), null);
  assert.throws(() => validateRates({ ...EXAMPLE_RATES, EUR: '0' }), /欧元 \(EUR\)/);
  assert.throws(() => validateRates({ ...EXAMPLE_RATES, CNY: 2 }), /必须为 1/);
});
