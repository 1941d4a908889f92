// Mainland China individual income tax on wages (cumulative withholding), the employee's share
// of social insurance and housing fund, and the year-end bonus taxed on its own or with wages.
import { round2 } from '../mortgage-calc/logic.js';

export const RULES_YEAR = 2023;
export const RULES_NOTE = '规则年份：2023 年起执行 —— 综合所得七级超额累进税率表（2019 年起施行）、每月基本减除费用 5000 元、'
  + '2023 年提高后的专项附加扣除标准；全年一次性奖金单独计税政策延续至 2027 年 12 月 31 日。';

export const ANNUAL_BRACKETS = [
  [36000, 0.03, 0], [144000, 0.10, 2520], [300000, 0.20, 16920], [420000, 0.25, 31920],
  [660000, 0.30, 52920], [960000, 0.35, 85920], [Infinity, 0.45, 181920],
];
export const MONTHLY_BRACKETS = [
  [3000, 0.03, 0], [12000, 0.10, 210], [25000, 0.20, 1410], [35000, 0.25, 2660],
  [55000, 0.30, 4410], [80000, 0.35, 7160], [Infinity, 0.45, 15160],
];
export const BASIC_DEDUCTION = 5000;

// Special additional deductions per month (2023 standards).
export const SPECIAL_DEDUCTIONS = [
  { id: 'children', label: '子女教育（每个子女）', perUnit: 2000, unitLabel: '子女数' },
  { id: 'infants', label: '3 岁以下婴幼儿照护（每个）', perUnit: 2000, unitLabel: '婴幼儿数' },
  { id: 'elderly', label: '赡养老人（独生子女 3000，非独生分摊≤1500）', max: 3000 },
  { id: 'education', label: '继续教育（学历）', fixed: 400 },
  { id: 'housingLoan', label: '住房贷款利息（首套）', fixed: 1000 },
  { id: 'rent', label: '住房租金（按城市 1500 / 1100 / 800）', choices: [0, 800, 1100, 1500] },
];

export function bracketTax(amount, brackets) {
  if (amount <= 0) return { tax: 0, rate: 0, quick: 0 };
  const [, rate, quick] = brackets.find(([top]) => amount <= top);
  return { tax: round2(amount * rate - quick), rate, quick };
}

export function socialInsurance({ base, pensionRate = 8, medicalRate = 2, unemploymentRate = 0.5, fundRate = 12, baseMin = 0, baseMax = Infinity, fundBase }) {
  if (!(base >= 0)) throw new Error('缴费基数不能为负');
  for (const [name, r, hi] of [['养老保险', pensionRate, 8], ['医疗保险', medicalRate, 2], ['失业保险', unemploymentRate, 1], ['住房公积金', fundRate, 12]]) {
    if (!(r >= 0 && r <= hi)) throw new Error(`${name}个人比例需在 0% 到 ${hi}% 之间`);
  }
  const b = Math.min(Math.max(base, baseMin || 0), baseMax || Infinity);
  const fb = Math.min(Math.max(fundBase ?? base, baseMin || 0), baseMax || Infinity);
  const pension = round2(b * pensionRate / 100);
  const medical = round2(b * medicalRate / 100);
  const unemployment = round2(b * unemploymentRate / 100);
  const fund = Math.round(fb * fundRate / 100);
  return { base: b, pension, medical, unemployment, fund, total: round2(pension + medical + unemployment + fund) };
}

export function specialTotal(s = {}) {
  const v = (x) => Math.max(0, Number(x) || 0);
  const elderly = Math.min(v(s.elderly), 3000);
  const rent = [0, 800, 1100, 1500].includes(Number(s.rent)) ? Number(s.rent) : 0;
  if (rent && s.housingLoan) throw new Error('住房贷款利息与住房租金不能同时享受');
  return v(s.children) * 2000 + v(s.infants) * 2000 + elderly + (s.education ? 400 : 0) + (s.housingLoan ? 1000 : 0) + rent;
}

// Twelve months of withholding under the cumulative method, same wage every month.
export function yearOfWages({ monthly, insurance, special = 0, otherDeduction = 0 }) {
  if (!Number.isFinite(monthly) || monthly < 0) throw new Error('请输入有效的税前月薪');
  const months = [];
  let cumTaxable = 0;
  let cumTax = 0;
  for (let m = 1; m <= 12; m += 1) {
    cumTaxable += monthly - BASIC_DEDUCTION - insurance - special - otherDeduction;
    const { tax: cumDue, rate } = bracketTax(cumTaxable, ANNUAL_BRACKETS);
    const tax = round2(Math.max(0, cumDue - cumTax));
    cumTax = round2(cumTax + tax);
    months.push({ month: m, gross: monthly, insurance, tax, rate, net: round2(monthly - insurance - tax) });
  }
  const annualTaxable = Math.max(0, cumTaxable);
  return { months, annualTax: cumTax, annualTaxable, annualNet: round2(months.reduce((s, x) => s + x.net, 0)) };
}

export function bonusSeparately(bonus) {
  if (!(bonus >= 0)) throw new Error('年终奖不能为负');
  const { rate, quick } = bracketTax(bonus / 12, MONTHLY_BRACKETS);
  return { tax: round2(Math.max(0, bonus * rate - quick)), rate };
}

export function calculate({ monthly, bonus = 0, si, special = {}, otherDeduction = 0 }) {
  const insurance = socialInsurance(si);
  const sp = specialTotal(special);
  const wages = yearOfWages({ monthly, insurance: insurance.total, special: sp, otherDeduction });
  const separate = bonusSeparately(bonus);
  // With the wages: the bonus joins the year's taxable income.
  const withWagesTax = bracketTax(wages.annualTaxable + bonus + Math.min(0, 12 * (monthly - BASIC_DEDUCTION - insurance.total - sp - otherDeduction)), ANNUAL_BRACKETS).tax;
  const bonusCombinedExtra = round2(Math.max(0, withWagesTax - wages.annualTax));
  const best = bonus > 0 && bonusCombinedExtra < separate.tax ? 'combined' : 'separate';
  const bonusTax = best === 'combined' ? bonusCombinedExtra : separate.tax;
  return {
    insurance, special: sp, wages, bonus: { amount: bonus, separateTax: separate.tax, combinedTax: bonusCombinedExtra, best, tax: bonusTax, net: round2(bonus - bonusTax) },
    yearNet: round2(wages.annualNet + bonus - bonusTax),
    yearTax: round2(wages.annualTax + bonusTax),
  };
}
