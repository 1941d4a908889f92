import { definePlugin, h, textInput, field, button, row, errorLine, guarded, section, setChildren, table, select, notify } from '../../kit/index.js';
import { CURRENCIES, EXAMPLE_RATES, convert, formatMoney, loadSaved, save } from './logic.js';
import { grid } from '../_common/form.js';

definePlugin({
  id: 'currency-exchange-calc',
  render(body) {
    let storage = null;
    // Inside the app the tool's sandbox has no storage of its own: the page keeps a small one for it.
    try { storage = globalThis.__qlToolStorage || globalThis.localStorage; } catch { storage = null; }
    const saved = storage ? loadSaved(storage) : null;
    const err = errorLine();
    const amount = textInput({ value: '100', role: 'amount', mono: true });
    const from = select(CURRENCIES.map(([c, n]) => [c, `${c} ${n}`]), { value: 'USD', role: 'from' });
    const out = h('div', { role: 'results' });
    const status = h('p', { role: 'status', class: 'ql-tk-muted' });
    const rateInputs = Object.fromEntries(CURRENCIES.map(([c]) => [c, textInput({ value: String((saved ? saved.rates : EXAMPLE_RATES)[c]), role: `rate-${c}`, mono: true })]));
    rateInputs.CNY.readOnly = true;
    const currentRates = () => Object.fromEntries(Object.entries(rateInputs).map(([c, i]) => [c, i.value]));
    const showStatus = (s) => { status.textContent = s ? `使用你于 ${new Date(s.savedAt).toLocaleString('zh-CN')} 保存的汇率。` : '当前为内置示例汇率（非实时），请按银行或官方公布的汇率修改后点击“保存汇率”。本工具不联网获取汇率。'; };
    const update = () => guarded(err, () => {
      setChildren(out);
      const raw = amount.value.trim().replace(/[,，\s]/g, '');
      const a = Number(raw);
      if (raw === '' || !Number.isFinite(a)) throw new Error('请输入有效的金额');
      const rates = Object.fromEntries(Object.entries(currentRates()).map(([c, v]) => [c, Number(v)]));
      for (const [c, name] of CURRENCIES) if (!(rates[c] > 0)) throw new Error(`${name} (${c}) 的汇率需为大于 0 的数字`);
      setChildren(out, table(['币种', '金额'], CURRENCIES.filter(([c]) => c !== from.value).map(([c, n]) => [`${c} ${n}`, h('code', { dataset: { cur: c }, text: formatMoney(convert(a, from.value, c, rates), c) })])));
    });
    body.append(row(field('金额', amount), field('币种', from)), err.el, section('换算结果', out),
      section('汇率（1 单位外币 = ? 人民币）', status, grid(...CURRENCIES.map(([c, n]) => field(`${c} ${n}`, rateInputs[c]))),
        row(button('💾 保存汇率', () => guarded(err, () => {
          if (!storage) throw new Error('当前环境无法保存设置');
          save(storage, currentRates());
          showStatus(loadSaved(storage));
          notify('✓ 汇率已保存在本机');
        }), { role: 'save' }), button('恢复示例汇率', () => { for (const [c] of CURRENCIES) rateInputs[c].value = String(EXAMPLE_RATES[c]); update(); }, { variant: 'ghost', role: 'reset' }))));
    body.addEventListener('input', update);
    body.addEventListener('change', update);
    showStatus(saved);
    update();
  },
});
