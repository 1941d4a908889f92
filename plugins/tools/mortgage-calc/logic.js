// Loan repayment in the two ways Chinese banks offer: equal instalments (等额本息, annuity) and
// equal principal (等额本金). Amounts are in yuan; shown amounts are rounded to the fen.
export function round2(v) { return Math.round((v + Number.EPSILON) * 100) / 100; }

export function checkLoan({ principal, annualRate, months }) {
  if (!Number.isFinite(principal) || principal <= 0) throw new Error('贷款金额必须大于 0');
  if (!Number.isFinite(annualRate) || annualRate < 0 || annualRate > 36) throw new Error('年利率需在 0% 到 36% 之间');
  if (!Number.isInteger(months) || months < 1 || months > 600) throw new Error('贷款期限需为 1 到 600 个月');
}

export function annuityPayment(principal, annualRate, months) {
  const r = annualRate / 100 / 12;
  if (r === 0) return principal / months;
  const f = (1 + r) ** months;
  return principal * r * f / (f - 1);
}

// The schedule rows; the last instalment absorbs rounding so the principal is repaid exactly.
export function schedule({ principal, annualRate, months, method = 'annuity' }) {
  checkLoan({ principal, annualRate, months });
  const r = annualRate / 100 / 12;
  const rows = [];
  let balance = principal;
  const pay = round2(annuityPayment(principal, annualRate, months));
  const base = principal / months;
  for (let k = 1; k <= months; k += 1) {
    const interest = round2(balance * r);
    let principalPart = method === 'annuity' ? round2(pay - interest) : round2(base);
    if (k === months) principalPart = round2(balance);
    balance = round2(balance - principalPart);
    rows.push({ month: k, payment: round2(principalPart + interest), principal: principalPart, interest, balance });
  }
  const totalInterest = round2(rows.reduce((s, x) => s + x.interest, 0));
  return {
    rows,
    firstPayment: rows[0].payment,
    lastPayment: rows[rows.length - 1].payment,
    monthlyDecrease: method === 'annuity' ? 0 : round2(base * r),
    totalInterest,
    totalPayment: round2(principal + totalInterest),
  };
}

// Combined loan: a commercial part and a housing-fund part at their own rates, paid together.
export function combined({ commercial, commercialRate, fund, fundRate, months, method }) {
  const parts = [];
  if (commercial > 0) parts.push(schedule({ principal: commercial, annualRate: commercialRate, months, method }));
  if (fund > 0) parts.push(schedule({ principal: fund, annualRate: fundRate, months, method }));
  if (!parts.length) throw new Error('贷款金额必须大于 0');
  const rows = parts[0].rows.map((row, i) => parts.slice(1).reduce((acc, p) => ({
    month: acc.month,
    payment: round2(acc.payment + p.rows[i].payment),
    principal: round2(acc.principal + p.rows[i].principal),
    interest: round2(acc.interest + p.rows[i].interest),
    balance: round2(acc.balance + p.rows[i].balance),
  }), { ...row }));
  const sum = (k) => round2(parts.reduce((s, p) => s + p[k], 0));
  return { rows, firstPayment: rows[0].payment, lastPayment: rows[rows.length - 1].payment, monthlyDecrease: sum('monthlyDecrease'), totalInterest: sum('totalInterest'), totalPayment: sum('totalPayment') };
}

export function yuan(v) {
  return `¥${round2(v).toLocaleString('zh-CN', { minimumFractionDigits: 2, maximumFractionDigits: 2 })}`;
}
