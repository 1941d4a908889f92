import beautify from 'js-beautify';
import { definePlugin, ioPanes, button, errorLine, guarded, row, h } from '../../kit/index.js';
import { selectField } from '../_common/form.js';
import { minifyCss, minifyJson, formatJson } from './logic.js';

definePlugin({
  id: 'code-beautifier',
  render(body) {
    const lang = selectField('语言', [['js', 'JavaScript'], ['json', 'JSON'], ['css', 'CSS'], ['html', 'HTML']], { role: 'lang' });
    const indent = selectField('缩进', [['2', '2 个空格'], ['4', '4 个空格'], ['tab', 'Tab']], { role: 'indent' });
    const io = ioPanes({ inputPlaceholder: '粘贴代码…', outputLabel: '结果', rows: 14 });
    const err = errorLine();
    const info = h('span', { role: 'info', class: 'ql-tk-muted' });
    const opts = () => ({ indent_size: indent.input.value === 'tab' ? 1 : Number(indent.input.value), indent_char: indent.input.value === 'tab' ? '\t' : ' ', end_with_newline: false, preserve_newlines: true, max_preserve_newlines: 2 });
    const pretty = () => guarded(err, () => {
      const src = io.input.value;
      const l = lang.input.value;
      io.output.value = l === 'json' ? formatJson(src, indent.input.value === 'tab' ? '\t' : Number(indent.input.value))
        : l === 'css' ? beautify.css(src, opts()) : l === 'html' ? beautify.html(src, { ...opts(), wrap_line_length: 0 }) : beautify.js(src, opts());
      info.textContent = `${src.length} → ${io.output.value.length} 字符`;
    });
    const mini = () => guarded(err, () => {
      const l = lang.input.value;
      if (l === 'json') io.output.value = minifyJson(io.input.value);
      else if (l === 'css') io.output.value = minifyCss(io.input.value);
      else throw new Error('压缩目前支持 JSON 与 CSS；JavaScript 与 HTML 请只做格式化');
      info.textContent = `${io.input.value.length} → ${io.output.value.length} 字符`;
    });
    io.actions.append(button('✨ 格式化', pretty, { role: 'format' }), button('压缩', mini, { variant: 'ghost', role: 'minify' }), info);
    body.append(row(lang.el, indent.el), io.el, err.el);
  },
});
