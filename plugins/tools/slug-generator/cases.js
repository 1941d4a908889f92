export default [
  { name: 'accents folded, symbols joined', steps: [{ fill: 'input', value: 'Crème Brûlée & Straße!\nHello, World 2024' }], expect: [{ role: 'output', equals: 'creme-brulee-and-strasse\nhello-world-2024' }] },
  { name: 'Chinese dropped on request, underscore separator', steps: [{ select: 'separator', value: '_' }, { uncheck: 'keep-han' }, { fill: 'input', value: '如何 使用 Quillet Vault?' }], expect: [{ role: 'output', equals: 'quillet_vault' }] },
  { name: 'a bad length', steps: [{ fill: 'max', value: '-3' }, { fill: 'input', value: 'x' }], expect: [{ error: '最大长度需在 0 到 500 之间' }] },
];
