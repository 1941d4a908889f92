import { definePlugin, h, button, errorLine, guarded, section, setChildren, table, row, checkbox } from '../../kit/index.js';
import { calculate, RULES_NOTE } from './logic.js';
import { yuan } from '../mortgage-calc/logic.js';
import { numberField, selectField, readNumber, grid, stats, statGrid } from '../_common/form.js';

definePlugin({
  id: 'salary-tax-calc',
  render(body) {
    const monthly = numberField('税前月薪（元）', { value: '20000', role: 'monthly' });
    const bonus = numberField('全年一次性奖金（元）', { value: '0', role: 'bonus' });
    const base = numberField('社保缴费基数（元，默认同月薪）', { role: 'base' });
    const baseMin = numberField('当地基数下限', { value: '0', role: 'base-min' });
    const baseMax = numberField('当地基数上限（0 为不限）', { value: '0', role: 'base-max' });
    const pension = numberField('养老 %', { value: '8', role: 'pension' });
    const medical = numberField('医疗 %', { value: '2', role: 'medical' });
    const unemp = numberField('失业 %', { value: '0.5', role: 'unemployment' });
    const fund = numberField('公积金 %（5–12）', { value: '12', role: 'fund' });
    const children = numberField('子女教育（人数）', { value: '0', role: 'children' });
    const infants = numberField('3 岁以下婴幼儿（人数）', { value: '0', role: 'infants' });
    const elderly = numberField('赡养老人（元/月，≤3000）', { value: '0', role: 'elderly' });
    const rent = selectField('住房租金', [['0', '无'], ['1500', '1500 元（直辖市/省会等）'], ['1100', '1100 元（人口超 100 万城市）'], ['800', '800 元（其他城市）']], { role: 'rent' });
    const loan = checkbox('住房贷款利息 1000 元', { role: 'housing-loan' });
    const edu = checkbox('继续教育 400 元', { role: 'education' });
    const err = errorLine();
    const [net, ins, tax, bonusTax, yearNet] = stats(['每月到手（1 月）', 'net'], ['五险一金个人月缴', 'insurance'], ['全年个税（工资）', 'annual-tax'], ['年终奖个税', 'bonus-tax'], ['全年到手合计', 'year-net']);
    const detail = h('div', { role: 'months' });
    const bonusNote = h('p', { role: 'bonus-note', class: 'ql-tk-muted' });
    const run = () => guarded(err, () => {
      const m = readNumber(monthly.input, '税前月薪', { min: 0, max: 1e8 });
      const r = calculate({
        monthly: m,
        bonus: readNumber(bonus.input, '年终奖', { min: 0, max: 1e9 }),
        si: { base: readNumber(base.input, '缴费基数', { min: 0, max: 1e8, optional: true }) ?? m, baseMin: readNumber(baseMin.input, '基数下限', { min: 0 }),
          baseMax: readNumber(baseMax.input, '基数上限', { min: 0 }) || Infinity, pensionRate: readNumber(pension.input, '养老比例', { min: 0, max: 8 }),
          medicalRate: readNumber(medical.input, '医疗比例', { min: 0, max: 2 }), unemploymentRate: readNumber(unemp.input, '失业比例', { min: 0, max: 1 }),
          fundRate: readNumber(fund.input, '公积金比例', { min: 0, max: 12 }) },
        special: { children: readNumber(children.input, '子女人数', { integer: true, min: 0, max: 20 }), infants: readNumber(infants.input, '婴幼儿人数', { integer: true, min: 0, max: 20 }),
          elderly: readNumber(elderly.input, '赡养老人扣除', { min: 0, max: 3000 }), rent: Number(rent.input.value), housingLoan: loan.input.checked, education: edu.input.checked },
      });
      net.set(yuan(r.wages.months[0].net)); ins.set(yuan(r.insurance.total)); tax.set(yuan(r.wages.annualTax)); bonusTax.set(yuan(r.bonus.tax)); yearNet.set(yuan(r.yearNet));
      bonusNote.textContent = r.bonus.amount > 0
        ? `年终奖单独计税 ${yuan(r.bonus.separateTax)}，并入综合所得多缴 ${yuan(r.bonus.combinedTax)}，已按较省的「${r.bonus.best === 'separate' ? '单独计税' : '并入综合所得'}」计算。`
        : '';
      setChildren(detail, table(['月份', '税前', '五险一金', '个税（累计预扣）', '到手'], r.wages.months.map((x) => [`${x.month} 月`, yuan(x.gross), yuan(x.insurance), yuan(x.tax), yuan(x.net)])));
    });
    body.append(h('p', { role: 'rules', class: 'ql-tk-muted', text: RULES_NOTE }),
      section('收入', grid(monthly.el, bonus.el)),
      section('五险一金（个人部分）', grid(base.el, baseMin.el, baseMax.el, pension.el, medical.el, unemp.el, fund.el)),
      section('专项附加扣除（每月）', grid(children.el, infants.el, elderly.el, rent.el), row(loan, edu)),
      row(button('计算', run, { role: 'calc' })), err.el, statGrid(net, ins, tax, bonusTax, yearNet), bonusNote, section('逐月明细（累计预扣法）', detail));
  },
});
