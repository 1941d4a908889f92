import { definePlugin, h, textArea, textInput, field, row, section, setChildren, errorLine, table, copyButton } from '../../kit/index.js';
import { findMatches, replaceAll, highlightPieces, MAX_MATCHES } from './logic.js';

definePlugin({
  id: 'regex-tester',
  render(body) {
    const pattern = textInput({ placeholder: '正则表达式，例如 (\\d{4})-(\\d{2})', role: 'pattern', mono: true });
    const flags = textInput({ value: 'g', role: 'flags', mono: true });
    flags.style.width = '6em';
    const text = textArea({ placeholder: '测试文本…', rows: 8, role: 'text' });
    const repl = textInput({ placeholder: '替换为（可用 $1、$<name>）', role: 'replacement', mono: true });
    const err = errorLine();
    const count = h('div', { role: 'count', class: 'ql-tk-muted' });
    const marked = h('div', { role: 'highlight', class: 'ql-tk-output ql-tk-mono' });
    const list = h('div', { role: 'matches' });
    const replaced = h('pre', { role: 'replaced', class: 'ql-tk-output ql-tk-mono' });
    const update = () => {
      err.clear();
      setChildren(list);
      if (!pattern.value) { count.textContent = '请输入正则表达式'; setChildren(marked, text.value); replaced.textContent = ''; return; }
      const r = findMatches(pattern.value, flags.value, text.value);
      if (r.error) { err.show(r.error); count.textContent = ''; setChildren(marked, text.value); replaced.textContent = ''; return; }
      count.textContent = `共 ${r.matches.length} 处匹配${r.truncated ? `（仅显示前 ${MAX_MATCHES} 处）` : ''}`;
      setChildren(marked, highlightPieces(text.value, r.matches).map((p) => (p.match
        ? h('mark', { text: p.text, style: { background: 'rgba(250, 204, 21, 0.45)', color: 'inherit', borderRadius: '3px' } }) : p.text)));
      const groupCount = Math.max(0, ...r.matches.map((m) => m.groups.length));
      setChildren(list, r.matches.length ? table(['#', '位置', '匹配', ...Array.from({ length: groupCount }, (_, i) => `$${i + 1}`)],
        r.matches.slice(0, 500).map((m, i) => [String(i + 1), `${m.index}-${m.end}`, m.text, ...Array.from({ length: groupCount }, (_, g) => m.groups[g] ?? '')])) : null);
      const rr = replaceAll(pattern.value, flags.value, text.value, repl.value);
      replaced.textContent = rr.error ? '' : rr.result;
    };
    for (const el of [pattern, flags, text, repl]) el.addEventListener('input', update);
    body.append(row(field('正则表达式', pattern), field('修饰符', flags)), err.el, field('测试文本', text), count,
      section('匹配高亮', marked), section('匹配列表', list), section('替换预览', field('替换为', repl), replaced, copyButton(() => replaced.textContent)));
    update();
  },
});
