import { definePlugin, h, textArea, field, button, row, errorLine, guarded, section, setChildren, table } from '../../kit/index.js';
import { parseData, describe, pearson, fmt } from './logic.js';

const ROWS = [['count', '样本数'], ['sum', '总和'], ['mean', '平均值'], ['median', '中位数'], ['mode', '众数'], ['min', '最小值'], ['max', '最大值'], ['range', '极差'],
  ['q1', '下四分位 Q1'], ['q3', '上四分位 Q3'], ['iqr', '四分位距 IQR'], ['popVariance', '总体方差'], ['popStdDev', '总体标准差'], ['sampleVariance', '样本方差'],
  ['sampleStdDev', '样本标准差'], ['cv', '变异系数'], ['geometricMean', '几何平均'], ['skewness', '偏度'], ['outliers', '异常值 (1.5×IQR)']];

definePlugin({
  id: 'statistics-calc',
  render(body) {
    const input = textArea({ placeholder: '每行一个数，或每行多列（逗号、空格或 Tab 分隔）', rows: 10, role: 'input' });
    const err = errorLine();
    const warn = h('div', { role: 'warnings', class: 'ql-tk-muted' });
    const result = h('div', { role: 'result', style: { overflowX: 'auto' } });
    const corr = h('div', { role: 'correlation' });
    const run = () => guarded(err, () => {
      setChildren(result); setChildren(corr);
      const { columns, errors } = parseData(input.value);
      warn.textContent = errors.length ? `已跳过：${errors.join('；')}` : '';
      if (!columns.length) throw new Error('没有可统计的数字');
      const ds = columns.map(describe);
      setChildren(result, table(['指标', ...columns.map((_, i) => (columns.length > 1 ? `第 ${i + 1} 列` : '数值'))],
        ROWS.map(([k, label]) => [label, ...ds.map((d, i) => h('span', { dataset: { stat: k, col: String(i + 1) }, text: fmt(d[k]) }))])));
      if (columns.length > 1) {
        setChildren(corr, table(['', ...columns.map((_, i) => `列 ${i + 1}`)], columns.map((a, i) => [`列 ${i + 1}`, ...columns.map((b, j) => h('span', { dataset: { r: `${i + 1}-${j + 1}` }, text: fmt(pearson(a, b), 4) }))])));
      }
    });
    input.addEventListener('input', run);
    body.append(field('数据', input), row(button('统计', run, { role: 'calc' })), err.el, warn, section('描述统计', result), section('皮尔逊相关系数（多列时）', corr));
  },
});
