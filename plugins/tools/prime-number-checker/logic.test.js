import { test } from 'node:test';
import assert from 'node:assert/strict';
import fc from 'fast-check';
import { isPrime, factorize, formatFactors, analyse, parseInteger, primesUpTo, nextPrime } from './logic.js';

test('primality table, including Carmichael numbers and big primes', () => {
  const cases = [[0n, false], [1n, false], [2n, true], [97n, true], [561n, false], [1105n, false], [7919n, true],
    [2147483647n, true], [3215031751n, false], [2n ** 61n - 1n, true], [2n ** 89n - 1n, true], [(2n ** 61n - 1n) * 1000003n, false]];
  for (const [n, want] of cases) assert.equal(isPrime(n), want, String(n));
  assert.deepEqual(primesUpTo(30), [2, 3, 5, 7, 11, 13, 17, 19, 23, 29]);
});

test('factorisation multiplies back and every factor is prime', () => {
  fc.assert(fc.property(fc.bigInt({ min: 2n, max: 10n ** 15n }), (n) => {
    const fs = factorize(n);
    return fs.reduce((p, f) => p * f.prime ** BigInt(f.exp), 1n) === n && fs.every((f) => isPrime(f.prime));
  }), { numRuns: 200 });
  assert.equal(formatFactors(factorize(360n)), '2³ × 3² × 5');
  assert.equal(formatFactors(factorize(600851475143n)), '71 × 839 × 1471 × 6857');
  assert.equal(nextPrime(13n), 17n);
  const a = analyse('1,000');
  assert.equal(a.factorText, '2³ × 5³');
  assert.equal(a.divisors, 16);
  assert.equal(a.prev, 997n);
});

test('bad input', () => {
  for (const [s, want] of [['', /请输入/], ['-5', /非负整数/], ['3.5', /非负整数/], ['1'.repeat(41), /最多支持/]]) assert.throws(() => parseInteger(s), want);
  assert.throws(() => primesUpTo(1e7), /范围/);
});

test('a product of two large primes is reported as not fully factored instead of hanging', () => {
  const p = 2n ** 61n - 1n;
  const q = nextPrime(10n ** 18n);
  const a = analyse(String(p * q * 12n));
  assert.equal(a.prime, false);
  assert.deepEqual(a.factors.map((f) => [f.prime, f.exp]), [[2n, 2], [3n, 1]]);
  assert.deepEqual(a.unresolved, [p * q]);
  assert.match(a.factorText, /^2² × 3 × \d+\(合数，未能分解\)$/);
});
