// Car purchase on instalments: down payment, loan, purchase tax and the total cost of owning it
// on credit. The loan maths is the mortgage calculator's.
import { schedule, round2 } from '../mortgage-calc/logic.js';

// Vehicle purchase tax: 10 % of the price without 13 % VAT; new-energy vehicles are exempt
// (up to the legal cap) — the user says which applies.
export function purchaseTax(price, { newEnergy = false } = {}) {
  if (newEnergy) return 0;
  return round2(price / 1.13 * 0.1);
}

export function carLoan({ price, downPercent, months, annualRate, method = 'annuity', newEnergy = false, otherFees = 0, flatRate = false }) {
  if (!(price > 0)) throw new Error('车价必须大于 0');
  if (!(downPercent >= 0 && downPercent < 100)) throw new Error('首付比例需在 0% 到 99% 之间');
  if (!(otherFees >= 0)) throw new Error('其他费用不能为负');
  const down = round2(price * downPercent / 100);
  const principal = round2(price - down);
  let loan;
  if (flatRate) {
    // Dealer "flat" rate: interest on the full amount for the whole term, paid in equal parts.
    if (!Number.isInteger(months) || months < 1 || months > 120) throw new Error('贷款期限需为 1 到 120 个月');
    if (!(annualRate >= 0 && annualRate <= 36)) throw new Error('年利率需在 0% 到 36% 之间');
    const totalInterest = round2(principal * annualRate / 100 * months / 12);
    loan = { firstPayment: round2((principal + totalInterest) / months), totalInterest, totalPayment: round2(principal + totalInterest) };
  } else {
    loan = schedule({ principal, annualRate, months, method });
  }
  const tax = purchaseTax(price, { newEnergy });
  return {
    down, principal, tax,
    monthly: loan.firstPayment,
    totalInterest: loan.totalInterest,
    firstOutlay: round2(down + tax + otherFees),
    totalCost: round2(down + loan.totalPayment + tax + otherFees),
  };
}

// The annual rate of a flat-rate offer as a true (annuity) rate, found by bisection.
export function effectiveRateOfFlat(flatRate, months) {
  const pay = (1 + flatRate / 100 * months / 12) / months;
  let lo = 0, hi = 200;
  for (let i = 0; i < 100; i += 1) {
    const mid = (lo + hi) / 2;
    const r = mid / 1200;
    const p = r ? r / (1 - (1 + r) ** -months) : 1 / months;
    if (p > pay) hi = mid; else lo = mid;
  }
  return (lo + hi) / 2;
}
