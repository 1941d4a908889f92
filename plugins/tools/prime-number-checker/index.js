import { definePlugin, h, textInput, field, button, row, errorLine, guarded, section, output, setChildren, table } from '../../kit/index.js';
import { analyse, primesUpTo, MAX_DIGITS } from './logic.js';

definePlugin({
  id: 'prime-number-checker',
  render(body) {
    const input = textInput({ placeholder: `输入非负整数（最多 ${MAX_DIGITS} 位），如 600851475143`, role: 'input', mono: true });
    const err = errorLine();
    const verdict = h('div', { role: 'verdict', style: { fontSize: '16px', fontWeight: '700' } });
    const facts = h('div', { role: 'facts' });
    const limit = textInput({ value: '100', role: 'limit', mono: true });
    const list = output({ role: 'primes' });
    const run = () => guarded(err, () => {
      setChildren(facts); verdict.textContent = '';
      const a = analyse(input.value);
      verdict.textContent = a.n < 2n ? `${a.n} 既不是素数也不是合数` : a.prime ? `✅ ${a.n} 是素数` : `❌ ${a.n} 是合数`;
      setChildren(facts, table(null, [
        ['质因数分解', h('span', { role: 'factors', text: a.n < 2n ? '—' : `${a.n} = ${a.factorText}` })],
        ['约数个数', a.unresolved.length ? '—（未完全分解）' : String(a.divisors)],
        ['上一个素数', a.prev === null ? '无' : String(a.prev)], ['下一个素数', h('span', { role: 'next', text: String(a.next) })],
      ]));
    });
    input.addEventListener('keydown', (e) => { if (e.key === 'Enter') run(); });
    body.append(field('整数', input), row(button('检验并分解', run, { role: 'check' })), err.el, verdict, facts,
      section('素数表', row(field('列出不超过此数的素数', limit), button('列出', () => guarded(err, () => { const p = primesUpTo(limit.value.trim()); list.set(`共 ${p.length} 个：\n${p.join(', ')}`); }), { variant: 'ghost', role: 'list' })), list));
  },
});
