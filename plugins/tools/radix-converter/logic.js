// Integers of any size between bases 2 and 36, and bitwise operations on them (BigInt).
const DIGITS = '0123456789abcdefghijklmnopqrstuvwxyz';

export function parseInBase(text, base) {
  const b = Number(base);
  if (!Number.isInteger(b) || b < 2 || b > 36) throw new Error('进制必须是 2 到 36 之间的整数');
  let s = String(text).trim().toLowerCase().replace(/[_\s]/g, '');
  let neg = false;
  if (s.startsWith('-')) { neg = true; s = s.slice(1); }
  if (b === 16) s = s.replace(/^0x/, ''); else if (b === 2) s = s.replace(/^0b/, ''); else if (b === 8) s = s.replace(/^0o/, '');
  if (!s) throw new Error('请输入数字');
  let v = 0n;
  for (const c of s) {
    const d = DIGITS.indexOf(c);
    if (d < 0 || d >= b) throw new Error(`"${c}" 不是 ${b} 进制中的有效数字`);
    v = v * BigInt(b) + BigInt(d);
  }
  return neg ? -v : v;
}

export function toBase(v, base) {
  return v < 0n ? `-${(-v).toString(Number(base))}` : v.toString(Number(base));
}

export function bitOp(op, a, b, width = 32) {
  const mask = (1n << BigInt(width)) - 1n;
  switch (op) {
    case 'and': return a & b;
    case 'or': return a | b;
    case 'xor': return a ^ b;
    case 'not': return ~a & mask;
    case 'shl': return (a << b) & mask;
    case 'shr': return (a & mask) >> b;
    default: throw new Error('未知运算');
  }
}
