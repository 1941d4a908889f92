export default [
  { name: 'a composite number factorised', steps: [{ fill: 'input', value: '600851475143' }, { click: 'check' }], expect: [{ role: 'verdict', equals: '❌ 600851475143 是合数' }, { role: 'factors', equals: '600851475143 = 71 × 839 × 1471 × 6857' }] },
  { name: 'a Mersenne prime', steps: [{ fill: 'input', value: '2305843009213693951' }, { click: 'check' }], expect: [{ role: 'verdict', equals: '✅ 2305843009213693951 是素数' }] },
  { name: 'a Carmichael number is not taken for a prime', steps: [{ fill: 'input', value: '561' }, { click: 'check' }], expect: [{ role: 'factors', equals: '561 = 3 × 11 × 17' }, { role: 'next', equals: '563' }] },
  { name: 'primes up to 30', steps: [{ fill: 'limit', value: '30' }, { click: 'list' }], expect: [{ role: 'primes', equals: '共 10 个：\n2, 3, 5, 7, 11, 13, 17, 19, 23, 29' }] },
  { name: 'a negative number', steps: [{ fill: 'input', value: '-7' }, { click: 'check' }], expect: [{ error: '只支持非负整数' }] },
];
