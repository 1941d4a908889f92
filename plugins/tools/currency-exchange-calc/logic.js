// Conversion through the yuan with rates the user keeps up to date (nothing is fetched).
export const CURRENCIES = [
  ['CNY', '人民币'], ['USD', '美元'], ['EUR', '欧元'], ['JPY', '日元'], ['HKD', '港币'], ['GBP', '英镑'], ['KRW', '韩元'], ['TWD', '新台币'],
  ['SGD', '新加坡元'], ['AUD', '澳元'], ['CAD', '加元'], ['CHF', '瑞士法郎'], ['THB', '泰铢'], ['MOP', '澳门元'], ['RUB', '卢布'], ['MYR', '马来西亚林吉特'],
];

// Example values to start from: clearly marked in the tool as the user's to correct.
export const EXAMPLE_RATES = { CNY: 1, USD: 7.2, EUR: 7.8, JPY: 0.048, HKD: 0.92, GBP: 9.1, KRW: 0.0052, TWD: 0.22, SGD: 5.3, AUD: 4.7, CAD: 5.2, CHF: 8.1, THB: 0.2, MOP: 0.89, RUB: 0.08, MYR: 1.55 };

export const STORAGE_KEY = 'ql_tool_currency_rates_v1';

export function validateRates(rates) {
  const out = {};
  for (const [code, name] of CURRENCIES) {
    const raw = rates[code];
    const v = typeof raw === 'string' ? Number(raw.trim()) : raw;
    if (raw === '' || raw == null || !Number.isFinite(v) || v <= 0) throw new Error(`${name} (${code}) 的汇率需为大于 0 的数字`);
    out[code] = v;
  }
  if (out.CNY !== 1) throw new Error('人民币 (CNY) 的汇率必须为 1');
  return out;
}

export function convert(amount, from, to, rates) {
  if (!Number.isFinite(amount)) throw new Error('请输入有效的金额');
  if (!(from in rates) || !(to in rates)) throw new Error('未知的币种');
  return amount * rates[from] / rates[to];
}

export function formatMoney(v, code) {
  const digits = ['JPY', 'KRW'].includes(code) ? 0 : 2;
  return v.toLocaleString('en-US', { minimumFractionDigits: digits, maximumFractionDigits: Math.abs(v) < 1 && v !== 0 ? 6 : digits });
}

export function loadSaved(storage) {
  try {
    const s = JSON.parse(storage.getItem(STORAGE_KEY) || 'null');
    if (s && s.rates) return { rates: validateRates(s.rates), savedAt: s.savedAt || null };
  } catch { /* damaged or unavailable: fall back to the examples */ }
  return null;
}

export function save(storage, rates, now = new Date()) {
  const valid = validateRates(rates);
  storage.setItem(STORAGE_KEY, JSON.stringify({ rates: valid, savedAt: now.toISOString() }));
  return valid;
}
