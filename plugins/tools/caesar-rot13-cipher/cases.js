export default [
  { name: 'shift 3 keeps case and punctuation', steps: [{ fill: 'input', value: 'Hello, World! 你好' }, { click: 'encrypt' }], expect: [{ role: 'output', equals: 'Khoor, Zruog! 你好' }] },
  { name: 'negative shift through decrypt wraps around', steps: [{ fill: 'input', value: 'abc XYZ' }, { fill: 'shift', value: '-2' }, { click: 'decrypt' }], expect: [{ role: 'output', equals: 'cde ZAB' }] },
  { name: 'brute force ranks the English plaintext first', steps: [{ fill: 'input', value: 'Wkh txlfn eurzq ira mxpsv ryhu wkh odcb grj' }, { click: 'brute-force' }],
    expect: [{ role: '[data-role="brute-table"] tbody tr:first-child', equals: '3The quick brown fox jumps over the lazy dog' }] },
];
