export default [
  { name: 'dollars to yuan and yen with the user\'s rates', steps: [{ fill: 'rate-USD', value: '7.2' }, { fill: 'rate-JPY', value: '0.048' }, { fill: 'amount', value: '100' }],
    expect: [{ role: '[data-cur="CNY"]', equals: '720.00' }, { role: '[data-cur="JPY"]', equals: '15,000' }, { role: 'status', contains: '不联网' }] },
  { name: 'saved rates come back after reopening the tool', steps: [{ fill: 'rate-EUR', value: '7.77' }, { click: 'save' },
    // Opened again in a new frame, as the workbench does: the tool reads what it saved in the store the page keeps for it.
    { run: async ({ page }) => { await page.evaluate(() => globalThis.__testHost.install('currency-exchange-calc')); } }],
  expect: [{ role: 'rate-EUR', equals: '7.77' }, { role: 'status', contains: '保存的汇率' }] },
  { name: 'a zero rate is refused', steps: [{ fill: 'rate-GBP', value: '0' }], expect: [{ error: '英镑 (GBP) 的汇率需为大于 0 的数字' }] },
];
