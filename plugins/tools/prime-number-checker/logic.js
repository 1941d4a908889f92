// Primality (deterministic Miller–Rabin below 3.3e24, probabilistic with many bases above) and
// factorisation by trial division plus Pollard's rho, all in BigInt.
export const MAX_DIGITS = 40;

export function parseInteger(input) {
  const s = String(input ?? '').trim().replace(/[,_\s]/g, '');
  if (s === '') throw new Error('请输入一个整数');
  if (!/^\+?\d+$/.test(s)) throw new Error('只支持非负整数');
  if (s.replace(/^\+?0*/, '').length > MAX_DIGITS) throw new Error(`数字过大，最多支持 ${MAX_DIGITS} 位`);
  return BigInt(s.replace(/^\+/, ''));
}

function modPow(b, e, m) {
  let r = 1n;
  b %= m;
  while (e > 0n) {
    if (e & 1n) r = (r * b) % m;
    e >>= 1n;
    b = (b * b) % m;
  }
  return r;
}

const SMALL = [2n, 3n, 5n, 7n, 11n, 13n, 17n, 19n, 23n, 29n, 31n, 37n, 41n, 43n, 47n, 53n, 59n, 61n, 67n, 71n];

export function isPrime(n) {
  if (n < 2n) return false;
  for (const p of SMALL) {
    if (n === p) return true;
    if (n % p === 0n) return false;
  }
  let d = n - 1n;
  let s = 0;
  while ((d & 1n) === 0n) { d >>= 1n; s += 1; }
  for (const a of SMALL) {
    let x = modPow(a, d, n);
    if (x === 1n || x === n - 1n) continue;
    let composite = true;
    for (let i = 1; i < s; i += 1) {
      x = (x * x) % n;
      if (x === n - 1n) { composite = false; break; }
    }
    if (composite) return false;
  }
  return true;
}

function gcd(a, b) { while (b) [a, b] = [b, a % b]; return a; }

// Bounded so that a product of two huge primes cannot freeze the page; the caller then reports
// the rest as not fully factored.
const RHO_STEPS = 60000;

function rho(n) {
  if (n % 2n === 0n) return 2n;
  let budget = RHO_STEPS;
  for (let c = 1n; budget > 0; c += 1n) {
    let x = 2n, y = 2n, d = 1n;
    const f = (v) => (v * v + c) % n;
    while (d === 1n) {
      if (--budget <= 0) return null;
      x = f(x);
      y = f(f(y));
      d = gcd(x > y ? x - y : y - x, n);
    }
    if (d !== n) return d;
  }
  return null;
}

export function factorize(n, unresolved = []) {
  const factors = new Map();
  const add = (p) => factors.set(p, (factors.get(p) || 0) + 1);
  if (n < 2n) return [];
  for (let p = 2n; p < 1000n && p * p <= n; p += (p === 2n ? 1n : 2n)) {
    while (n % p === 0n) { add(p); n /= p; }
  }
  const stack = n > 1n ? [n] : [];
  while (stack.length) {
    const m = stack.pop();
    if (m === 1n) continue;
    if (isPrime(m)) { add(m); continue; }
    const d = rho(m);
    if (d === null) { unresolved.push(m); continue; }
    stack.push(d, m / d);
  }
  return [...factors].sort((a, b) => (a[0] < b[0] ? -1 : 1)).map(([prime, exp]) => ({ prime, exp }));
}

export function formatFactors(fs) {
  const sup = (e) => String(e).split('').map((c) => '⁰¹²³⁴⁵⁶⁷⁸⁹'[c]).join('');
  return fs.map((f) => (f.exp > 1 ? `${f.prime}${sup(f.exp)}` : `${f.prime}`)).join(' × ');
}

export function nextPrime(n) { let m = n < 2n ? 2n : n + 1n; while (!isPrime(m)) m += 1n; return m; }
export function prevPrime(n) { for (let m = n - 1n; m >= 2n; m -= 1n) if (isPrime(m)) return m; return null; }

export function divisorCount(fs) { return fs.reduce((c, f) => c * (f.exp + 1), 1); }

export function primesUpTo(limit) {
  const n = Number(limit);
  if (!Number.isInteger(n) || n < 2 || n > 1e6) throw new Error('范围需为 2 到 1000000 之间的整数');
  const sieve = new Uint8Array(n + 1);
  const out = [];
  for (let i = 2; i <= n; i += 1) {
    if (sieve[i]) continue;
    out.push(i);
    for (let j = i * i; j <= n; j += i) sieve[j] = 1;
  }
  return out;
}

export function analyse(input) {
  const n = parseInteger(input);
  const prime = isPrime(n);
  const unresolved = [];
  const factors = n >= 2n && !prime ? factorize(n, unresolved) : n >= 2n ? [{ prime: n, exp: 1 }] : [];
  const text = [formatFactors(factors), ...unresolved.map((u) => `${u}(合数，未能分解)`)].filter(Boolean).join(' × ');
  return { n, prime, factors, unresolved, factorText: n < 2n ? '' : text, divisors: n >= 1n ? divisorCount(factors) : 0, next: nextPrime(n), prev: prevPrime(n) };
}
