import { definePlugin, h, textInput, field, button, row, errorLine, guarded, section, output, select, setChildren, table } from '../../kit/index.js';
import { parseDate, formatDate, addDays, addMonths, diff, dayInfo, todayUtc } from './logic.js';

const dateInput = (role, value) => textInput({ type: 'date', role, value, mono: true });

definePlugin({
  id: 'date-calc',
  render(body) {
    const today = formatDate(todayUtc());
    const err = errorLine();
    const a = dateInput('from', today);
    const b = dateInput('to', today);
    const diffOut = output({ role: 'diff' });
    const base = dateInput('base', today);
    const amount = textInput({ value: '100', role: 'amount', mono: true });
    const unit = select([['d', '天'], ['w', '周'], ['m', '月'], ['y', '年']], { role: 'unit' });
    const dir = select([['1', '之后'], ['-1', '之前']], { role: 'direction' });
    const addOut = output({ role: 'added' });
    const info = h('div', { role: 'info' });
    const doDiff = () => guarded(err, () => {
      const d = diff(parseDate(a.value), parseDate(b.value));
      diffOut.set(`${d.sign < 0 ? '（结束日期早于开始日期）\n' : ''}相差 ${d.days} 天\n= ${d.weeks} 周 ${d.weekRest} 天\n= ${d.years} 年 ${d.months} 个月 ${d.restDays} 天\n其中工作日（周一至周五）${d.workdays} 天`);
    });
    const doAdd = () => guarded(err, () => {
      const n = Number(amount.value.trim());
      if (!Number.isInteger(n) || Math.abs(n) > 100000) throw new Error('数量需为整数（不超过 100000）');
      const k = n * Number(dir.value);
      const t0 = parseDate(base.value);
      const t = { d: () => addDays(t0, k), w: () => addDays(t0, 7 * k), m: () => addMonths(t0, k), y: () => addMonths(t0, 12 * k) }[unit.value]();
      const di = dayInfo(t);
      addOut.set(`${formatDate(t)} ${di.weekday}`);
    });
    const showInfo = () => guarded(err, () => {
      const t = parseDate(base.value);
      const di = dayInfo(t);
      const cd = diff(todayUtc(), t);
      setChildren(info, table(null, [['星期', di.weekday], ['一年中的第几天', `${di.dayOfYear} / ${di.daysInYear}`], ['ISO 周', `${di.isoYear} 年第 ${di.isoWeek} 周`], ['闰年', di.leap ? '是' : '否'],
        ['距今天', cd.days === 0 ? '就是今天' : cd.sign > 0 ? `还有 ${cd.days} 天` : `已过去 ${cd.days} 天`]]));
    });
    base.addEventListener('change', showInfo);
    body.append(err.el,
      section('两个日期相隔', row(field('开始', a), field('结束', b), button('计算相隔', doDiff, { role: 'calc-diff' })), diffOut),
      section('日期推算 / 倒数日', row(field('起始日期', base), field('数量', amount), unit, dir, button('推算', doAdd, { role: 'calc-add' })), addOut, info));
    showInfo();
  },
});
