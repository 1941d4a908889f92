import { definePlugin, h, textArea, field, table, setChildren, section } from '../../kit/index.js';
import { textStats, formatMinutes } from './logic.js';

definePlugin({
  id: 'word-counter-stats',
  render(body) {
    const input = textArea({ placeholder: '粘贴或输入文章…', rows: 12, role: 'input', mono: false });
    const out = h('div', { role: 'stats' });
    const top = h('div', { role: 'top' });
    const update = () => {
      const s = textStats(input.value);
      setChildren(out, table(['指标', '数值'], [
        ['总字数（汉字 + 英文单词 + 数字串）', h('b', { role: 'words', text: s.words })], ['汉字', h('span', { role: 'han', text: s.han })],
        ['英文单词', h('span', { role: 'latin', text: s.latinWords })], ['数字串', String(s.numbers)], ['字符数（含空白）', h('span', { role: 'chars', text: s.characters })],
        ['字符数（不含空白）', String(s.charactersNoSpaces)], ['标点与符号', String(s.punctuation)], ['行数', h('span', { role: 'lines', text: s.lines })],
        ['段落', h('span', { role: 'paragraphs', text: s.paragraphs })], ['句子', String(s.sentences)], ['UTF-8 字节', String(s.bytesUtf8)],
        ['预计阅读时长', h('span', { role: 'reading', text: formatMinutes(s.readingMinutes) })],
      ]));
      setChildren(top, s.topHan.length ? s.topHan.map(([c, n]) => h('span', { class: 'ql-tk-btn ql-tk-btn-ghost', style: { cursor: 'default' }, text: `${c} × ${n}` })) : h('span', { class: 'ql-tk-muted', text: '暂无汉字' }));
    };
    input.addEventListener('input', update);
    body.append(field('文本', input), section('统计', out), section('高频汉字 Top 10', h('div', { class: 'ql-tk-row' }, top)));
    update();
  },
});
