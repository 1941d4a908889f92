// Compound growth of a starting sum plus regular contributions, year by year.
import { round2 } from '../mortgage-calc/logic.js';

export const FREQUENCIES = { 1: '每年', 4: '每季度', 12: '每月', 365: '每天' };

export function compound({ principal = 0, contribution = 0, annualRate, years, perYear = 12, atStart = false }) {
  if (!(principal >= 0)) throw new Error('初始本金不能为负');
  if (!(contribution >= 0)) throw new Error('定投金额不能为负');
  if (!Number.isFinite(annualRate) || annualRate <= -100 || annualRate > 100) throw new Error('年化收益率需在 -100% 到 100% 之间');
  if (!Number.isInteger(years) || years < 1 || years > 100) throw new Error('投资年限需为 1 到 100 年的整数');
  if (!FREQUENCIES[perYear]) throw new Error('未知的复利频率');
  if (principal === 0 && contribution === 0) throw new Error('请填写初始本金或定投金额');
  const r = annualRate / 100 / perYear;
  let balance = principal;
  let invested = principal;
  const rows = [];
  for (let y = 1; y <= years; y += 1) {
    for (let k = 0; k < perYear; k += 1) {
      if (atStart) { balance += contribution; invested += contribution; }
      balance *= 1 + r;
      if (!atStart) { balance += contribution; invested += contribution; }
    }
    rows.push({ year: y, invested: round2(invested), balance: round2(balance), gain: round2(balance - invested) });
  }
  const last = rows[rows.length - 1];
  return { rows, finalBalance: last.balance, totalInvested: last.invested, totalGain: last.gain, multiple: last.invested ? last.balance / last.invested : NaN };
}

// Closed form for checking: future value of a lump sum and an ordinary annuity.
export function futureValue({ principal, contribution, annualRate, years, perYear }) {
  const r = annualRate / 100 / perYear;
  const n = years * perYear;
  const g = (1 + r) ** n;
  return principal * g + (r === 0 ? contribution * n : contribution * (g - 1) / r);
}

// Years to double at a rate (the exact form, next to the rule of 72).
export function doublingYears(annualRate) {
  if (!(annualRate > 0)) return NaN;
  return Math.log(2) / Math.log(1 + annualRate / 100);
}
